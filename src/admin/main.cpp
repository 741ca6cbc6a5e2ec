#include "AdminCommands.h"
#include "Console.h"

#include "store/StoreError.h"

#include <QCoreApplication>

int SaldiCommand(const QStringList& args);   // SaldiCommand.cpp
int FondiCommand(const QStringList& args);   // FondiCommand.cpp
int RestoreCommand(const QStringList& args); // RestoreCommand.cpp

namespace {

struct Command {
    const char* name;
    int (*run)(const QStringList& args);
    const char* usage;
};

const Command kCommands[] = {
    {"init", &InitCommand,
     "init [--demo] [--force] CARTELLA   crea un'installazione (con --demo: dati dimostrativi)"},
    {"header", &HeaderCommand,
     "header show | header set CAMPO VALORE   mostra o modifica l'intestazione dell'agenzia"},
    {"check", &CheckCommand, "check   verifica ogni tabella di ogni alias"},
    {"saldi", &SaldiCommand,
     "saldi [--cassa N] [--data GG/MM/AAAA]   situazione della giornata di una cassa"},
    {"fondi", &FondiCommand,
     "fondi CARTELLA   fonde gli archivi di una cassa secondaria (solo sulla cassa 1)"},
    {"restore", &RestoreCommand,
     "restore ARCHIVIO.zip   ripristina Ledora da un archivio della giornata"},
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

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty() || args.first() == QLatin1String("--help") ||
        args.first() == QLatin1String("-h"))
        return usage();
    const QString name = args.takeFirst();
    for (const Command& c : kCommands) {
        if (name != QLatin1String(c.name))
            continue;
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
