/*
 * Reads the agency header and checks a candidate backup folder. ReadAgencyHeader copies the
 * header's first row into AgencyHeaderInfo. When the table is empty it leaves the defaults, with
 * present false. The backup checks run from cheap to costly: the text's form, then the folder on
 * disk, then where it lies, then the field's length, and finally write permission. Each check
 * returns the first problem found as an Italian message, or an empty string when there is none.
 */
#include "AgencyHeader.h"

#include "NemboLib.h"

#include "store/Format.h"
#include "store/Paths.h"
#include "store/Schema.h"
#include "store/SystemError.h"
#include "store/Table.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <unistd.h>

AgencyHeaderInfo ReadAgencyHeader(const QString& alias) {
    AgencyHeaderInfo h;
    store::Table t(alias, QStringLiteral("IntestazioneAgenzia"));
    t.open();
    if (!t.isEmpty()) {
        h.present = true;
        h.descrizioneAG = t[QStringLiteral("DescrizioneAG")].asString();
        h.cassaOperativa = t[QStringLiteral("CassaOperativa")].asInteger();
        h.flagCoge = t[QStringLiteral("FlagCoge")].asString();
        h.flagLettore = t[QStringLiteral("FlagLettore")].asString();
        h.portaCom = t[QStringLiteral("PortaCom")].asInteger();
        h.valoreEuro = t[QStringLiteral("ValoreEuro")].asFloat();
        h.citta = t[QStringLiteral("Citta")].asString();
        h.mastroContoAgenti = t[QStringLiteral("MastroContoAgenti")].asString();
        h.dirBackUp = t[QStringLiteral("DirBackUp")].asString();
        h.annoDiLavoro = t[QStringLiteral("AnnoDiLavoro")].asString();
        // The working date depends on the desk number just read, so cassaOperativa is set first.
        h.workingDate = CashDeskWorkingDate(t, h.cassaOperativa);
        h.cassaText = DeskCaption(h.cassaOperativa, ShortDate(h.workingDate));
    }
    t.close();
    return h;
}

namespace {

int backupFieldSize() {
    const store::TableDef& h = store::Schema::table(QStringLiteral("IntestazioneAgenzia"));
    // The limit is the field's size as the schema declares it, so it follows any change to the
    // schema.
    return h.fields[h.indexOf(QStringLiteral("DirBackUp"))].size;
}

// The system's folders: none of them receives archives, and nothing below the ones that hold
// programs, settings, devices or the kernel's views.
bool isSystemFolder(const QString& resolved) {
    static const QStringList roots{
        QStringLiteral("/"),       QStringLiteral("/var"),   QStringLiteral("/etc"),
        QStringLiteral("/bin"),    QStringLiteral("/sbin"),  QStringLiteral("/usr"),
        QStringLiteral("/lib"),    QStringLiteral("/lib32"), QStringLiteral("/lib64"),
        QStringLiteral("/libx32"), QStringLiteral("/boot"),  QStringLiteral("/dev"),
        QStringLiteral("/proc"),   QStringLiteral("/sys"),   QStringLiteral("/run")};
    // An exact match refuses every root, including "/" and "/var" themselves.
    if (roots.contains(resolved))
        return true;
    // mid(2) skips "/" and "/var" for the prefix test, because every path starts with "/" and
    // folders below /var stay allowed. Example: /var/salvataggi passes, while
    // /usr/local/salvataggi is refused.
    for (const QString& r : roots.mid(2))
        if (resolved.startsWith(r + QLatin1Char('/')))
            return true;
    return false;
}

QString backupFormProblem(const QString& dir) {
    if (dir.trimmed().isEmpty())
        return QStringLiteral("La cartella dei salvataggi (DirBackUp) non è indicata.");
    // Control characters are shown through visibleText, so the message can be read.
    if (store::hasControlCharacters(dir))
        return QStringLiteral("Il percorso \"%1\" contiene caratteri di controllo (a capo, "
                              "tabulazione o simili).")
            .arg(store::visibleText(dir));
    if (!QDir::isAbsolutePath(dir))
        return QStringLiteral("La cartella dei salvataggi va indicata con un percorso assoluto "
                              "(che inizia con /): %1")
            .arg(dir);
    return {};
}

QString backupLengthProblem(const QString& dir) {
    const int limit = backupFieldSize();
    if (dir.size() > limit)
        return QStringLiteral("Il percorso della cartella dei salvataggi %1 ha %2 caratteri: il "
                              "campo DirBackUp dell'intestazione ne contiene al massimo %3.")
            .arg(dir)
            .arg(dir.size())
            .arg(limit);
    return {};
}

} // namespace

QString BackupPathProblem(const QString& dir) {
    const QString wrong = backupFormProblem(dir);
    // The length is checked only when the form is right, so only one problem is reported.
    return wrong.isEmpty() ? backupLengthProblem(dir) : wrong;
}

// Where a folder lies says more than how long its name is: the length is checked after it.
QString BackupFolderProblem(const QString& dir) {
    const QString wrong = backupFormProblem(dir);
    if (!wrong.isEmpty())
        return wrong;
    // The folder must exist before its real path is taken and looked at.
    const QString missing = store::Paths::folderProblem(dir);
    if (!missing.isEmpty())
        return missing;
    const QString real = store::Paths::resolved(dir);
    // real is the path with symbolic links followed, so a link that points into /etc is refused as
    // well.
    if (isSystemFolder(real))
        return QStringLiteral("%1 è una cartella del sistema (%2): i salvataggi vanno in una "
                              "cartella propria.")
            .arg(dir, real);
    store::Paths::Guarded g;
    if (store::Paths::inGuardedFolder(dir, &g))
        return QStringLiteral("%1 è nella cartella %2 (%3): i salvataggi vanno fuori dalle "
                              "cartelle degli archivi e della configurazione.")
            .arg(dir, g.label, g.folder);
    const QString tooLong = backupLengthProblem(dir);
    if (!tooLong.isEmpty())
        return tooLong;
    // The check uses the real path. W_OK is needed to create the archives and X_OK to enter the
    // folder; errno from access names the reason.
    if (::access(QFile::encodeName(real).constData(), W_OK | X_OK) != 0)
        return QStringLiteral("Nella cartella %1 non si può scrivere: %2.")
            .arg(dir, store::systemErrorText(errno));
    return {};
}
