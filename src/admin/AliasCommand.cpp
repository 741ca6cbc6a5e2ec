// cassa-admin alias show | alias set NAME ...: where this workstation finds Ledora and
// LedoraStorico. A place is taken only when it holds the alias's tables, so a mistyped folder
// or schema never points a workstation at an empty archive.
#include "AdminCommands.h"
#include "ArchivePlaces.h"
#include "Console.h"

#include "Installation.h"

#include "store/AgencyLock.h"
#include "store/AliasOps.h"
#include "store/AliasRegistry.h"
#include "store/Aliases.h"
#include "store/StoreError.h"
#include "store/TableFolder.h"

#include <QDir>
#include <QFileInfo>

#include <list>
#include <memory>

namespace {

// Prints the reason first when there is one, then the synopsis, and always returns ExitUsage.
int usage(const QString& why = {}) {
    QTextStream& e = Console::err();
    if (!why.isEmpty())
        e << why << '\n';
    e << "Uso: cassa-admin alias show\n"
         "     cassa-admin alias set NOME --server CONNINFO [--schema S]\n"
         "     cassa-admin alias set NOME --service SERVIZIO [--schema S]\n"
         "     cassa-admin alias set NOME --cartella CARTELLA\n"
         "  NOME: Ledora o LedoraStorico (LedoraLocale resta sempre una cartella locale)\n"
         "  CONNINFO: parametri di connessione di libpq, senza password (la password sta in "
         ".pgpass); senza --schema: lo schema ledora o ledorastorico\n";
    return ExitUsage;
}

// One line per registered alias. An alias that throws is listed with only the first line of its
// error, and the listing goes on. The command returns ExitOk even when some aliases are unusable.
int show() {
    QTextStream& o = Console::out();
    o << "Alias registrati in " << store::AliasRegistry::registryPath() << ":\n";
    for (const QString& alias : store::AliasRegistry::aliases()) {
        try {
            o << "  " << alias << " = " << ArchivePlaces::describe(alias) << '\n';
        } catch (const store::StoreError& e) {
            // the registry's own words, which never repeat a password
            o << "  " << alias << ": non utilizzabile (" << e.message().section('\n', 0, 0)
              << ")\n";
        }
    }
    return ExitOk;
}

// Every refusal returns before AliasRegistry::add, so a refused command leaves the registry as it
// was.
int refuse(const QString& why) {
    Console::err() << why << "\nL'alias non è stato modificato.\n";
    return ExitFailed;
}

// The agency locks of the place the alias leaves (when it is usable) and of the one it goes to
// (`to`, an alias of this process), one for a place that is both: no restore, move or merge runs
// on either while the alias changes.
std::list<store::AgencyLock> lockBoth(const QString& alias, const QString& to) {
    const QString operation = QStringLiteral("cambio dell'alias %1").arg(alias);
    std::list<store::AgencyLock> locks;
    // The destination's lock is always taken, and taken first.
    locks.emplace_back(operation, store::AgencyLock::Scope::Operation, 0, to);
    bool usable = false;
    try {
        const store::AliasPlace p = store::AliasRegistry::place(alias);
        // A server place always counts as usable. A folder place counts only while its directory
        // exists, so an alias whose folder is gone gets no second lock.
        usable =
            p.engine == store::AliasPlace::Engine::PostgreSql || QFileInfo(p.directory).isDir();
    } catch (const store::StoreError&) {
        // an alias unknown or unusable has no place to lock
    }
    // samePlace keeps a single lock when the alias is set to the place it already has.
    if (usable && !store::AliasOps::samePlace(alias, to))
        locks.emplace_back(operation, store::AgencyLock::Scope::Operation, 0, alias);
    return locks;
}

} // namespace

// The flow is parse, then validate the name, then vet the place, then check its tables. The
// registry changes last, under locks on both places, and any StoreError on the way becomes a
// refusal with exit 1.
int AliasCommand(const QStringList& args) {
    if (args.value(0) == QLatin1String("show") && args.size() == 1)
        return show();
    if (args.value(0) != QLatin1String("set") || args.size() < 2)
        return usage();
    QString name = args[1];
    QString server, service, schema, folder;
    // Counts --server, --service and --cartella but not --schema. For example, "--server X
    // --schema s" gives 1, while "--server X --cartella Y" gives 2 and is a usage error. Giving
    // --server twice also counts 2.
    int places = 0;
    for (int i = 2; i < args.size(); ++i) {
        const QString& a = args[i];
        QString* into = nullptr;
        if (a == QLatin1String("--server"))
            into = &server;
        else if (a == QLatin1String("--service"))
            into = &service;
        else if (a == QLatin1String("--schema"))
            into = &schema;
        else if (a == QLatin1String("--cartella"))
            into = &folder;
        else
            return usage(QStringLiteral("Argomento non previsto: %1").arg(a));
        // A flag in last position, or one followed by an empty word, has no value.
        if (i + 1 >= args.size() || args[i + 1].isEmpty())
            return usage(QStringLiteral("Manca il valore dopo %1.").arg(a));
        if (into != &schema)
            ++places;
        *into = args[++i];
    }
    if (places != 1)
        return usage(QStringLiteral("Indicare un solo posto: --server, --service oppure "
                                    "--cartella."));
    if (!folder.isEmpty() && !schema.isEmpty())
        return usage(QStringLiteral("--schema vale solo con --server o --service."));

    // LedoraLocale is refused in any letter case before any registry lookup.
    if (name.compare(store::kLedoraLocale, Qt::CaseInsensitive) == 0)
        return refuse(QStringLiteral("L'alias %1 contiene le tabelle di lavoro della postazione: "
                                     "resta sempre una cartella locale.")
                          .arg(store::kLedoraLocale));
    QString alias;
    // alias takes the spelling that movable() gives, so a name typed in another case is stored the
    // registry's way.
    for (const QString& m : ArchivePlaces::movable())
        if (name.compare(m, Qt::CaseInsensitive) == 0)
            alias = m;
    // An unknown name and a known but immovable one are both refused, with different messages.
    if (alias.isEmpty()) {
        if (!store::AliasRegistry::exists(name))
            return refuse(QStringLiteral("Alias sconosciuto: %1 (alias set cambia Ledora o "
                                         "LedoraStorico).")
                              .arg(name));
        return refuse(
            QStringLiteral("alias set cambia solo Ledora e LedoraStorico, non %1.").arg(name));
    }

    QString driver;
    QStringList params;
    QString shown;
    QString to; // the place, as an alias of this process
    // Both temporary places live until the try block ends, so `to` stays open while the locks are
    // taken and the registry changes; ServerPlace's destructor then removes its process alias.
    std::unique_ptr<store::TableFolder> folderPlace;
    std::unique_ptr<ArchivePlaces::ServerPlace> serverPlace;
    try {
        if (!folder.isEmpty()) {
            // The path is made absolute so the registry entry does not depend on the current
            // directory.
            const QString dir = QFileInfo(folder).absoluteFilePath();
            driver = QStringLiteral("PARADOX");
            params = {QStringLiteral("PATH=") + dir};
            // The registry's own rules on the entry run before the filesystem is touched.
            store::AliasRegistry::check(alias, driver, params);
            if (!QFileInfo(dir).isDir())
                return refuse(QStringLiteral("La cartella %1 non esiste.").arg(dir));
            const QString guarded = ArchivePlaces::placeProblem(dir, alias);
            if (!guarded.isEmpty())
                return refuse(guarded);
            folderPlace = std::make_unique<store::TableFolder>(dir);
            to = folderPlace->alias();
            const QStringList lacking = ArchivePlaces::missing(to, alias);
            // Runs before the refusal below, so it happens whether or not tables are lacking.
            store::AliasOps::release(to, store::AliasOps::tables(to));
            if (!lacking.isEmpty())
                return refuse(QStringLiteral("La cartella %1 non contiene le tabelle di %2 (manca: "
                                             "%3).")
                                  .arg(dir, alias, lacking.join(QStringLiteral(", "))));
            shown = dir;
        } else {
            if (schema.isEmpty())
                schema = Installation::serverSchema(alias, {});
            const QString conninfo =
                service.isEmpty() ? server : QStringLiteral("service=") + service;
            driver = QStringLiteral("POSTGRESQL");
            // The parameters record which form was given, CONNINFO= or SERVICE=, followed by
            // SCHEMA=.
            params = {service.isEmpty() ? QStringLiteral("CONNINFO=") + server
                                        : QStringLiteral("SERVICE=") + service,
                      QStringLiteral("SCHEMA=") + schema};
            // a password or a name the registry would refuse, before anything is asked of the
            // server
            store::AliasRegistry::check(alias, driver, params);
            const QString taken = ArchivePlaces::serverPlaceProblem(conninfo, schema, alias);
            if (!taken.isEmpty())
                return refuse(taken);
            serverPlace = std::make_unique<ArchivePlaces::ServerPlace>(conninfo, schema);
            to = serverPlace->alias();
            const QStringList lacking = ArchivePlaces::missing(to, alias);
            // describe goes through forDisplay, so the refusal message can name the server without
            // a password.
            shown = ArchivePlaces::describe(to);
            if (!lacking.isEmpty())
                return refuse(QStringLiteral("Lo %1 non contiene le tabelle di %2 (manca: %3).")
                                  .arg(shown, alias, lacking.join(QStringLiteral(", "))));
        }
        // the registry changes last, with both places had by this command
        const std::list<store::AgencyLock> locks = lockBoth(alias, to);
        store::AliasRegistry::add(alias, driver, params);
    } catch (const store::StoreError& e) {
        // Covers the failures of check, addServer, missing, the locks and add alike.
        return refuse(e.message());
    }
    Console::out() << "Alias " << alias << " = " << shown << '\n'
                   << "Registro degli alias: " << store::AliasRegistry::registryPath() << '\n';
    return ExitOk;
}
