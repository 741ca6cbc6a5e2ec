/*
 * Runs cassa-admin. It takes the first argument as a command name, looks it up in kCommands and
 * runs the matching handler with the remaining arguments, returning its exit code. No arguments,
 * --help or -h print the usage line of each command; an unknown name prints that usage after an
 * error. A StoreError escaping a handler is printed with "Errore:" and gives ExitFailed. Both
 * console streams are flushed before a handler's code is returned.
 */
#include "AdminCommands.h"
#include "Console.h"

#include "store/StoreError.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <memory>

int BackupCommand(const QStringList& args); // BackupCommand.cpp

int SaldiCommand(const QStringList& args);   // SaldiCommand.cpp
int FondiCommand(const QStringList& args);   // FondiCommand.cpp
int StampaCommand(const QStringList& args);  // StampaCommand.cpp
int RestoreCommand(const QStringList& args); // RestoreCommand.cpp

namespace {

// name is matched exactly against the first argument; usage is the line printed in the general
// help.
struct Command {
    const char* name;
    int (*run)(const QStringList& args);
    const char* usage;
};

// The table's order is the order of the help listing, and the first row whose name matches runs.
const Command kCommands[] = {
    {"init", &InitCommand,
     "init [--demo] [--force] [--cassa N] CARTELLA   crea l'installazione della cassa N (1, 2, "
     "3, 4 o 9; senza --cassa: 1; con --demo: dati dimostrativi)"},
    {"header", &HeaderCommand,
     "header show | header set CAMPO VALORE   mostra o modifica l'intestazione dell'agenzia"},
    {"backup", &BackupCommand,
     "backup [--cassa N]   archivio zip del giorno, come il primo passo della chiusura"},
    {"check", &CheckCommand, "check   verifica ogni tabella di ogni alias"},
    {"verifica", &VerificaCommand,
     "verifica [--storico] [--cassa N] [--dal GG/MM/AAAA] [--al GG/MM/AAAA]   ricalcola i "
     "sigilli delle giornate chiuse (con --storico: quelle passate nell'archivio storico) e "
     "indica la prima giornata cambiata"},
    {"saldi", &SaldiCommand,
     "saldi [--cassa N] [--data GG/MM/AAAA]   situazione della giornata di una cassa"},
    {"fondi", &FondiCommand,
     "fondi CARTELLA   fonde gli archivi di una cassa secondaria (solo sulla cassa 1)"},
    {"stampa", &StampaCommand,
     "stampa colonne [--storico] --cassa C --colonna COL [--causale X] [--dal GG/MM/AAAA --al "
     "GG/MM/AAAA] --pdf FILE"
     "   stampa colonne in un file PDF"},
    {"restore", &RestoreCommand,
     "restore ARCHIVIO.zip   ripristina Ledora da un archivio della giornata"},
    {"migra", &MigraCommand,
     "migra --server CONNINFO | --service NOME [--prefisso P] [--force] | migra --cartella "
     "CARTELLA   sposta Ledora e LedoraStorico sul server PostgreSQL o di nuovo in cartelle"},
    {"alias", &AliasCommand,
     "alias show | alias set NOME --server CONNINFO | --service NOME [--schema S] | alias set "
     "NOME --cartella CARTELLA   mostra o cambia dove questa postazione trova gli archivi"},
};

int usage() {
    QTextStream& e = Console::err();
    e << "Uso: cassa-admin COMANDO [ARGOMENTI]\n";
    for (const Command& c : kCommands)
        e << "  cassa-admin " << c.usage << '\n';
    e << "Gli alias sono registrati in $VELMORA_CONFIG_DIR (altrimenti "
         "$XDG_CONFIG_HOME/velmora).\n";
    e.flush();
    return ExitUsage;
}

// Set only on the printing path, where quietHandler is installed, so it is never null when
// quietHandler forwards to it.
QtMessageHandler defaultHandler = nullptr;

// Qt's note about a missing runtime folder says nothing to the user of a print command.
void quietHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    // Only warnings beginning with "QStandardPaths:" are dropped; everything else reaches the
    // previous handler.
    if (type == QtWarningMsg && message.startsWith(QLatin1String("QStandardPaths:")))
        return;
    defaultHandler(type, context, message);
}

} // namespace

int main(int argc, char** argv) {
    // The print commands lay pages out with fonts: they run on the window-less GUI platform.
    const bool printing = argc > 1 && qstrcmp(argv[1], "stampa") == 0;
    if (printing) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        defaultHandler = qInstallMessageHandler(quietHandler);
    }
    // Both kinds are held through the QCoreApplication base. Only "stampa" gets the GUI
    // application its fonts need.
    std::unique_ptr<QCoreApplication> app(printing ? new QGuiApplication(argc, argv)
                                                   : new QCoreApplication(argc, argv));
    QStringList args = app->arguments().mid(1);
    if (args.isEmpty() || args.first() == QLatin1String("--help") ||
        args.first() == QLatin1String("-h"))
        return usage();
    const QString name = args.takeFirst();
    for (const Command& c : kCommands) {
        if (name != QLatin1String(c.name))
            continue;
        // rc starts as ExitFailed, so a handler that throws StoreError ends the program with
        // failure.
        int rc = ExitFailed;
        try {
            rc = c.run(args);
        } catch (const store::StoreError& e) {
            Console::err() << "Errore: " << e.message() << '\n';
        }
        Console::out().flush();
        Console::err().flush();
        return rc;
    }
    Console::err() << "Comando sconosciuto: " << name << '\n';
    return usage();
}
