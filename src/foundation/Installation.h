#pragma once
#include <QDate>
#include <QString>

// A cash-desk installation: the folders of Ledora, LedoraLocale and LedoraStorico under one
// root, their aliases in the registry, every table, and the agency header row.
namespace Installation {

struct Options {
    int cassa = 1;
    double valoreEuro = 1936.27;
    QDate workingDate; // today when not given
    QString descrizioneAG = QStringLiteral("AGENZIA GENERALE");
};

QString ledoraDir(const QString& root);
QString localDir(const QString& root);
QString historyDir(const QString& root);
bool existsAt(const QString& root); // a finished installation is already there
// An installation being made carries a mark in its root until its last step is done; a
// rerun of the set-up redoes an unfinished one. create() sets and clears the mark itself
// unless the caller set it first (to add further steps of its own before clearing it).
bool isUnfinished(const QString& root);
void markUnfinished(const QString& root);
void markFinished(const QString& root);
void create(const QString& root, const Options& options = {});
void registerAliases(const QString& root);

} // namespace Installation
