#pragma once
#include "store/Aliases.h"

#include <QDate>
#include <QString>

// What a program copies from the agency header when it starts.
struct AgencyHeaderInfo {
    bool present = false;  // the header holds a row
    QString descrizioneAG; // status-bar panel 0
    int cassaOperativa = 0;
    QDate workingDate; // of the operative cash desk
    QString cassaText; // "Cassa 1 - 11/12/2001", status-bar panel 1
    QString flagCoge;
    QString flagLettore;
    int portaCom = 0;
    double valoreEuro = 0;
    QString citta;
    QString mastroContoAgenti;
    QString dirBackUp;
    QString annoDiLavoro;
};

// The status bar's desk panel: "Cassa 1 - 11/12/2001".
inline QString DeskCaption(int cassa, const QString& date) {
    return QStringLiteral("Cassa %1 - %2").arg(cassa).arg(date);
}

AgencyHeaderInfo ReadAgencyHeader(const QString& alias = store::kLedora);
inline bool CogeEnabled(const AgencyHeaderInfo& h) {
    return h.flagCoge == QLatin1String("SI");
}

// Why `dir` cannot receive the day's archives (the header's DirBackUp), in Italian; empty when
// it can: an absolute path to an existing folder that can be written, outside the folders of
// the aliases, the configuration folder and the system's own folders (symbolic links
// followed).
QString BackupFolderProblem(const QString& dir);
// Why the text `dir` cannot be the header's DirBackUp at all, before any folder is looked at:
// empty, not absolute, with control characters, or longer than the field.
QString BackupPathProblem(const QString& dir);
