// cassa-admin migra: moves this installation's Ledora and LedoraStorico from their folders
// onto a PostgreSQL server, or from the server back into folders. The copy is checked table
// by table (rows, the sum of every amount field and a fingerprint of every value of every row,
// the copy read back from where it went) before this workstation's aliases are pointed at it;
// on any difference or error the aliases stay as they were and nothing is left of the copy.
// The place the archives come from keeps its tables as they were; once the aliases point at the
// copy it is marked as moved, so that a workstation still pointing there is refused instead of
// writing where nobody reads any more.
#include "AdminCommands.h"
#include "ArchivePlaces.h"
#include "Console.h"

#include "Installation.h"

#include "store/AgencyLock.h"
#include "store/AliasOps.h"
#include "store/AliasRegistry.h"
#include "store/Aliases.h"
#include "store/Conninfo.h"
#include "store/Schema.h"
#include "store/ServerTables.h"
#include "store/StoreError.h"
#include "store/TableFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>

#include <list>
#include <memory>
#include <optional>

namespace {

// The operation name given to every AgencyLock this command takes.
const QString kOperation = QStringLiteral("migrazione");

int usage(const QString& why = {}) {
    QTextStream& e = Console::err();
    if (!why.isEmpty())
        e << why << '\n';
    e << "Uso: cassa-admin migra --server CONNINFO [--prefisso P] [--force]\n"
         "     cassa-admin migra --service SERVIZIO [--prefisso P] [--force]\n"
         "     cassa-admin migra --cartella CARTELLA\n"
         "  --server, --service: copia Ledora e LedoraStorico dalle loro cartelle negli schemi "
         "ledora e ledorastorico (con --prefisso: P_ledora, P_ledorastorico) del server "
         "PostgreSQL (parametri di connessione di libpq, senza password), poi vi indirizza gli "
         "alias di questa postazione; --force sostituisce schemi che contengono già tabelle\n"
         "  --cartella: copia Ledora e LedoraStorico dal server nelle cartelle CARTELLA/Ledora "
         "e CARTELLA/LedoraStorico, poi vi indirizza gli alias di questa postazione\n"
         "  Le cartelle o gli schemi di partenza restano come sono.\n";
    return ExitUsage;
}

// Every caller reaches this before AliasRegistry::addAll has returned, which is why the closing
// line can say the aliases were not changed; it always gives ExitFailed.
int refuse(const QString& why) {
    Console::err() << "Migrazione non eseguita: " << why
                   << "\nGli alias di questa postazione non sono stati modificati.\n";
    return ExitFailed;
}

// Formats in the Italian style with two decimals, so 1234.5 becomes "1.234,50".
QString amount(double v) {
    return QLocale(QLocale::Italian, QLocale::Italy).toString(v, 'f', 2);
}

// For 3 rows, fields {Importo} and sums {10.5}, this gives "3 righe, Importo 10,50"; a missing sum
// shows as 0,00 because of value(i).
QString totalsText(const store::AliasOps::Totals& t) {
    QStringList parts{t.rows == 1 ? QStringLiteral("1 riga")
                                  : QStringLiteral("%1 righe").arg(t.rows)};
    for (int i = 0; i < t.fields.size(); ++i)
        parts << QStringLiteral("%1 %2").arg(t.fields[i], amount(t.sums.value(i)));
    return parts.join(QStringLiteral(", "));
}

// Compares each table of `tables` between `from` and its copy `to` and prints a line per
// table; gives the tables that differ.
QStringList compareTables(const QString& label, const QString& from, const QString& to,
                          const QStringList& tables) {
    QStringList differ;
    QTextStream& o = Console::out();
    for (const QString& t : tables) {
        const store::AliasOps::Totals a = store::AliasOps::totals(from, t);
        const store::AliasOps::Totals b = store::AliasOps::totals(to, t);
        const QByteArray ha = store::AliasOps::rowsHash(from, t);
        const QByteArray hb = store::AliasOps::rowsHash(to, t);
        // A table matches only if all four agree: row count, the same amount fields in the same
        // order, sums compared exactly as doubles, and the full fingerprint.
        const bool same = a.rows == b.rows && a.fields == b.fields && a.sums == b.sums && ha == hb;
        // Only the first 16 hex digits of the fingerprint are shown, while the comparison uses all
        // of it.
        const QString shownA = totalsText(a) + QStringLiteral(", impronta ") +
                               QString::fromLatin1(ha.toHex().left(16));
        if (same) {
            o << "  " << label << '.' << t << ": " << shownA << '\n';
            continue;
        }
        o << "  " << label << '.' << t << ": DIVERSA: origine " << shownA << "; copia "
          << totalsText(b) << QStringLiteral(", impronta ")
          << QString::fromLatin1(hb.toHex().left(16)) << '\n';
        differ << label + '.' + t;
    }
    // Flushed so the table lines appear before any refusal that follows on stderr.
    o.flush();
    return differ;
}

// The system's tables that the folder alias holds (in the schema's spelling), and the files
// of tables that are not the system's.
void tablesInFolder(const QString& alias, const QString& tablesOf, QStringList* own,
                    QStringList* foreign) {
    // The alias argument supplies the tables actually present, and tablesOf names which schema
    // list they are matched against. Names match without regard to case, and the schema's spelling
    // is the one recorded.
    const QStringList known = store::Schema::tablesOf(tablesOf);
    for (const QString& t : store::AliasOps::tables(alias)) {
        bool found = false;
        for (const QString& k : known)
            if (k.compare(t, Qt::CaseInsensitive) == 0) {
                *own << k;
                found = true;
            }
        if (!found)
            *foreign << t;
    }
}

// Marks each place the archives left as moved to `movedTo`; gives the warnings of those that
// could not be marked.
QString retire(const QVector<store::AliasPlace>& places, const QString& movedTo) {
    // Keeps going past a place that cannot be marked and gathers one warning line per failure, so
    // marking never undoes a migration that already succeeded.
    QString left;
    for (const store::AliasPlace& p : places) {
        try {
            if (p.engine == store::AliasPlace::Engine::PostgreSql) {
                const ArchivePlaces::ServerPlace there(p.conninfo, p.schema);
                store::AliasOps::markMoved(there.alias(), movedTo);
            } else {
                // A folder place is opened through a TableFolder on its directory, and a server
                // place through a ServerPlace on its conninfo and schema.
                const store::TableFolder there(p.directory);
                store::AliasOps::markMoved(there.alias(), movedTo);
            }
        } catch (const store::StoreError& e) {
            left += QStringLiteral("Attenzione: %1\n").arg(e.message());
        }
    }
    // Sessions opened for the marking are closed before the caller goes on.
    store::AliasOps::closeAll();
    return left;
}

// Takes the agency lock of each alias moved (one for two aliases of one place).
std::list<store::AgencyLock> lockAll() {
    // Takes one Archive lock per distinct place. An alias that samePlace finds matching one
    // already locked is skipped, so two aliases sharing a place get one lock.
    std::list<store::AgencyLock> locks;
    QStringList done;
    for (const QString& alias : ArchivePlaces::movable()) {
        bool same = false;
        for (const QString& d : done)
            same = same || store::AliasOps::samePlace(d, alias);
        if (same)
            continue;
        // If a lock cannot be taken, the StoreError propagates, and the locks already taken go
        // with the local list.
        locks.emplace_back(kOperation, store::AgencyLock::Scope::Archive, 0, alias);
        done << alias;
    }
    return locks;
}

// Runs in phases: check the registry entries, check the target schemas, lock, snapshot the
// folders, load the server, compare, switch the aliases, mark the old places. Each phase before
// the load ends without writing to the server.
int toServer(const QString& server, const QString& service, const QString& prefix, bool force) {
    // --service is turned into the conninfo "service=NAME" used to open the schemas, while the
    // registry entry keeps it as SERVICE=.
    const QString conninfo = service.isEmpty() ? server : QStringLiteral("service=") + service;
    const QStringList aliases = ArchivePlaces::movable();
    QVector<store::AliasRegistry::Entry> entries;
    try {
        for (const QString& alias : aliases) {
            const store::AliasPlace p = store::AliasRegistry::place(alias);
            // One movable alias that is not a folder refuses the whole run, so a partly migrated
            // installation is never moved again.
            if (p.engine != store::AliasPlace::Engine::Folder)
                return refuse(QStringLiteral("l'alias %1 è già sul server (%2): migra --server "
                                             "sposta archivi che stanno in cartelle.")
                                  .arg(alias, ArchivePlaces::describe(alias)));
            if (!QFileInfo(p.directory).isDir())
                return refuse(QStringLiteral("la cartella %1 dell'alias %2 non esiste.")
                                  .arg(p.directory, alias));
            // The entries are only collected here; they are registered at the very end, once the
            // copy has matched.
            store::AliasRegistry::Entry e{
                alias,
                QStringLiteral("POSTGRESQL"),
                {service.isEmpty() ? QStringLiteral("CONNINFO=") + server
                                   : QStringLiteral("SERVICE=") + service,
                 QStringLiteral("SCHEMA=") + Installation::serverSchema(alias, prefix)}};
            // a password, a server or schema the registry would refuse: before any work
            store::AliasRegistry::check(e.alias, e.driver, e.params);
            entries << e;
        }
    } catch (const store::StoreError& e) {
        return refuse(e.message());
    }

    // the schemas the archives go to, opened for this process alone until the aliases move
    std::vector<std::unique_ptr<ArchivePlaces::ServerPlace>> targets;
    // Kept in step with targets by index; it also decides which schemas get a Replace lock.
    QVector<bool> existed; // a schema there before: given up, it is kept (emptied of the copy)
    const QString serverShown = store::Conninfo::forDisplay(conninfo);
    try {
        for (const QString& alias : aliases) {
            targets.push_back(std::make_unique<ArchivePlaces::ServerPlace>(
                conninfo, Installation::serverSchema(alias, prefix)));
            const QString target = targets.back()->alias();
            existed << store::ServerTables::exists(target);
            // With --force, the schema must still pass checkReplaceable, or the run is refused
            // through the StoreError. Without --force, any schema that already holds tables is
            // refused.
            if (force) {
                store::ServerTables::checkReplaceable(target);
            } else if (store::ServerTables::holdsTables(target)) {
                QStringList held = store::ServerTables::foreignObjects(target);
                // When the objects held are all the suite's own, a general description stands in
                // for the list.
                if (held.isEmpty())
                    held << QStringLiteral("le tabelle di un'installazione della suite");
                return refuse(QStringLiteral("lo schema %1 sul server %2 contiene già delle "
                                             "tabelle o altri oggetti (%3): nulla è stato "
                                             "copiato. Per sostituire un'installazione della "
                                             "suite (quel che contiene va perso) usare --force.")
                                  .arg(Installation::serverSchema(alias, prefix), serverShown,
                                       held.join(QStringLiteral("; "))));
            }
        }
    } catch (const store::StoreError& e) {
        return refuse(e.message());
    }

    // the sources and the targets, each had by this run alone
    std::list<store::AgencyLock> locks;
    try {
        locks = lockAll();
        // Replace locks are taken only on schemas that existed before this run.
        for (size_t i = 0; i < targets.size(); ++i)
            if (existed[int(i)])
                locks.emplace_back(kOperation, store::AgencyLock::Scope::Replace, 0,
                                   targets[i]->alias());
    } catch (const store::StoreError& e) {
        return refuse(e.message());
    }

    // one copy of each folder taken at one moment, beside the installation: what goes to the
    // server and what its copy is compared with
    const QString ledoraDir = store::AliasRegistry::directory(store::kLedora);
    // The working folder sits beside the Ledora folder. QTemporaryDir removes it when it goes out
    // of scope, so every return below cleans it up.
    QTemporaryDir staging(QFileInfo(ledoraDir).absolutePath() +
                          QStringLiteral("/.velmora-migrazione-XXXXXX"));
    if (!staging.isValid())
        return refuse(QStringLiteral("impossibile creare una cartella di lavoro in %1 (%2).")
                          .arg(QFileInfo(ledoraDir).absolutePath(), staging.errorString()));
    QVector<store::ServerTables::Fill> fills;
    std::vector<std::unique_ptr<store::TableFolder>> copies;
    QStringList sources;
    QVector<store::AliasPlace> left; // the places the archives leave
    try {
        for (int i = 0; i < aliases.size(); ++i) {
            const QString& alias = aliases[i];
            QStringList own, foreign;
            // Only the suite's tables are snapshotted and loaded; foreign files are reported and
            // stay only in the source folder.
            tablesInFolder(alias, alias, &own, &foreign);
            if (!foreign.isEmpty())
                Console::out() << "Nella cartella di " << alias
                               << " ci sono tabelle che non sono della suite e restano solo lì: "
                               << foreign.join(QStringLiteral(", ")) << '\n';
            const QString dir = staging.filePath(alias);
            if (!QDir().mkpath(dir))
                throw store::StoreError(
                    QStringLiteral("Impossibile creare la cartella %1.").arg(dir));
            // The snapshot, not the live folder, is both what is loaded and what the server copy
            // is compared with, so a single moment is checked.
            store::AliasOps::snapshot(alias, own, dir);
            copies.push_back(std::make_unique<store::TableFolder>(dir));
            // Index i of fills lines up with aliases, targets and copies; giveUp and the
            // comparison rely on this.
            fills << store::ServerTables::Fill{targets[size_t(i)]->alias(), alias, dir, own};
            sources << store::AliasRegistry::directory(alias);
            // The old places are captured now, before addAll changes what the registry answers.
            left << store::AliasRegistry::place(alias);
        }
    } catch (const store::StoreError& e) {
        store::AliasOps::closeAll();
        return refuse(e.message());
    }

    try {
        // The refusal text below relies on createAndLoad leaving nothing written on the server
        // when it throws.
        store::ServerTables::createAndLoad(fills, force);
    } catch (const store::StoreError& e) {
        store::AliasOps::closeAll();
        return refuse(QStringLiteral("la copia sul server non è riuscita: %1\nSul server non è "
                                     "stato scritto nulla.")
                          .arg(e.message()));
    }

    // from here on the schemas are new: any failure drops them again
    auto giveUp = [&](const QString& why) {
        // Each schema is dropped, or emptied if it existed before, independently; a failure only
        // adds a warning and the others are still tried.
        QString left;
        for (size_t i = 0; i < targets.size(); ++i) {
            try {
                store::ServerTables::drop(targets[i]->alias(), existed[int(i)]);
            } catch (const store::StoreError& e) {
                left +=
                    QStringLiteral("\nAttenzione: lo schema non è stato eliminato: ") + e.message();
            }
        }
        store::AliasOps::closeAll();
        return refuse(
            why + QStringLiteral("\nLe tabelle copiate sul server sono state eliminate.") + left);
    };
    try {
        // read back through sessions opened anew
        store::AliasOps::closeAll();
        Console::out() << "Confronto fra le cartelle e la copia sul server (righe, somme "
                          "degli importi e impronta di ogni valore):\n";
        QStringList differ;
        for (int i = 0; i < aliases.size(); ++i)
            differ << compareTables(aliases[i], copies[size_t(i)]->alias(),
                                    targets[size_t(i)]->alias(), fills[i].tables);
        if (!differ.isEmpty())
            return giveUp(QStringLiteral("la copia sul server non corrisponde alle cartelle (%1).")
                              .arg(differ.join(QStringLiteral(", "))));
        // The aliases are switched only when no table differs; if addAll throws, the copy is given
        // up as well.
        store::AliasRegistry::addAll(entries);
    } catch (const store::StoreError& e) {
        return giveUp(e.message());
    }
    store::AliasOps::closeAll();
    // The text recorded in each old place as where the archives went.
    const QString movedTo =
        QStringLiteral("gli schemi %1 e %2 sul server %3")
            .arg(Installation::serverSchema(store::kLedora, prefix),
                 Installation::serverSchema(store::kLedoraStorico, prefix), serverShown);
    // Marking happens only after the aliases point at the server; places that cannot be marked add
    // warnings but the result stays ExitOk.
    const QString notMarked = retire(left, movedTo);
    // The locks are released only once the old places are marked.
    locks.clear();
    QTextStream& o = Console::out();
    o << "Migrazione completata: Ledora e LedoraStorico sono ora gli schemi "
      << Installation::serverSchema(store::kLedora, prefix) << " e "
      << Installation::serverSchema(store::kLedoraStorico, prefix) << " sul server " << serverShown
      << ".\n"
      << "Le cartelle " << sources.join(QStringLiteral(" e "))
      << " conservano le tabelle com'erano e sono segnate come trasferite: una postazione che "
         "le usa ancora viene fermata all'avvio.\n"
      << notMarked
      << "Le altre postazioni dell'agenzia vanno indirizzate al server con cassa-admin alias "
         "set.\n";
    return ExitOk;
}

// Copies the server archives into root/Ledora and root/LedoraStorico, checks them against the
// server, and only then points the aliases at the folders.
int toFolder(const QString& folder) {
    const QString root = QFileInfo(folder).absoluteFilePath();
    const QStringList aliases = ArchivePlaces::movable();
    QVector<store::AliasRegistry::Entry> entries;
    QStringList targets;
    try {
        for (const QString& alias : aliases) {
            const store::AliasPlace p = store::AliasRegistry::place(alias);
            // Every movable alias must be on the server; one that is already a folder refuses the
            // run.
            if (p.engine != store::AliasPlace::Engine::PostgreSql)
                return refuse(QStringLiteral("l'alias %1 è già una cartella (%2): migra "
                                             "--cartella riporta in cartelle archivi che stanno "
                                             "sul server.")
                                  .arg(alias, p.directory));
            const QString dir = QDir(root).absoluteFilePath(alias);
            store::AliasRegistry::Entry e{
                alias, QStringLiteral("PARADOX"), {QStringLiteral("PATH=") + dir}};
            store::AliasRegistry::check(e.alias, e.driver, e.params);
            const QString guarded = ArchivePlaces::placeProblem(dir, alias);
            if (!guarded.isEmpty())
                return refuse(guarded);
            const QFileInfo fi(dir);
            if (fi.exists() && !fi.isDir())
                return refuse(QStringLiteral("%1 esiste e non è una cartella.").arg(dir));
            // An existing target folder must hold no tables at all, suite or not, because giveUp
            // later deletes every table it finds there.
            if (fi.isDir()) {
                const store::TableFolder there(dir);
                if (!store::AliasOps::tables(there.alias()).isEmpty())
                    return refuse(QStringLiteral("la cartella %1 contiene già delle tabelle: "
                                                 "nulla è stato copiato. Indicare una cartella "
                                                 "in cui Ledora e LedoraStorico non ci sono.")
                                      .arg(dir));
            }
            entries << e;
            targets << dir;
        }
    } catch (const store::StoreError& e) {
        return refuse(e.message());
    }

    QVector<store::AliasPlace> left; // the places the archives leave
    std::list<store::AgencyLock> locks;
    try {
        // The server places are captured before locking and before addAll repoints the aliases.
        for (const QString& alias : aliases)
            left << store::AliasRegistry::place(alias);
        locks = lockAll();
        // Replace locks are taken only on target folders that already exist; the ones created
        // later are new to this run.
        for (const QString& dir : std::as_const(targets))
            if (QFileInfo(dir).isDir())
                locks.emplace_back(kOperation, store::AgencyLock::Scope::Replace, 0,
                                   store::TableFolder(dir).alias());
    } catch (const store::StoreError& e) {
        return refuse(e.message());
    }

    // Folders created by this run are removed whole by giveUp, while in folders that existed
    // before only the tables are deleted.
    QStringList made; // folders made here
    auto giveUp = [&](const QString& why) {
        // The locks are released and the sessions closed before the copied tables are removed.
        locks.clear();
        store::AliasOps::closeAll();
        QString left;
        for (const QString& dir : std::as_const(targets)) {
            if (made.contains(dir)) {
                QDir(dir).removeRecursively();
                continue;
            }
            // the folder held no table before: every table in it now is the copy's
            try {
                const store::TableFolder f(dir);
                for (const QString& t : store::AliasOps::tables(f.alias()))
                    store::AliasOps::deleteTable(f.alias(), t);
            } catch (const store::StoreError& e) {
                left += QStringLiteral("\nAttenzione: ") + e.message();
            }
        }
        store::AliasOps::closeAll();
        return refuse(why +
                      QStringLiteral("\nLe tabelle copiate nelle cartelle sono state eliminate.") +
                      left);
    };
    QString serverShown;
    try {
        QVector<QStringList> tables;
        for (int i = 0; i < aliases.size(); ++i) {
            if (!QFileInfo(targets[i]).isDir()) {
                if (!QDir().mkpath(targets[i]))
                    return giveUp(
                        QStringLiteral("impossibile creare la cartella %1.").arg(targets[i]));
                made << targets[i];
            }
            // Here every table of the server alias is copied, with no filtering against the schema
            // list as toServer does.
            tables << store::AliasOps::tables(aliases[i]);
            // The snapshot is written straight into the target folder, with no staging folder in
            // between.
            store::AliasOps::snapshot(aliases[i], tables[i], targets[i]);
        }
        Console::out() << "Confronto fra il server e la copia nelle cartelle (righe, somme "
                          "degli importi e impronta di ogni valore):\n";
        QStringList differ;
        for (int i = 0; i < aliases.size(); ++i) {
            const store::TableFolder copy(targets[i]);
            // The live server alias is compared with the folder copy just written.
            differ << compareTables(aliases[i], aliases[i], copy.alias(), tables[i]);
        }
        if (!differ.isEmpty())
            return giveUp(QStringLiteral("la copia nelle cartelle non corrisponde al server (%1).")
                              .arg(differ.join(QStringLiteral(", "))));
        // Read before addAll, while both aliases still name their server schemas.
        serverShown = ArchivePlaces::describe(store::kLedora);
        const QString historyShown = ArchivePlaces::describe(store::kLedoraStorico);
        serverShown = QStringLiteral("%1 e %2").arg(serverShown, historyShown);
        store::AliasRegistry::addAll(entries);
    } catch (const store::StoreError& e) {
        return giveUp(e.message());
    }
    store::AliasOps::closeAll();
    // The server schemas are marked as moved to the new folders, and any that cannot be marked
    // only add warnings.
    const QString notMarked =
        retire(left, QStringLiteral("le cartelle %1").arg(targets.join(QStringLiteral(" e "))));
    locks.clear();
    Console::out() << "Migrazione completata: Ledora e LedoraStorico sono ora le cartelle "
                   << targets.join(QStringLiteral(" e ")) << ".\n"
                   << "Sul server restano con le loro tabelle lo " << serverShown
                   << ", segnati come trasferiti: una postazione che li usa ancora viene fermata "
                      "all'avvio.\n"
                   << notMarked;
    return ExitOk;
}

} // namespace

// --force is a plain flag; the other four options each take the next argument. Giving an option
// twice keeps the last value, and any other argument is refused.
int MigraCommand(const QStringList& args) {
    QString server, service, folder, prefix;
    bool force = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--force")) {
            force = true;
            continue;
        }
        QString* into = nullptr;
        if (a == QLatin1String("--server"))
            into = &server;
        else if (a == QLatin1String("--service"))
            into = &service;
        else if (a == QLatin1String("--cartella"))
            into = &folder;
        else if (a == QLatin1String("--prefisso"))
            into = &prefix;
        else
            return usage(QStringLiteral("Argomento non previsto: %1").arg(a));
        if (i + 1 >= args.size() || args[i + 1].trimmed().isEmpty())
            return usage(QStringLiteral("Manca il valore dopo %1.").arg(a));
        *into = args[++i];
    }
    // Exactly one destination is accepted, so --server together with --service is refused too.
    const int places = int(!server.isEmpty()) + int(!service.isEmpty()) + int(!folder.isEmpty());
    if (places != 1)
        return usage(QStringLiteral("Indicare dove vanno gli archivi: --server, --service "
                                    "oppure --cartella (uno solo)."));
    if (!folder.isEmpty()) {
        // --force and --prefisso apply only toward the server, so with --cartella they are refused
        // rather than ignored.
        if (force || !prefix.isEmpty())
            return usage(QStringLiteral("--force e --prefisso valgono solo con --server o "
                                        "--service."));
        return toFolder(folder);
    }
    return toServer(server, service, prefix, force);
}
