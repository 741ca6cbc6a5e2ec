// bench-balances [--server CONNINFO] DIR: on the installation bench-gen built in DIR, computes
// the day's balances of cash desk 1 at the header's cash date through the closing core, and the
// same work (the work tables refilled, the three day statements, the rows placed, the totals)
// through the sqlite3 library directly, in the same run. With --server, DIR's archives are first
// loaded into schemas of their own on that PostgreSQL server, the suite computes on them, and
// the baseline reads them through libpq directly (the work tables stay SQLite files in both).
// Last line (the ratio is that of the median computations):
//   balances: median computation: suite X ms, baseline Y ms, ratio R
#include "../Stats.h"
#include "ClosingCore.h"
#include "DmChiusura.h"

#include "foundation/CashDesk.h"
#include "foundation/Installation.h"
#include "foundation/NemboLib.h"

#include "store/AliasRegistry.h"
#include "store/Aliases.h"
#include "store/Connection.h"
#include "store/Schema.h"
#include "store/ServerTables.h"
#include "store/Table.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <functional>
#include <libpq-fe.h>
#include <map>
#include <memory>
#include <numeric>
#include <sqlite3.h>
#include <string>

namespace {

// Each side computes this many times after one warm-up run each. The reported figures are the
// medians of these runs.
constexpr int kRuns = 100;

// One computation's results. entrate, uscite and saldo add up the columns; cl, ce, al and ae take
// the drawer statement's four values in order. main compares them with ContantiLire, ContantiEuro,
// AssegniLire and AssegniEuro.
struct Totals {
    double entrate = 0, uscite = 0, saldo = 0, cl = 0, ce = 0, al = 0, ae = 0, banche = 0,
           generale = 0;
};

// db may be null when the message already holds the error, as with libpq. The process exits with
// status 1.
[[noreturn]] void die(sqlite3* db, const std::string& what) {
    std::fprintf(stderr, "bench-balances: %s: %s\n", what.c_str(), db ? sqlite3_errmsg(db) : "");
    std::exit(1);
}

// The same work through the sqlite3 C library: one connection with every table file attached.
class Baseline {
public:
    Baseline(const QString& ledora, const QString& locale, const QString& scratch,
             double valoreEuro)
        : valoreEuro_(valoreEuro) {
        // the archives are only read, statement by statement; the work tables are written in
        // one transaction of a connection whose main database is a file, as the suite does
        open(&adb_, ":memory:");
        // The work tables are attached to the file connection and the archives to the in-memory
        // one, so the work-table transaction never covers an archive file.
        open(&ldb_, QDir(scratch).absoluteFilePath("baseline.db").toUtf8().constData());
        for (const char* t :
             {"Colonne", "Finanziario", "DsColonne", "Gruppi", "ContiCorrentiBancari"})
            attach(adb_, ledora, t);
        for (const char* t : {"ColonneTmp", "Banche"})
            attach(ldb_, locale, t);
    }
    ~Baseline() {
        sqlite3_close(adb_);
        sqlite3_close(ldb_);
    }

    // All work-table writes share one BEGIN IMMEDIATE transaction on ldb_. The archive reads on
    // adb_ run statement by statement outside it.
    Totals run(const QDate& data) {
        Totals t;
        const std::string day = data.toString(QStringLiteral("yyyy-MM-dd")).toStdString();
        exec(ldb_, "BEGIN IMMEDIATE");
        // the work tables
        exec(ldb_, "DELETE FROM ColonneTmp.ColonneTmp");
        sqlite3_stmt* grp = prepare(
            adb_, "SELECT Descrizione FROM Gruppi.Gruppi WHERE Flag = ?1 ORDER BY Flag LIMIT 1");
        // A group code missing from Gruppi gets an empty description, cached like any other. Flags
        // 1, 1 and 2 across the rows cost two queries.
        std::map<long long, std::string> gruppi; // one look-up per group code, as the suite does
        auto gruppo = [&](sqlite3_stmt* from, int col) {
            const long long flag = sqlite3_column_int64(from, col);
            auto it = gruppi.find(flag);
            if (it != gruppi.end())
                return it->second;
            sqlite3_bind_int64(grp, 1, flag);
            std::string d;
            if (sqlite3_step(grp) == SQLITE_ROW)
                d = reinterpret_cast<const char*>(sqlite3_column_text(grp, 0));
            sqlite3_reset(grp);
            gruppi.emplace(flag, d);
            return d;
        };
        {
            sqlite3_stmt* ds =
                prepare(adb_, "SELECT Visualizzazione, Colonna, Descrizione, Flag, Impegno FROM "
                              "DsColonne.DsColonne ORDER BY Visualizzazione, Colonna");
            sqlite3_stmt* ins =
                prepare(ldb_, "INSERT INTO ColonneTmp.ColonneTmp (Visualizzazione, Colonna, DsCol, "
                              "ColonnaEntrata, ColonnaUscita, SaldoColonna, Flag, Impegno, Gruppo) "
                              "VALUES (?1, ?2, ?3, 0, 0, 0, ?4, ?5, ?6)");
            // The first five archive values are bound as they come, keeping their SQLite types.
            // The group is looked up from Flag, column 3.
            while (sqlite3_step(ds) == SQLITE_ROW) {
                for (int i = 0; i < 5; ++i)
                    sqlite3_bind_value(ins, i + 1, sqlite3_column_value(ds, i));
                const std::string g = gruppo(ds, 3);
                sqlite3_bind_text(ins, 6, g.c_str(), int(g.size()), SQLITE_TRANSIENT);
                step(ins);
                sqlite3_reset(ins);
            }
            sqlite3_finalize(ds);
            sqlite3_finalize(ins);
        }
        exec(ldb_, "DELETE FROM Banche.Banche");
        {
            // ABI and CAB are joined into one ABICAB string. The substr in the insert keeps the
            // first 12 characters of the account number, and Ragioneria serves both as Rag and as
            // the group code.
            sqlite3_stmt* cc = prepare(
                adb_, "SELECT Descrizione, ABI || CAB, NumeroCC, Ragioneria FROM "
                      "ContiCorrentiBancari.ContiCorrentiBancari ORDER BY ABI, CAB, NumeroCC");
            sqlite3_stmt* ins = prepare(
                ldb_,
                "INSERT INTO Banche.Banche (Descrizione, ABICAB, NumeroCC, Saldo, Rag, Gruppo) "
                "VALUES (?1, ?2, substr(?3, 1, 12), 0, ?4, ?5)");
            while (sqlite3_step(cc) == SQLITE_ROW) {
                for (int i = 0; i < 4; ++i)
                    sqlite3_bind_value(ins, i + 1, sqlite3_column_value(cc, i));
                const std::string g = gruppo(cc, 3);
                sqlite3_bind_text(ins, 5, g.c_str(), int(g.size()), SQLITE_TRANSIENT);
                step(ins);
                sqlite3_reset(ins);
            }
            sqlite3_finalize(cc);
            sqlite3_finalize(ins);
        }
        sqlite3_finalize(grp);

        // the column sums
        {
            // The core's statement for cash desk 1 gives, per row, the entry sum, the exit sum and
            // the column code. Only the first work row with that code, the lowest rowid, is
            // updated.
            sqlite3_stmt* q = prepare(adb_, TdmChiusura::SqlColonne(1));
            bindDay(q, day);
            sqlite3_stmt* up = prepare(
                ldb_, "UPDATE ColonneTmp.ColonneTmp SET ColonnaEntrata = ?1, ColonnaUscita = ?2, "
                      "SaldoColonna = ?1 - ?2 WHERE rowid = (SELECT min(rowid) FROM "
                      "ColonneTmp.ColonneTmp WHERE Colonna = ?3)");
            while (sqlite3_step(q) == SQLITE_ROW) {
                const double in = sqlite3_column_double(q, 0), out = sqlite3_column_double(q, 1);
                sqlite3_bind_double(up, 1, in);
                sqlite3_bind_double(up, 2, out);
                sqlite3_bind_value(up, 3, sqlite3_column_value(q, 2));
                step(up);
                sqlite3_reset(up);
                // A column with no row in the work table updates nothing and stays out of the
                // totals. An entry of 400 and an exit of 0 on CASS add 400 to entrate and to
                // saldo.
                if (sqlite3_changes(ldb_) > 0) {
                    t.entrate += in;
                    t.uscite += out;
                    t.saldo += in - out;
                }
            }
            sqlite3_finalize(q);
            sqlite3_finalize(up);
        }
        // the drawer
        {
            sqlite3_stmt* q = prepare(adb_, TdmChiusura::SqlCassetto(1));
            bindDay(q, day);
            // Only the first row is read. If there is none, the four drawer values stay 0.
            if (sqlite3_step(q) == SQLITE_ROW) {
                t.cl = sqlite3_column_double(q, 0);
                t.ce = sqlite3_column_double(q, 1);
                t.al = sqlite3_column_double(q, 2);
                t.ae = sqlite3_column_double(q, 3);
            }
            sqlite3_finalize(q);
        }
        // the bank accounts
        {
            sqlite3_stmt* q = prepare(adb_, TdmChiusura::SqlFinanziario(1));
            bindDay(q, day);
            sqlite3_stmt* up = prepare(
                ldb_, "UPDATE Banche.Banche SET Saldo = ?1 WHERE rowid = (SELECT rowid FROM "
                      "Banche.Banche WHERE ABICAB = ?2 AND NumeroCC = ?3 ORDER BY Descrizione, "
                      "ABICAB, NumeroCC LIMIT 1)");
            // Each balance goes to one Banche row, the first in the ORDER BY with that ABICAB and
            // account. Balances of accounts with no row are not added to banche.
            while (sqlite3_step(q) == SQLITE_ROW) {
                const double ce = sqlite3_column_double(q, 0);
                sqlite3_bind_double(up, 1, ce);
                sqlite3_bind_value(up, 2, sqlite3_column_value(q, 1));
                sqlite3_bind_value(up, 3, sqlite3_column_value(q, 2));
                step(up);
                sqlite3_reset(up);
                if (sqlite3_changes(ldb_) > 0)
                    t.banche += ce;
            }
            sqlite3_finalize(q);
            sqlite3_finalize(up);
        }
        exec(ldb_, "COMMIT");
        // The two lire amounts are divided by the lire-per-Euro value and passed through RoundTo2.
        // The Euro cash, cheques and bank balances are then added. main compares the result with
        // the data module's TotaleGenerale.
        t.generale = RoundTo2((t.cl + t.al) / valoreEuro_) + t.ce + t.ae + t.banche;
        return t;
    }

private:
    static void open(sqlite3** db, const char* path) {
        if (sqlite3_open(path, db) != SQLITE_OK)
            die(*db, "open");
        // While another connection holds a file's lock, calls wait up to 10 s before failing.
        sqlite3_busy_timeout(*db, 10000);
        exec(*db, "PRAGMA journal_mode=DELETE");
    }
    // The table name is both the file name and the schema name.
    static void attach(sqlite3* db, const QString& dir, const char* table) {
        const std::string sql = "ATTACH DATABASE '" +
                                QDir(dir).absoluteFilePath(QString(table) + ".db").toStdString() +
                                "' AS " + table;
        exec(db, sql.c_str());
    }
    static void exec(sqlite3* db, const char* sql) {
        if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            die(db, sql);
    }
    // On failure, the message names the statement itself.
    static sqlite3_stmt* prepare(sqlite3* db, const QString& sql) {
        sqlite3_stmt* s = nullptr;
        const QByteArray u = sql.toUtf8();
        if (sqlite3_prepare_v2(db, u.constData(), int(u.size()), &s, nullptr) != SQLITE_OK)
            die(db, u.toStdString());
        return s;
    }
    // Unlike ServerBaseline::step, this does not reset the statement, so callers reset it
    // themselves.
    static void step(sqlite3_stmt* s) {
        const int rc = sqlite3_step(s);
        if (rc != SQLITE_DONE && rc != SQLITE_ROW)
            die(sqlite3_db_handle(s), "step");
    }
    // the day, and the drawer's pseudo account as the closing core binds it
    static void bindDay(sqlite3_stmt* s, const std::string& day) {
        // An index of 0 means the statement has no such parameter, so the drawer values below are
        // bound only where the statement names them.
        sqlite3_bind_text(s, sqlite3_bind_parameter_index(s, ":Data"), day.c_str(), int(day.size()),
                          SQLITE_TRANSIENT);
        const QByteArray abicab = CashDesk::kDrawerAbiCab.toUtf8();
        const QByteArray conto = CashDesk::kDrawerAccount.toUtf8();
        if (const int i = sqlite3_bind_parameter_index(s, ":Cassetto"))
            sqlite3_bind_text(s, i, abicab.constData(), int(abicab.size()), SQLITE_TRANSIENT);
        if (const int i = sqlite3_bind_parameter_index(s, ":ContoCassetto"))
            sqlite3_bind_text(s, i, conto.constData(), int(conto.size()), SQLITE_TRANSIENT);
    }
    sqlite3* adb_ = nullptr; // archives
    sqlite3* ldb_ = nullptr; // work tables
    // The lire-per-Euro value from the data module, used only in the grand total.
    double valoreEuro_;
};

// The same work with the archives on a server, read through libpq with the statements the
// closing core runs; the work tables as the baseline above keeps them.
class ServerBaseline {
public:
    // The archives are read through the server connection, whose search_path is the run's schema.
    // The work tables get their own file connection, separate from Baseline's, in the scratch
    // folder.
    ServerBaseline(const QString& conninfo, const QString& schema, const QString& locale,
                   const QString& scratch, double valoreEuro)
        : valoreEuro_(valoreEuro) {
        c_ = PQconnectdb(conninfo.toUtf8().constData());
        if (PQstatus(c_) != CONNECTION_OK)
            die(nullptr, PQerrorMessage(c_));
        run("SET search_path TO " + schema.toStdString(), {});
        if (sqlite3_open(QDir(scratch).absoluteFilePath("server-baseline.db").toUtf8().constData(),
                         &ldb_) != SQLITE_OK)
            die(ldb_, "open");
        exec("PRAGMA journal_mode=DELETE");
        for (const char* t : {"ColonneTmp", "Banche"})
            exec("ATTACH DATABASE '" +
                 QDir(locale).absoluteFilePath(QString(t) + ".db").toStdString() + "' AS " + t);
    }
    ~ServerBaseline() {
        PQfinish(c_);
        sqlite3_close(ldb_);
    }

    Totals run(const QDate& data) {
        Totals t;
        const std::string day = data.toString(QStringLiteral("yyyy-MM-dd")).toStdString();
        // The order matches numbered(): $1 is the day, $2 the drawer's ABICAB, $3 the drawer's
        // account.
        const std::vector<std::string> dayParams{day, CashDesk::kDrawerAbiCab.toStdString(),
                                                 CashDesk::kDrawerAccount.toStdString()};
        exec("BEGIN IMMEDIATE");
        exec("DELETE FROM ColonneTmp.ColonneTmp");
        std::map<long long, std::string> gruppi;
        auto gruppo = [&](long long flag) {
            auto it = gruppi.find(flag);
            if (it != gruppi.end())
                return it->second;
            PGresult* r =
                run("SELECT Descrizione FROM Gruppi WHERE Flag = $1 ORDER BY Flag LIMIT 1",
                    {std::to_string(flag)});
            const std::string d = PQntuples(r) > 0 ? PQgetvalue(r, 0, 0) : "";
            PQclear(r);
            gruppi.emplace(flag, d);
            return d;
        };
        {
            PGresult* ds = run("SELECT Visualizzazione, Colonna, Descrizione, Flag, Impegno FROM "
                               "DsColonne ORDER BY Visualizzazione, Colonna",
                               {});
            sqlite3_stmt* ins =
                prepare("INSERT INTO ColonneTmp.ColonneTmp (Visualizzazione, Colonna, DsCol, "
                        "ColonnaEntrata, ColonnaUscita, SaldoColonna, Flag, Impegno, Gruppo) "
                        "VALUES (?1, ?2, ?3, 0, 0, 0, ?4, ?5, ?6)");
            // Values arrive as text. Visualizzazione and Flag are parsed as integers, and Impegno,
            // a boolean that PostgreSQL writes as 't' or 'f', becomes 1 or 0.
            for (int r = 0; r < PQntuples(ds); ++r) {
                sqlite3_bind_int64(ins, 1, std::atoll(PQgetvalue(ds, r, 0)));
                bindText(ins, 2, ds, r, 1);
                bindText(ins, 3, ds, r, 2);
                const long long flag = std::atoll(PQgetvalue(ds, r, 3));
                sqlite3_bind_int64(ins, 4, flag);
                sqlite3_bind_int64(ins, 5, PQgetvalue(ds, r, 4)[0] == 't' ? 1 : 0);
                const std::string g = gruppo(flag);
                sqlite3_bind_text(ins, 6, g.c_str(), int(g.size()), SQLITE_TRANSIENT);
                step(ins);
            }
            PQclear(ds);
            sqlite3_finalize(ins);
        }
        exec("DELETE FROM Banche.Banche");
        {
            PGresult* cc = run("SELECT Descrizione, ABI || CAB, NumeroCC, Ragioneria FROM "
                               "ContiCorrentiBancari ORDER BY ABI, CAB, NumeroCC",
                               {});
            sqlite3_stmt* ins =
                prepare("INSERT INTO Banche.Banche (Descrizione, ABICAB, NumeroCC, Saldo, Rag, "
                        "Gruppo) VALUES (?1, ?2, substr(?3, 1, 12), 0, ?4, ?5)");
            for (int r = 0; r < PQntuples(cc); ++r) {
                for (int i = 0; i < 3; ++i)
                    bindText(ins, i + 1, cc, r, i);
                // Ragioneria is parsed once and used both as Rag and as the group code.
                const long long rag = std::atoll(PQgetvalue(cc, r, 3));
                sqlite3_bind_int64(ins, 4, rag);
                const std::string g = gruppo(rag);
                sqlite3_bind_text(ins, 5, g.c_str(), int(g.size()), SQLITE_TRANSIENT);
                step(ins);
            }
            PQclear(cc);
            sqlite3_finalize(ins);
        }
        {
            PGresult* q = run(numbered(TdmChiusura::SqlColonne(1)), dayParams);
            sqlite3_stmt* up =
                prepare("UPDATE ColonneTmp.ColonneTmp SET ColonnaEntrata = ?1, ColonnaUscita = ?2, "
                        "SaldoColonna = ?1 - ?2 WHERE rowid = (SELECT min(rowid) FROM "
                        "ColonneTmp.ColonneTmp WHERE Colonna = ?3)");
            for (int r = 0; r < PQntuples(q); ++r) {
                // atof of a NULL, which libpq gives as an empty string, yields 0.
                const double in = std::atof(PQgetvalue(q, r, 0)),
                             out = std::atof(PQgetvalue(q, r, 1));
                sqlite3_bind_double(up, 1, in);
                sqlite3_bind_double(up, 2, out);
                bindText(up, 3, q, r, 2);
                step(up);
                if (sqlite3_changes(ldb_) > 0) {
                    t.entrate += in;
                    t.uscite += out;
                    t.saldo += in - out;
                }
            }
            PQclear(q);
            sqlite3_finalize(up);
        }
        {
            PGresult* q = run(numbered(TdmChiusura::SqlCassetto(1)), dayParams);
            // Only the first row is read, as in Baseline; with no row, the drawer values stay 0.
            if (PQntuples(q) > 0) {
                t.cl = std::atof(PQgetvalue(q, 0, 0));
                t.ce = std::atof(PQgetvalue(q, 0, 1));
                t.al = std::atof(PQgetvalue(q, 0, 2));
                t.ae = std::atof(PQgetvalue(q, 0, 3));
            }
            PQclear(q);
        }
        {
            PGresult* q = run(numbered(TdmChiusura::SqlFinanziario(1)), dayParams);
            sqlite3_stmt* up =
                prepare("UPDATE Banche.Banche SET Saldo = ?1 WHERE rowid = (SELECT rowid FROM "
                        "Banche.Banche WHERE ABICAB = ?2 AND NumeroCC = ?3 ORDER BY Descrizione, "
                        "ABICAB, NumeroCC LIMIT 1)");
            for (int r = 0; r < PQntuples(q); ++r) {
                const double ce = std::atof(PQgetvalue(q, r, 0));
                sqlite3_bind_double(up, 1, ce);
                bindText(up, 2, q, r, 1);
                bindText(up, 3, q, r, 2);
                step(up);
                if (sqlite3_changes(ldb_) > 0)
                    t.banche += ce;
            }
            PQclear(q);
            sqlite3_finalize(up);
        }
        exec("COMMIT");
        t.generale = RoundTo2((t.cl + t.al) / valoreEuro_) + t.ce + t.ae + t.banche;
        return t;
    }

private:
    // The closing core's statement with its parameters numbered: :Data $1, :Cassetto $2,
    // :ContoCassetto $3.
    static std::string numbered(QString sql) {
        // The replacement is textual, so a name used more than once becomes the same number each
        // time.
        sql.replace(QLatin1String(":ContoCassetto"), QLatin1String("$3"));
        sql.replace(QLatin1String(":Cassetto"), QLatin1String("$2"));
        sql.replace(QLatin1String(":Data"), QLatin1String("$1"));
        return sql.toStdString();
    }
    // `params` are $1, $2...: those past the highest the statement names are left out
    PGresult* run(const std::string& sql, const std::vector<std::string>& params) {
        // Trace for a statement naming $1 and $3: i = 0 sizes values to 1, i = 1 finds no $2, and
        // i = 2 sizes it to 3. All three are then filled, $2 included. A statement naming none
        // gets no parameters.
        std::vector<const char*> values;
        for (size_t i = 0; i < params.size(); ++i)
            if (sql.find('$' + std::to_string(i + 1)) != std::string::npos)
                values.resize(i + 1, nullptr);
        for (size_t i = 0; i < values.size(); ++i)
            values[i] = params[i].c_str();
        PGresult* r = PQexecParams(c_, sql.c_str(), int(values.size()), nullptr, values.data(),
                                   nullptr, nullptr, 0);
        const ExecStatusType st = PQresultStatus(r);
        if (st != PGRES_TUPLES_OK && st != PGRES_COMMAND_OK)
            die(nullptr, sql + ": " + PQerrorMessage(c_));
        return r;
    }
    void exec(const std::string& sql) {
        if (sqlite3_exec(ldb_, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
            die(ldb_, sql);
    }
    sqlite3_stmt* prepare(const char* sql) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(ldb_, sql, -1, &s, nullptr) != SQLITE_OK)
            die(ldb_, sql);
        return s;
    }
    // Resetting after each step lets the next row rebind and run the statement again.
    void step(sqlite3_stmt* s) {
        const int rc = sqlite3_step(s);
        if (rc != SQLITE_DONE && rc != SQLITE_ROW)
            die(ldb_, "step");
        sqlite3_reset(s);
    }
    // A server NULL stays NULL instead of becoming empty text. The length comes from libpq, so the
    // text needs no terminator scan.
    static void bindText(sqlite3_stmt* s, int param, PGresult* r, int row, int col) {
        if (PQgetisnull(r, row, col))
            sqlite3_bind_null(s, param);
        else
            sqlite3_bind_text(s, param, PQgetvalue(r, row, col), PQgetlength(r, row, col),
                              SQLITE_TRANSIENT);
    }
    PGconn* c_ = nullptr;
    sqlite3* ldb_ = nullptr;
    double valoreEuro_;
};

// Half a cent either way counts as equal.
bool same(double a, double b) {
    return std::fabs(a - b) < 0.005;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QString server;
    // The server form is accepted only as exactly --server CONNINFO DIR; every other argument list
    // must be DIR alone.
    if (args.size() == 3 && args[0] == QLatin1String("--server")) {
        server = args[1];
        args = args.mid(2);
    }
    if (args.size() != 1) {
        std::fprintf(stderr, "uso: bench-balances [--server CONNINFO] DIR\n");
        return 2;
    }
    const QString root = QDir(args[0]).absolutePath();
    qputenv("VELMORA_CONFIG_DIR",
            QDir(root).absoluteFilePath(QStringLiteral("config")).toLocal8Bit());
    if (!store::AliasRegistry::exists(QStringLiteral("Ledora"))) {
        std::fprintf(stderr, "bench-balances: no installation in %s (run bench-gen first)\n",
                     argv[1]);
        return 1;
    }
    // the baseline's own main database lies where the suite keeps its session files
    QTemporaryDir scratch(QDir(store::AliasRegistry::configDir())
                              .absoluteFilePath(QStringLiteral("baseline-XXXXXX")));
    // on a server: the year's archives loaded into schemas of this run, which go with it
    const QString prefix = QStringLiteral("bench%1").arg(QCoreApplication::applicationPid());
    std::unique_ptr<ServerBaseline> serverBase;
    if (!server.isEmpty()) {
        // This is read before the config folder changes, while the registry still names DIR's
        // archive folder. The load below copies every Ledora table from it.
        const QString ledora = store::AliasRegistry::directory(store::kLedora);
        // The server installation registers its aliases in the scratch folder's config, which is
        // deleted with it, so DIR/config is left as it was.
        qputenv("VELMORA_CONFIG_DIR",
                QDir(scratch.path()).absoluteFilePath("config").toLocal8Bit());
        Installation::Options o;
        o.server = server;
        o.schemaPrefix = prefix;
        // The installation may replace schemas of the same names left on the server.
        o.replace = true;
        Installation::create(QDir(scratch.path()).absoluteFilePath(QStringLiteral("server")), o);
        const qint64 rows = store::ServerTables::load(store::kLedora, ledora,
                                                      store::Schema::tablesOf(store::kLedora));
        std::printf("%lld rows loaded into the server\n", rows);
    }

    // These are built after the config folder is chosen, so on a server they use the aliases just
    // created.
    TdmChiusura dm;
    store::Table header(QStringLiteral("Ledora"), QStringLiteral("IntestazioneAgenzia"));
    const QDate day = CashDeskWorkingDate(header, 1);
    ClosingCore core(dm);
    std::unique_ptr<Baseline> folderBase;
    if (server.isEmpty())
        folderBase = std::make_unique<Baseline>(store::AliasRegistry::directory(store::kLedora),
                                                dm.LocaleDir(), scratch.path(), dm.ValoreEuro);
    else
        serverBase = std::make_unique<ServerBaseline>(
            server, Installation::serverSchema(store::kLedora, prefix), dm.LocaleDir(),
            scratch.path(), dm.ValoreEuro);
    const auto baseRun = [&](const QDate& d) {
        return folderBase ? folderBase->run(d) : serverBase->run(d);
    };

    // one of each first, so both start with warm files
    core.CalcoloSaldi(1, day);
    // b0 is kept so that the first baseline run can be checked against the last one.
    const Totals b0 = baseRun(day);

    QElapsedTimer timer;
    QVector<qint64> suiteNs, baseNs;
    Totals b;
    // The two sides alternate within each iteration, so a slowdown of the machine falls on both.
    // The timer restarts for each measurement.
    for (int i = 0; i < kRuns; ++i) {
        timer.start();
        core.CalcoloSaldi(1, day);
        suiteNs << timer.nsecsElapsed();
        timer.start();
        b = baseRun(day);
        baseNs << timer.nsecsElapsed();
    }

    // The data module holds what the last suite run computed, compared field by field with the
    // last baseline run.
    const bool agree = same(dm.TotaleEntrate, b.entrate) && same(dm.TotaleUscite, b.uscite) &&
                       same(dm.TotaleSaldo, b.saldo) && same(dm.ContantiLire, b.cl) &&
                       same(dm.ContantiEuro, b.ce) && same(dm.AssegniLire, b.al) &&
                       same(dm.AssegniEuro, b.ae) && same(dm.TotaleBanche, b.banche) &&
                       same(dm.TotaleGenerale, b.generale) && same(b0.generale, b.generale);
    const ClosingFigures& f = core.Figures();
    std::printf(
        "cash desk 1, %s: entries %s, exits %s, balance %s, drawer %s Euro + %s Lire, banks %s, "
        "grand total %s\n",
        f.DataChiusura.toUtf8().constData(), f.TotaleEntrate.toUtf8().constData(),
        f.TotaleUscite.toUtf8().constData(), f.TotaleSaldo.toUtf8().constData(),
        f.TotaleCassaEuro.toUtf8().constData(), f.TotaleCassaLire.toUtf8().constData(),
        f.TotaleBanche.toUtf8().constData(), f.TotaleGenerale.toUtf8().constData());
    std::printf("%d computations each; suite and baseline totals %s\n", kRuns,
                agree ? "agree" : "DIFFER");
    // the ratio of the median computations: a stall of the disk during a few computations of
    // either side is not what is compared
    const auto total = [](const QVector<qint64>& ns) {
        return std::accumulate(ns.begin(), ns.end(), qint64(0)) / 1e9;
    };
    const double suite = benchstats::median(suiteNs), baseline = benchstats::median(baseNs);
    // The baseline's server connection is closed before the run's schemas are dropped.
    if (!server.isEmpty()) {
        serverBase.reset();
        store::ServerTables::drop(store::kLedora);
        store::ServerTables::drop(store::kLedoraStorico);
    }
    std::printf("totals: suite %.3f s, baseline %.3f s\n", total(suiteNs), total(baseNs));
    std::printf("balances: median computation: suite %.2f ms, baseline %.2f ms, ratio %.2f%s\n",
                suite / 1e6, baseline / 1e6, suite / baseline,
                server.isEmpty() ? "" : " (PostgreSQL, baseline through libpq)");
    // Differing totals give exit status 1, even though the timings have been printed.
    return agree ? 0 : 1;
}
