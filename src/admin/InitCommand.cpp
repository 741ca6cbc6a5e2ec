/*
 * Carries out `cassa-admin init`, which parses the options and then makes a new installation in
 * one folder. Every check that can refuse runs before anything is written: the folder name, a
 * non-folder at that path, the backup path and the alias places. Only after these checks is the
 * folder created, an existing installation refused unless --force is given, and
 * Installation::create run with the unfinished mark left on. Demo data, if asked for, is loaded
 * next, and only then is the mark cleared. The command ends by printing the places read back from
 * the alias registry.
 */
#include "AdminCommands.h"
#include "ArchivePlaces.h"
#include "Console.h"
#include "DemoData.h"

#include "Installation.h"

#include "foundation/AgencyHeader.h"
#include "foundation/CashDesk.h"

#include "store/AliasOps.h"
#include "store/AliasRegistry.h"
#include "store/Aliases.h"
#include "store/Conninfo.h"
#include "store/Format.h"
#include "store/Schema.h"
#include "store/StoreError.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Writes the optional reason and then the full help to stderr, and returns ExitUsage so that any
// parse error ends the command through a single return.
int usage(const QString& why = {}) {
    QTextStream& e = Console::err();
    if (!why.isEmpty())
        e << why << '\n';
    e << "Uso: cassa-admin init [--demo] [--force] [--cassa N] [--server CONNINFO] "
         "[--backup CARTELLA] CARTELLA\n"
         "  --cassa N: la cassa dell'installazione (1 principale, 2 e 3 secondarie, 4 e 9 con "
         "data di lavoro propria); senza: 1\n"
         "  --server CONNINFO: Ledora e LedoraStorico come schemi (ledora, ledorastorico) sul "
         "server PostgreSQL indicato (parametri di connessione di libpq, senza password: "
         "\"host=... dbname=... user=...\" o \"service=NOME\"); LedoraLocale resta la cartella "
         "CARTELLA/LedoraLocale\n"
         "  --backup CARTELLA: la cartella dei salvataggi della chiusura (campo DirBackUp, al "
         "massimo 50 caratteri); senza: CARTELLA/BackUp\n";
    return ExitUsage;
}

} // namespace

// Reads args in one pass. Each option that takes a value consumes the next element, and every
// element that does not start with "--" counts as a folder.
int InitCommand(const QStringList& args) {
    bool demo = false, force = false;
    int cassa = 1;
    QString server, backupArg;
    QStringList dirs;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--demo"))
            demo = true;
        else if (a == QLatin1String("--force"))
            force = true;
        else if (a == QLatin1String("--cassa")) {
            // The bounds test comes before args[++i], so a trailing "--cassa" is reported rather
            // than read past the end.
            if (i + 1 >= args.size())
                return usage(QStringLiteral("Manca il numero della cassa dopo --cassa."));
            QString error;
            if (!Console::parseDesk(args[++i], &cassa, &error))
                return usage(error);
        } else if (a == QLatin1String("--server")) {
            // A value that is empty or all blanks counts as missing, the same as no value.
            if (i + 1 >= args.size() || args[i + 1].trimmed().isEmpty())
                return usage(QStringLiteral("Mancano i parametri di connessione dopo --server."));
            server = args[++i];
        } else if (a == QLatin1String("--backup")) {
            if (i + 1 >= args.size() || args[i + 1].trimmed().isEmpty())
                return usage(QStringLiteral("Manca la cartella dopo --backup."));
            backupArg = args[++i];
        } else if (a.startsWith(QLatin1String("--")))
            return usage(QStringLiteral("Opzione sconosciuta: %1").arg(a));
        else
            dirs << a;
    }
    // Exactly one folder is accepted; none or several bring up the plain help with no reason.
    if (dirs.size() != 1)
        return usage();
    // the folders go into the alias registry, one line each
    if (store::hasControlCharacters(dirs.first())) {
        Console::err() << "Cartella non valida: \"" << store::visibleText(dirs.first())
                       << "\" contiene caratteri di controllo (a capo, tabulazione o simili). "
                          "Nulla è stato creato.\n";
        return ExitFailed;
    }
    // A relative folder is resolved against the current directory, and that absolute path is what
    // gets created, registered and printed.
    const QString root = QDir(dirs.first()).absolutePath();
    // An existing file at that path is refused before any folder is made.
    if (QFileInfo::exists(root) && !QFileInfo(root).isDir()) {
        Console::err() << root << " non è una cartella: nulla è stato creato.\n";
        return ExitFailed;
    }
    // the header's DirBackUp holds the closing's folder: a path cut short would name another
    const QString backup = QDir::cleanPath(
        QDir(root).absoluteFilePath(backupArg.isEmpty() ? QStringLiteral("BackUp") : backupArg));
    // The default is root/BackUp. A relative --backup is resolved under root and an absolute one
    // is kept, and then the path is cleaned, so "a/../Sal" becomes root/Sal. A non-empty problem
    // text refuses the run.
    const QString backupProblem = BackupPathProblem(backup);
    if (!backupProblem.isEmpty()) {
        // The hint to pass --backup is added only when the default path was too long, since the
        // user chose nothing.
        Console::err() << backupProblem
                       << (backupArg.isEmpty()
                               ? QStringLiteral(" Indicare una cartella più corta con --backup "
                                                "CARTELLA.")
                               : QString())
                       << " Nulla è stato creato.\n";
        return ExitFailed;
    }
    // never inside the configuration folder or another alias's place (links followed)
    for (const QString& alias : {store::kLedora, store::kLedoraLocale, store::kLedoraStorico}) {
        // With --server, Ledora and LedoraStorico are schemas, so only LedoraLocale has a folder
        // place to check.
        if (!server.isEmpty() && alias != store::kLedoraLocale)
            continue;
        const QString why = ArchivePlaces::placeProblem(QDir(root).absoluteFilePath(alias), alias);
        if (!why.isEmpty()) {
            Console::err() << "Installazione non eseguita: " << why << "\nNulla è stato creato.\n";
            return ExitFailed;
        }
    }
    // mkpath also succeeds when the folder already exists; this is the first write to disk.
    if (!QDir().mkpath(root)) {
        Console::err() << "Impossibile creare la cartella " << root << ".\n";
        return ExitFailed;
    }
    // An existing installation is replaced only with --force; without it, the run ends before
    // anything is changed.
    if (Installation::existsAt(root) && !force) {
        Console::err() << "Nella cartella " << root
                       << " esiste già un'installazione: nulla è stato modificato.\n"
                          "Per ricrearla da capo (i dati attuali vanno persi) usare --force.\n";
        return ExitFailed;
    }
    // This only informs the user: an interrupted installation is simply redone, even without
    // --force.
    if (Installation::isUnfinished(root))
        Console::out() << "Nella cartella " << root
                       << " c'è un'installazione interrotta: viene rifatta da capo.\n";
    // Any alias sessions still open are closed before the installation is created or replaced.
    store::AliasOps::closeAll();
    // killed halfway, the folder keeps the mark (set by create, cleared below): a rerun redoes
    // it without --force
    Installation::Options options;
    options.cassa = cassa;
    options.server = server;
    options.replace = force;
    // The unfinished mark stays in place until markFinished below, after the demo data, so a run
    // that stops during loading also counts as interrupted.
    options.leaveUnfinished = true;
    options.backupDir = backup;
    try {
        // Only StoreError is caught and turned into ExitFailed; the mark stays, so the next run
        // redoes the installation.
        Installation::create(root, options);
    } catch (const store::StoreError& e) {
        Console::err() << e.message() << "\nL'installazione non è stata completata.\n";
        return ExitFailed;
    }
    // This runs outside the try, so an exception from loading is not caught here and the
    // unfinished mark remains.
    if (demo)
        DemoData::load(root, cassa);
    // Reached only after create and the optional demo load have both returned normally.
    Installation::markFinished(root);

    QTextStream& o = Console::out();
    o << "Installazione creata in " << root << (demo ? " con i dati dimostrativi" : "") << ".\n";
    o << "Cassa operativa: " << cassa << '\n';
    o << "Cartella dei salvataggi: " << backup << '\n';
    // The extra explanation is printed only for a secondary desk.
    if (CashDesk::isSecondary(cassa))
        o << "La chiusura di questa cassa copia gli archivi in una cartella: sulla cassa 1 "
             "li accoda il programma fusione (o cassa-admin fondi CARTELLA).\n";
    o << "Alias registrati in " << store::AliasRegistry::registryPath() << ":\n";
    // The places are read back from the registry, so what is shown is what was registered, not
    // what was asked for.
    for (const QString& alias : {store::kLedora, store::kLedoraLocale, store::kLedoraStorico}) {
        const store::AliasPlace p = store::AliasRegistry::place(alias);
        // Server places are printed through Conninfo::forDisplay instead of as the raw conninfo.
        if (p.engine == store::AliasPlace::Engine::PostgreSql)
            o << "  " << alias << " = schema " << p.schema << " sul server "
              << store::Conninfo::forDisplay(p.conninfo) << '\n';
        else
            o << "  " << alias << " = " << p.directory << '\n';
    }
    return ExitOk;
}
