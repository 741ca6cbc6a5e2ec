#pragma once
#include <QDate>
#include <QString>

// A cash-desk installation: the folders of Ledora, LedoraLocale and LedoraStorico under one
// root, their aliases in the registry, every table, and the agency header row.
namespace Installation {

struct Options {
    int cassa = 1;
    double valoreEuro = 1936.27;
    QDate workingDate;      // today when not given
    QString descrizioneAG = QStringLiteral("AGENZIA GENERALE");
};

QString ledoraDir(const QString& root);
QString localDir(const QString& root);
QString historyDir(const QString& root);
bool existsAt(const QString& root); // an installation's header file is already there
void create(const QString& root, const Options& options = {});
void registerAliases(const QString& root);

} // namespace Installation
