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
    // Ledora and LedoraStorico as schemas on this PostgreSQL server (a libpq connection string
    // without a password) instead of folders; LedoraLocale stays a folder under the root.
    QString server;
    QString schemaPrefix; // the schemas' names start with it ("agenzia" -> agenzia_ledora)
    // an installation already there is made again: only what the suite made is dropped, and
    // only while no program of any workstation has its archives open
    bool replace = false;
    bool leaveUnfinished = false; // the caller adds steps of its own, then calls markFinished()
    QString backupDir;            // the header's DirBackUp (made when missing); empty: root/BackUp
};

QString ledoraDir(const QString& root);
QString localDir(const QString& root);
QString historyDir(const QString& root);
bool existsAt(const QString& root); // a finished installation is already there
bool onServer(const QString& root); // its Ledora and LedoraStorico are schemas on a server
// An installation being made carries a mark in its root until its last step is done; a
// rerun of the set-up redoes an unfinished one. create() sets and clears the mark itself
// unless the caller set it first or asks to leave it (to add further steps of its own before
// clearing it). A refusal before anything is changed (a place open elsewhere) leaves no mark.
bool isUnfinished(const QString& root);
void markUnfinished(const QString& root);
void markFinished(const QString& root);
void create(const QString& root, const Options& options = {});
// The folder aliases of an installation whose tables are all under its root.
void registerAliases(const QString& root);
// The schemas of the server aliases for a prefix: "ledora" and "ledorastorico" without one.
QString serverSchema(const QString& alias, const QString& prefix);

} // namespace Installation
