#include "AdminCommands.h"
#include "Console.h"

#include "foundation/CashDesk.h"
#include "foundation/Clock.h"
#include "store/AliasOps.h"
#include "store/AliasRegistry.h"
#include "store/Aliases.h"
#include "store/Conninfo.h"
#include "store/DaySeal.h"
#include "store/Paths.h"
#include "store/Query.h"
#include "store/ReadTransaction.h"
#include "store/Schema.h"
#include "store/StoreError.h"
#include "store/Table.h"
#include "store/ValueCheck.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <iterator>

namespace {

using store::kLedora;

// The tables an alias must hold; an alias the system does not know holds what is there.
QStringList expectedTables(const QString& alias) {
    const QStringList known = store::Schema::tablesOf(alias);
    if (!known.isEmpty())
        return known;
    return store::AliasOps::tables(alias);
}

struct Report {
    QTextStream& o = Console::out();
    QStringList problems;
    void fault(const QString& label, const QString& what) {
        problems << what;
        o << "  " << label.leftJustified(11) << ' ' << what << '\n';
    }
};

QVector<QVariantList> rowsOf(const QString& sql, const QVariantMap& params = {}) {
    store::Query q(kLedora, sql);
    for (auto it = params.begin(); it != params.end(); ++it)
        q.setParam(it.key(), it.value());
    q.open();
    QVector<QVariantList> out;
    for (q.first(); !q.eof(); q.next()) {
        QVariantList r;
        for (int i = 0; i < q.fieldCount(); ++i)
            r << q.fields(i).value();
        out << r;
    }
    q.close();
    return out;
}

QString regText(const QVariantList& r) {
    return QStringLiteral("cassa %1 n. %2 del %3")
        .arg(r.value(0).toInt())
        .arg(r.value(1).toInt())
        .arg(r.value(2).toDate().toString(QStringLiteral("dd/MM/yyyy")));
}

// The desks whose registrations this installation numbers with its own counters: a
// secondary desk (2 or 3) numbers only its own; the main installation numbers desk 1 and the
// desks 4 and 9 its closing carries balances to, while the rows of desks 2 and 3 reach it by
// the merge, numbered by the secondary desk's own counter.
QVector<int> desksNumberedHere(int cassaOperativa) {
    if (CashDesk::isSecondary(cassaOperativa))
        return {cassaOperativa};
    return {CashDesk::kMain, CashDesk::kSupplementary, CashDesk::kSuppletivo};
}

// Registrations written only in part: a header row without any line, a line without its
// header row, and a desk counter behind the numbers already used on its working date (for
// the desks this installation numbers). The statements read one view of the tables, so a
// registration another workstation commits meanwhile is not taken for a half-written one.
void checkRegistrations(Report& rep) {
    store::ReadTransaction view(kLedora, {QStringLiteral("Movimenti"), QStringLiteral("Colonne"),
                                          QStringLiteral("Finanziario"), QStringLiteral("Assegni"),
                                          QStringLiteral("IntestazioneAgenzia")});
    const QString same =
        QStringLiteral("x.Cassa = m.Cassa And x.NumeroRegistrazione = m.NumeroRegistrazione "
                       "And x.DataRegistrazione = m.DataRegistrazione");
    const QStringList lines{QStringLiteral("Colonne"), QStringLiteral("Finanziario"),
                            QStringLiteral("Assegni")};
    QStringList none;
    for (const QString& t : lines)
        none << QStringLiteral("Not Exists (Select 1 From %1 x Where %2)").arg(t, same);
    for (const QVariantList& r :
         rowsOf(QStringLiteral("Select m.Cassa, m.NumeroRegistrazione, m.DataRegistrazione From "
                               "Movimenti m Where ") +
                none.join(QStringLiteral(" And "))))
        rep.fault(QStringLiteral("INCOMPLETA"),
                  QStringLiteral("Ledora/Movimenti: registrazione %1 senza righe").arg(regText(r)));
    for (const QString& t : lines) {
        const QString sql =
            QStringLiteral("Select Distinct m.Cassa, m.NumeroRegistrazione, m.DataRegistrazione "
                           "From %1 m Where Not Exists (Select 1 From Movimenti x Where %2)")
                .arg(t, same);
        for (const QVariantList& r : rowsOf(sql))
            rep.fault(
                QStringLiteral("INCOMPLETA"),
                QStringLiteral(
                    "Ledora/%1: righe della registrazione %2 senza la registrazione in Movimenti")
                    .arg(t, regText(r)));
    }
    // A bank line's row of Finanziario holds the bank's code and account: without them its
    // amount is in no bank's balance (the drawer's row holds its own pseudo-account).
    for (const QVariantList& r :
         rowsOf(QStringLiteral("Select Cassa, NumeroRegistrazione, DataRegistrazione, Riga, "
                               "ABICAB, NumeroCC From Finanziario Where ABICAB Is Null Or "
                               "Trim(ABICAB) = '' Or NumeroCC Is Null Or Trim(NumeroCC) = '' "
                               "Order By DataRegistrazione, Cassa, NumeroRegistrazione, Riga")))
        rep.fault(QStringLiteral("BANCA"),
                  QStringLiteral("Ledora/Finanziario: la riga %1 della registrazione %2 è di una "
                                 "banca ma il campo %3 è vuoto")
                      .arg(r.value(3).toInt())
                      .arg(regText(r), r.value(4).toString().trimmed().isEmpty()
                                           ? QStringLiteral("ABICAB")
                                           : QStringLiteral("NumeroCC")));
    const QVector<QVariantList> header = rowsOf(QStringLiteral(
        "Select NumRegCassa1, NumRegCassa2, NumRegCassa3, NumRegCassa4, NumRegCassa9, "
        "DataDiLavoro, DataCassa4, DataCassa9, CassaOperativa From IntestazioneAgenzia"));
    if (header.size() != 1)
        return;
    const QVariantList& h = header.first();
    const QVector<int> numbered = desksNumberedHere(h[8].toInt());
    // the counters NumRegCassa1..9 come first in the row, in the order of CashDesk::kAll
    for (int i = 0; i < int(std::size(CashDesk::kAll)); ++i) {
        const int cassa = CashDesk::kAll[i];
        if (!numbered.contains(cassa))
            continue;
        const QDate day = (cassa == CashDesk::kSupplementary ? h[6]
                           : cassa == CashDesk::kSuppletivo  ? h[7]
                                                             : h[5])
                              .toDate();
        if (!day.isValid())
            continue;
        const QVector<QVariantList> top =
            rowsOf(QStringLiteral("Select Max(NumeroRegistrazione) From Movimenti Where Cassa = "
                                  ":Cassa And DataRegistrazione = :Data"),
                   {{QStringLiteral("Cassa"), cassa}, {QStringLiteral("Data"), day}});
        const int used = top.isEmpty() ? 0 : top.first().value(0).toInt();
        const int counter = h[i].toInt();
        if (counter < used)
            rep.fault(
                QStringLiteral("CONTATORE"),
                QStringLiteral(
                    "Ledora/IntestazioneAgenzia: NumRegCassa%1 vale %2 ma il %3 la cassa %1 ha già "
                    "usato il numero %4")
                    .arg(cassa)
                    .arg(counter)
                    .arg(day.toString(QStringLiteral("dd/MM/yyyy")))
                    .arg(used));
    }
}

// The first value of a table of Ledora that the archives must not hold, as the merge and the
// restore check them (type, range, date, desk, complete key, UTF-8 text within its width, no
// NUL), naming table, key and field; empty when there is none or the alias is another.
QString valueFault(const QString& alias, const QString& table) {
    if (alias.compare(kLedora, Qt::CaseInsensitive) != 0)
        return {};
    const QString name = alias + '/' + table;
    try {
        store::Table t(alias, table);
        const store::ValueFault f =
            store::firstValueFault(t, store::Schema::table(table).primaryKey);
        return f.found() ? f.text(name) : QString();
    } catch (const store::StoreError& e) {
        return name + QStringLiteral(": ") + e.message().simplified();
    }
}

// Two aliases on one folder (however the paths are spelled, symbolic links followed): the
// work tables would lie among the archives, a restore or a closing would work on both.
void checkSharedFolders(Report& rep, const QStringList& aliases) {
    QMap<QString, QStringList> byFolder;
    for (const QString& alias : aliases) {
        try {
            const store::AliasPlace p = store::AliasRegistry::place(alias);
            if (p.engine == store::AliasPlace::Engine::PostgreSql)
                byFolder[QStringLiteral("schema %1 sul server %2")
                             .arg(p.schema, store::Conninfo::forDisplay(p.conninfo))]
                    << alias;
            else
                byFolder[store::Paths::resolved(p.directory)] << alias;
        } catch (const store::StoreError&) {
            // an alias without a folder is reported on its own
        }
    }
    for (auto it = byFolder.cbegin(); it != byFolder.cend(); ++it)
        if (it.value().size() > 1)
            rep.fault(QStringLiteral("DOPPIO"),
                      QStringLiteral("gli alias %1 indicano la stessa cartella %2: ogni alias "
                                     "vuole una cartella propria")
                          .arg(it.value().join(QStringLiteral(" e ")), it.key()));
}

} // namespace

int CheckCommand(const QStringList& args) {
    if (!args.isEmpty()) {
        Console::err() << "Uso: cassa-admin check\n";
        return ExitUsage;
    }
    Report rep;
    QTextStream& o = rep.o;
    QStringList aliases = store::AliasRegistry::aliases();
    for (const QString& needed : {kLedora, store::kLedoraLocale, store::kLedoraStorico}) {
        if (!aliases.contains(needed, Qt::CaseInsensitive)) {
            o << needed << '\n';
            rep.fault(QStringLiteral("MANCANTE"),
                      QStringLiteral("%1: alias non registrato in %2")
                          .arg(needed, store::AliasRegistry::registryPath()));
        }
    }
    bool ledoraReadable = false;
    for (const QString& alias : std::as_const(aliases)) {
        store::AliasPlace place;
        try {
            place = store::AliasRegistry::place(alias);
        } catch (const store::StoreError& e) {
            o << alias << '\n';
            rep.fault(QStringLiteral("ERRATO"),
                      alias + QStringLiteral(": ") + e.message().section('\n', 0, 0));
            continue;
        }
        if (place.engine == store::AliasPlace::Engine::PostgreSql) {
            o << alias << " (schema " << place.schema << " sul server "
              << store::Conninfo::forDisplay(place.conninfo) << ")\n";
            // the server must answer before its tables are looked at
            try {
                store::AliasOps::hasTable(alias, QStringLiteral("IntestazioneAgenzia"));
            } catch (const store::StoreError& e) {
                rep.fault(QStringLiteral("ERRATO"),
                          alias + QStringLiteral(": ") + e.message().section('\n', 0, 0));
                continue;
            }
        } else {
            const QString& dir = place.directory;
            o << alias << " (" << dir << ")\n";
            const QString notThere = store::Paths::folderProblem(dir);
            if (!notThere.isEmpty()) {
                rep.fault(QFileInfo::exists(dir) ? QStringLiteral("ERRATO")
                                                 : QStringLiteral("MANCANTE"),
                          QStringLiteral("%1: %2").arg(alias, notThere));
                continue;
            }
        }
        bool allSound = true;
        for (const QString& table : expectedTables(alias)) {
            const QString name = alias + '/' + table;
            if (!store::AliasOps::hasTable(alias, table)) {
                if (store::Schema::createdByPrograms(table)) {
                    o << "  assente     " << table << " (la crea il programma quando parte)\n";
                    continue;
                }
                allSound = false;
                rep.fault(QStringLiteral("MANCANTE"), name + QStringLiteral(": tabella mancante"));
                continue;
            }
            QString problem;
            qint64 rows = 0;
            try {
                const store::AliasOps::TableCheck check = store::AliasOps::checkTable(alias, table);
                problem = check.problems.join(QStringLiteral("; "));
                rows = check.rows;
            } catch (const store::StoreError& e) {
                problem = e.message().simplified();
            }
            if (!problem.isEmpty()) {
                allSound = false;
                rep.fault(QStringLiteral("DANNEGGIATA"),
                          name + QStringLiteral(": danneggiata (") + problem + ')');
            } else if (alias.compare(kLedora, Qt::CaseInsensitive) == 0 &&
                       table.compare(QLatin1String("IntestazioneAgenzia"), Qt::CaseInsensitive) ==
                           0 &&
                       rows != 1) {
                allSound = false;
                rep.fault(QStringLiteral("ERRATA"),
                          name + (rows == 0
                                      ? QStringLiteral(": l'intestazione dell'agenzia è vuota")
                                      : QStringLiteral(": l'intestazione ha %1 righe invece di una")
                                            .arg(rows)));
            } else if (const QString fault = valueFault(alias, table); !fault.isEmpty()) {
                rep.fault(QStringLiteral("VALORE"), fault);
            } else {
                o << "  ok          " << table << " (" << rows << (rows == 1 ? " riga" : " righe")
                  << ")\n";
            }
        }
        if (alias.compare(kLedora, Qt::CaseInsensitive) == 0)
            ledoraReadable = allSound;
    }
    checkSharedFolders(rep, aliases);
    if (ledoraReadable) {
        o << "Registrazioni (Ledora)\n";
        try {
            checkRegistrations(rep);
            // the closed days of the last 31 days against their seals
            for (const auto& d : store::DaySeal::verify(kLedora, 0, Clock::today().addDays(-30)))
                rep.fault(QStringLiteral("SIGILLO"), store::DaySeal::describe(d));
        } catch (const store::StoreError& e) {
            rep.fault(QStringLiteral("ERRORE"),
                      QStringLiteral("Ledora: ") + e.message().simplified());
        }
    }
    if (rep.problems.isEmpty()) {
        o << "Tutte le tabelle sono integre.\n";
        return ExitOk;
    }
    o.flush();
    Console::err() << "Da controllare:\n";
    for (const QString& p : std::as_const(rep.problems))
        Console::err() << "  " << p << '\n';
    return ExitFailed;
}
