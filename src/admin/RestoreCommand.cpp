// cassa-admin restore ZIP: puts back the Ledora tables of a day archive. The archive is unpacked
// into a folder beside Ledora and checked there first: every table of Ledora must be in it,
// open and pass SQLite's integrity check, and the agency header must hold its row. Only then
// are the files of Ledora moved aside into a dated folder next to it and the unpacked ones
// moved in; a failed move puts everything back. Refused while a program of the suite runs on
// this workstation.
#include "AdminCommands.h"
#include "Console.h"

#include "foundation/StartupGuard.h"
#include "store/AliasRegistry.h"
#include "store/Connection.h"
#include "store/Schema.h"
#include "store/StoreError.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <zip.h>

int RestoreCommand(const QStringList& args);

namespace {

// Every program of the suite holds a lock named after its title while it runs.
const char* const kPrograms[] = {"Velmora - Menu Generale",
                                 "Giro/Conto Finanziario",
                                 "Chiusura",
                                 "Fusione cassa principale con casse secondarie",
                                 "Stampa Colonne",
                                 "Incasso con Rendiconto",
                                 "Operazioni su Colonne",
                                 "Incasso Quietanze",
                                 "Evidenzia",
                                 "Quadratura di Cassa",
                                 "Incasso con C/C Postale",
                                 "Saldo anticipi"};

// A name the archive may hold: a plain file name, nothing that leads out of the folder.
bool plainName(const QString& name) {
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) &&
           !name.contains(QLatin1Char('\\')) && !name.startsWith(QLatin1Char('.')) &&
           name != QLatin1String("..");
}

// Unpacks every entry of `archive` into `dir`; gives the file names or an error in *errore.
QStringList unpack(const QString& archive, const QString& dir, QString* errore) {
    int code = 0;
    zip_t* za = zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (!za) {
        zip_error_t e;
        zip_error_init_with_code(&e, code);
        *errore = QStringLiteral("l'archivio %1 non si apre (%2)")
                      .arg(archive, QString::fromUtf8(zip_error_strerror(&e)));
        zip_error_fini(&e);
        return {};
    }
    QStringList names;
    const zip_int64_t n = zip_get_num_entries(za, 0);
    for (zip_int64_t i = 0; i < n && errore->isEmpty(); ++i) {
        zip_stat_t st;
        if (zip_stat_index(za, zip_uint64_t(i), 0, &st) != 0) {
            *errore = QString::fromUtf8(zip_strerror(za));
            break;
        }
        const QString name = QString::fromUtf8(st.name);
        if (name.endsWith(QLatin1Char('/')))
            continue; // a folder entry
        if (!plainName(name)) {
            *errore = QStringLiteral("l'archivio contiene un nome non ammesso: %1").arg(name);
            break;
        }
        QFile out(QDir(dir).absoluteFilePath(name));
        zip_file_t* f = zip_fopen_index(za, zip_uint64_t(i), 0);
        if (!f || !out.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            *errore = f ? QStringLiteral("%1: %2").arg(out.fileName(), out.errorString())
                        : QString::fromUtf8(zip_strerror(za));
            if (f)
                zip_fclose(f);
            break;
        }
        char buf[65536];
        zip_int64_t r = 0;
        while ((r = zip_fread(f, buf, sizeof buf)) > 0)
            if (out.write(buf, r) != r) {
                r = -1;
                break;
            }
        if (r < 0)
            *errore = QStringLiteral("la voce %1 dell'archivio non si legge per intero (%2)")
                          .arg(name, QString::fromUtf8(zip_file_strerror(f)));
        zip_fclose(f);
        out.close();
        names << name;
    }
    zip_discard(za);
    return errore->isEmpty() ? names : QStringList{};
}

// The unpacked tables: each one there, sound, and the header with its one row.
QStringList verify(const QString& dir) {
    QStringList problems;
    store::Connection& conn = store::Connection::forDirectory(dir);
    for (const QString& table : store::Schema::tablesOf(QStringLiteral("Ledora"))) {
        if (conn.resolveTable(table).isEmpty()) {
            if (!store::Schema::createdByPrograms(table))
                problems << QStringLiteral("%1: tabella mancante nell'archivio").arg(table);
            continue;
        }
        try {
            const QStringList p = conn.integrityCheck(table);
            if (!p.isEmpty())
                problems << QStringLiteral("%1: danneggiata (%2)")
                                .arg(table, p.join(QStringLiteral("; ")));
            else if (table.compare(QLatin1String("IntestazioneAgenzia"), Qt::CaseInsensitive) ==
                         0 &&
                     conn.rowCount(table) != 1)
                problems
                    << QStringLiteral("%1: l'intestazione dell'agenzia non ha una riga").arg(table);
            conn.release(table);
        } catch (const store::StoreError& e) {
            problems << QStringLiteral("%1: %2").arg(table, e.message().simplified());
        }
    }
    return problems;
}

struct Move {
    QString from, to;
};

// Moves files; on the first failure moves the ones already moved back.
bool moveAll(const QVector<Move>& moves, QVector<Move>* done) {
    for (const Move& m : moves) {
        if (!QFile::rename(m.from, m.to))
            return false;
        done->append(m);
    }
    return true;
}

void moveBack(const QVector<Move>& done) {
    for (auto it = done.rbegin(); it != done.rend(); ++it)
        QFile::rename(it->to, it->from);
}

} // namespace

int RestoreCommand(const QStringList& args) {
    QTextStream& err = Console::err();
    if (args.size() != 1 || args.first().startsWith(QLatin1Char('-'))) {
        err << "Uso: cassa-admin restore ARCHIVIO.zip\n"
               "  ripristina le tabelle di Ledora da un archivio della giornata; i file "
               "sostituiti\n"
               "  restano in una cartella datata accanto a Ledora\n";
        return ExitUsage;
    }
    for (const char* p : kPrograms) {
        const QString title = QString::fromUtf8(p);
        if (ProgramLock::isHeld(title)) {
            err << "Il programma \"" << title
                << "\" è in esecuzione su questa postazione: chiuderlo prima del ripristino.\n";
            return ExitFailed;
        }
    }
    const QString archive = QFileInfo(args.first()).absoluteFilePath();
    if (!QFileInfo(archive).isFile()) {
        err << "Archivio non trovato: " << archive << '\n';
        return ExitFailed;
    }
    const QString ledora =
        QDir::cleanPath(store::AliasRegistry::directory(QStringLiteral("Ledora")));
    const QString parent = QFileInfo(ledora).absolutePath();
    QDir().mkpath(ledora);

    // unpacked beside Ledora, so the files move in by renaming on the same disk
    QTemporaryDir unpacked(QDir(parent).absoluteFilePath(QStringLiteral("Ripristino-XXXXXX")));
    if (!unpacked.isValid()) {
        err << "Impossibile creare una cartella di lavoro in " << parent << '\n';
        return ExitFailed;
    }
    QString errore;
    const QStringList files = unpack(archive, unpacked.path(), &errore);
    if (!errore.isEmpty()) {
        err << "Ripristino rifiutato: " << errore << ".\nLedora non è stata modificata.\n";
        return ExitFailed;
    }
    const QStringList problems = verify(unpacked.path());
    store::Connection::closeAll();
    if (!problems.isEmpty()) {
        err << "Ripristino rifiutato: l'archivio " << archive << " non è integro.\n";
        for (const QString& p : problems)
            err << "  " << p << '\n';
        err << "Ledora non è stata modificata.\n";
        return ExitFailed;
    }

    // the files of Ledora go aside, the unpacked ones take their place
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside =
        QDir(parent).absoluteFilePath(QStringLiteral("Ledora-prima-del-ripristino-") + stamp);
    for (int k = 2; QFileInfo::exists(aside); ++k)
        aside = QDir(parent).absoluteFilePath(
            QStringLiteral("Ledora-prima-del-ripristino-%1-%2").arg(stamp).arg(k));
    if (!QDir().mkpath(aside)) {
        err << "Impossibile creare la cartella " << aside << '\n';
        return ExitFailed;
    }
    QVector<Move> out, in;
    for (const QString& f : QDir(ledora).entryList(QDir::Files | QDir::Hidden | QDir::System))
        out.append({QDir(ledora).absoluteFilePath(f), QDir(aside).absoluteFilePath(f)});
    for (const QString& f : files)
        in.append({QDir(unpacked.path()).absoluteFilePath(f), QDir(ledora).absoluteFilePath(f)});
    QVector<Move> doneOut, doneIn;
    if (!moveAll(out, &doneOut) || !moveAll(in, &doneIn)) {
        moveBack(doneIn);
        moveBack(doneOut);
        err << "Ripristino non riuscito: i file di " << ledora
            << " non si possono spostare. Ledora è stata rimessa com'era.\n";
        return ExitFailed;
    }
    Console::out() << "Ripristino completato: " << files.size() << " file da " << archive << " in "
                   << ledora << ".\nI file sostituiti sono in " << aside << ".\n";
    return ExitOk;
}
