// Posting benchmark: 2,000 registrations (5 column rows of which 1 non-zero, a drawer row,
// 3 bank lines, 4 cheques) posted through PostRegistration on a fresh installation, and the
// same archive rows written with the same transactions through the sqlite3 library directly.
// With --server CONNINFO the archives are schemas on that PostgreSQL server, and the baseline
// writes them through libpq directly (the workstation's work tables stay SQLite files in both).
#include "DmGiroContoFinanziario.h"

#include "foundation/Installation.h"
#include "foundation/MessageService.h"
#include "foundation/SampleData.h"
#include "store/AliasRegistry.h"
#include "store/Aliases.h"
#include "store/Connection.h"
#include "store/Query.h"
#include "store/Schema.h"
#include "store/ServerTables.h"
#include "store/Table.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

int kRegistrations = 2000;
const char* const kColumns[] = {"AGEN", "CASS", "SOSP", "POLI", "VARI"};

// The work tables of one registration, as the dialogs leave them.
void fillRegistration(TDmGiroContoFinanziario& dm, int i) {
    store::Transaction tx(store::kLedoraLocale, TDmGiroContoFinanziario::WorkTableNames());
    store::Table& m = *dm.TbMovimentiTmp;
    m.edit();
    m["CausaleMastrino"].setAsString(QStringLiteral("GIRO"));
    m["DescrizioneOperazione"].setAsString(QStringLiteral("GIROCONTO %1").arg(i));
    m.post();
    store::Table& c = *dm.TbColonneTmp;
    c.first();
    c.next(); // CASS
    c.edit();
    c["ColonnaEntrata"].setAsFloat(400);
    c.post();
    store::Table& d = *dm.TbCassettoTmp;
    d.open();
    d.append();
    d["Cassa"].setAsInteger(1);
    d["ContanteEuro"].setAsFloat(100);
    d["AssegnoEuro"].setAsFloat(400);
    d.post();
    d.close();
    store::Table& f = *dm.TbFinanziarioTmp;
    f.open();
    for (int k = 0; k < 3; ++k) {
        f.append();
        f["ABICAB"].setAsString(QStringLiteral("306901600"));
        f["NumeroCC"].setAsString(QStringLiteral("00000001234%1").arg(k));
        f["Ragioneria"].setAsInteger(1);
        f["ContanteEuro"].setAsFloat(-100.0 / 3);
        f.post();
        f.cancel(); // the line appended after each saved one
    }
    f.close();
    store::Table& a = *dm.TbAssegniTmp;
    a.open();
    for (int k = 0; k < 4; ++k) {
        a.append();
        a["ABI"].setAsString(QStringLiteral("3069"));
        a["CAB"].setAsString(QStringLiteral("01600"));
        a["NumeroAssegno"].setAsString(QStringLiteral("%1%2").arg(i).arg(k));
        a["TipoPagamento"].setAsString(QStringLiteral("B"));
        a["DataAssegno"].setAsDate(QDate(2001, 12, 1));
        a["Banca"].setAsString(QStringLiteral("INTESA SANPAOLO"));
        a["ImportoEuro"].setAsFloat(100);
        a["ImportoLire"].setAsFloat(193627);
        a.post();
    }
    a.close();
    tx.commit();
}

// The server of --server, and the prefix of this run's schemas there.
QString gServer;
QString gPrefix;

Installation::Options installation(const QString& prefix) {
    Installation::Options o;
    o.workingDate = QDate(2001, 12, 11);
    if (!gServer.isEmpty()) {
        o.server = gServer;
        o.schemaPrefix = gPrefix + prefix;
        o.replace = true;
    }
    return o;
}

double suite(const QString& root) {
    Installation::create(root, installation(QStringLiteral("suite")));
    SampleData::Rows reference;
    for (int k = 0; k < 5; ++k)
        reference.append({"DsColonne",
                          {{"Colonna", kColumns[k]},
                           {"Descrizione", kColumns[k]},
                           {"Visualizzazione", k + 1},
                           {"Flag", 1}}});
    reference.append({"CausaliMastrino", {{"Causale", "GIRO"}, {"Descrizione", "GIRO"}}});
    reference.append(
        {"Abi",
         {{"ABI", "3069"}, {"CAB", "01600"}, {"Banca", "INTESA SANPAOLO"}, {"Filiale", "MILANO"}}});
    SampleData::writeToAlias(store::kLedora, reference);

    TDmGiroContoFinanziario dm;
    dm.ReadHeader();
    dm.OpenWorkTables();
    dm.NewRegistration();
    qint64 ns = 0;
    QElapsedTimer t;
    for (int i = 0; i < kRegistrations; ++i) {
        fillRegistration(dm, i);
        t.start();
        dm.PostRegistration(400);
        ns += t.nsecsElapsed();
    }
    store::Table h(store::kLedora, QStringLiteral("IntestazioneAgenzia"));
    h.open();
    if (h["NumRegCassa1"].asInteger() != kRegistrations) {
        std::fprintf(stderr, "counter %d, expected %d\n", h["NumRegCassa1"].asInteger(),
                     kRegistrations);
        std::exit(1);
    }
    h.close();
    return ns / 1e9;
}

void check(int rc, sqlite3* db) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
        std::exit(1);
    }
}

// The archive transaction of one registration (its number given back), written directly.
class ArchiveWriter {
public:
    virtual ~ArchiveWriter() = default;
    virtual int post(int i) = 0;
};

// Through the sqlite3 library, on table files as the store keeps them.
class SqliteArchive : public ArchiveWriter {
public:
    explicit SqliteArchive(const QString& dir) {
        QDir().mkpath(dir);
        for (const char* n :
             {"Movimenti", "Colonne", "Finanziario", "Assegni", "IntestazioneAgenzia"})
            store::TableFiles::create(dir, store::Schema::table(QLatin1String(n)));
        store::Connection::closeAll();
        check(sqlite3_open(QDir(dir).filePath(QStringLiteral("main.sqlite")).toUtf8().constData(),
                           &db),
              db);
        sqlite3_busy_timeout(db, 10000);
        sqlite3_exec(db, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr);
        for (const char* n :
             {"Movimenti", "Colonne", "Finanziario", "Assegni", "IntestazioneAgenzia"}) {
            const QByteArray sql =
                QStringLiteral("ATTACH DATABASE '%1' AS %2")
                    .arg(QDir(dir).filePath(QLatin1String(n) + QStringLiteral(".db")),
                         QLatin1String(n))
                    .toUtf8();
            check(sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr), db);
        }
        check(sqlite3_exec(db,
                           "INSERT INTO IntestazioneAgenzia.IntestazioneAgenzia (NumRegCassa1, "
                           "CassaOperativa) VALUES (0, 1)",
                           nullptr, nullptr, nullptr),
              db);
        counter = prep("SELECT NumRegCassa1 FROM IntestazioneAgenzia.IntestazioneAgenzia");
        advance = prep(
            "UPDATE IntestazioneAgenzia.IntestazioneAgenzia SET NumRegCassa1 = NumRegCassa1 + 1");
        mov = prep("INSERT INTO Movimenti.Movimenti (Cassa, NumeroRegistrazione, "
                   "DataRegistrazione, Agente, Zona, CausaleMastrino, CausaleC, TotaleOperazione, "
                   "ImpR, AliR, DataOperazione, OraOperazione, DescrizioneOperazione, Storno, "
                   "Stornato) VALUES (1, ?1, '2001-12-11', NULL, NULL, 'GIRO', NULL, 400, NULL, "
                   "NULL, '2001-12-12', '10:30:00', ?2, 0, 0)");
        col = prep("INSERT INTO Colonne.Colonne (Cassa, NumeroRegistrazione, DataRegistrazione, "
                   "Colonna, Riga, Polizza, Quietanza, DescrizioneOperazione, ColonnaEntrata, "
                   "ColonnaUscita, Spef, CausaleMastrino) VALUES (1, ?1, '2001-12-11', 'CASS', 1, "
                   "'00000000', '0000000000', ?2, 400, 0, NULL, 'GIRO')");
        fin = prep("INSERT INTO Finanziario.Finanziario (Riga, Cassa, NumeroRegistrazione, "
                   "DataRegistrazione, ABICAB, NumeroCC, Ragioneria, DataValuta, DataEC, "
                   "CausaleMastrino, ContanteLire, ContanteEuro, AssegnoLire, AssegnoEuro) VALUES "
                   "(?2, 1, ?1, '2001-12-11', ?3, ?4, 1, '2001-12-12', '2001-12-12', 'GIRO', 0, "
                   "?5, 0, ?6)");
        chq = prep("INSERT INTO Assegni.Assegni (Cassa, NumeroRegistrazione, DataRegistrazione, "
                   "ABI, CAB, NumeroAssegno, FlagDistinta, TipoPagamento, DataAssegno, Banca, "
                   "Filiale, ImportoLire, ImportoEuro, Riga) VALUES (1, ?1, '2001-12-11', '3069', "
                   "'01600', ?2, '0', 'B', '2001-12-01', 'INTESA SANPAOLO', 'MILANO', 193627, "
                   "100, ?3)");
    }
    ~SqliteArchive() override {
        for (sqlite3_stmt* st : {counter, advance, mov, col, fin, chq})
            sqlite3_finalize(st);
        sqlite3_close(db);
    }
    int post(int i) override {
        check(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), db);
        check(sqlite3_step(counter), db);
        const int n = sqlite3_column_int(counter, 0) + 1;
        sqlite3_reset(counter);
        const QByteArray desc = QStringLiteral("GIROCONTO %1").arg(i).toUtf8();
        sqlite3_bind_int(mov, 1, n);
        sqlite3_bind_text(mov, 2, desc.constData(), -1, SQLITE_TRANSIENT);
        run(mov);
        sqlite3_bind_int(col, 1, n);
        sqlite3_bind_text(col, 2, desc.constData(), -1, SQLITE_TRANSIENT);
        run(col);
        for (int k = 0; k < 4; ++k) {
            const QByteArray abicab = k == 0 ? "000000001" : "306901600";
            const QByteArray cc = k == 0 ? "00000000000000000000"
                                         : QStringLiteral("00000001234%1").arg(k - 1).toUtf8();
            sqlite3_bind_int(fin, 1, n);
            sqlite3_bind_int(fin, 2, k + 1);
            sqlite3_bind_text(fin, 3, abicab.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(fin, 4, cc.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_double(fin, 5, k == 0 ? 100 : -100.0 / 3);
            sqlite3_bind_double(fin, 6, k == 0 ? 400 : 0);
            run(fin);
        }
        for (int k = 0; k < 4; ++k) {
            const QByteArray num = QStringLiteral("%1%2").arg(i).arg(k).toUtf8();
            sqlite3_bind_int(chq, 1, n);
            sqlite3_bind_text(chq, 2, num.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int(chq, 3, k + 1);
            run(chq);
        }
        run(advance);
        check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
        return n;
    }

private:
    sqlite3_stmt* prep(const char* sql) {
        sqlite3_stmt* st = nullptr;
        check(sqlite3_prepare_v2(db, sql, -1, &st, nullptr), db);
        return st;
    }
    void run(sqlite3_stmt* st) {
        check(sqlite3_step(st), db);
        sqlite3_reset(st);
    }
    sqlite3* db = nullptr;
    sqlite3_stmt *counter, *advance, *mov, *col, *fin, *chq;
};

// Through libpq, on the tables of an installation's schema on the server, with the locks the
// store takes for a registration.
class ServerArchive : public ArchiveWriter {
public:
    explicit ServerArchive(const QString& root) {
        Installation::create(root, installation(QStringLiteral("raw")));
        store::Connection::closeAll();
        c = PQconnectdb(gServer.toUtf8().constData());
        if (PQstatus(c) != CONNECTION_OK)
            fail("connect");
        const QByteArray schema =
            Installation::serverSchema(store::kLedora, gPrefix + "raw").toUtf8();
        exec(("SET search_path TO " + schema).constData());
    }
    ~ServerArchive() override { PQfinish(c); }
    int post(int i) override {
        exec("BEGIN");
        exec("SELECT set_config('lock_timeout', '10000ms', true)");
        for (const char* t :
             {"assegni", "colonne", "finanziario", "intestazioneagenzia", "movimenti"})
            exec(QByteArray("LOCK TABLE ") + t + " IN SHARE ROW EXCLUSIVE MODE");
        const int n =
            QByteArray(value(run("SELECT numregcassa1 FROM intestazioneagenzia", {}))).toInt() + 1;
        const QByteArray num = QByteArray::number(n);
        const QByteArray desc = QStringLiteral("GIROCONTO %1").arg(i).toUtf8();
        run("INSERT INTO movimenti (cassa, numeroregistrazione, dataregistrazione, agente, zona, "
            "causalemastrino, causalec, totaleoperazione, impr, alir, dataoperazione, "
            "oraoperazione, descrizioneoperazione, storno, stornato) VALUES (1, $1, '2001-12-11', "
            "NULL, NULL, 'GIRO', NULL, 400, NULL, NULL, '2001-12-12', '10:30:00', $2, false, "
            "false)",
            {num, desc});
        run("INSERT INTO colonne (cassa, numeroregistrazione, dataregistrazione, colonna, riga, "
            "polizza, quietanza, descrizioneoperazione, colonnaentrata, colonnauscita, spef, "
            "causalemastrino) VALUES (1, $1, '2001-12-11', 'CASS', 1, '00000000', '0000000000', "
            "$2, 400, 0, NULL, 'GIRO')",
            {num, desc});
        for (int k = 0; k < 4; ++k)
            run("INSERT INTO finanziario (riga, cassa, numeroregistrazione, dataregistrazione, "
                "abicab, numerocc, ragioneria, datavaluta, dataec, causalemastrino, contantelire, "
                "contanteeuro, assegnolire, assegnoeuro) VALUES ($2, 1, $1, '2001-12-11', $3, $4, "
                "1, '2001-12-12', '2001-12-12', 'GIRO', 0, $5, 0, $6)",
                {num, QByteArray::number(k + 1), k == 0 ? "000000001" : "306901600",
                 k == 0 ? "00000000000000000000"
                        : QStringLiteral("00000001234%1").arg(k - 1).toUtf8(),
                 QByteArray::number(k == 0 ? 100 : -100.0 / 3, 'g', 17),
                 QByteArray::number(k == 0 ? 400 : 0)});
        for (int k = 0; k < 4; ++k)
            run("INSERT INTO assegni (cassa, numeroregistrazione, dataregistrazione, abi, cab, "
                "numeroassegno, flagdistinta, tipopagamento, dataassegno, banca, filiale, "
                "importolire, importoeuro, riga) VALUES (1, $1, '2001-12-11', '3069', '01600', $2, "
                "'0', 'B', '2001-12-01', 'INTESA SANPAOLO', 'MILANO', 193627, 100, $3)",
                {num, QStringLiteral("%1%2").arg(i).arg(k).toUtf8(), QByteArray::number(k + 1)});
        exec("UPDATE intestazioneagenzia SET numregcassa1 = numregcassa1 + 1");
        exec("COMMIT");
        return n;
    }

private:
    [[noreturn]] void fail(const char* what) {
        std::fprintf(stderr, "libpq %s: %s\n", what, PQerrorMessage(c));
        std::exit(1);
    }
    void exec(const QByteArray& sql) {
        PGresult* r = PQexec(c, sql.constData());
        const ExecStatusType st = PQresultStatus(r);
        PQclear(r);
        if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK)
            fail(sql.constData());
    }
    QByteArray last_;
    const char* value(PGresult* r) {
        last_ = QByteArray(PQgetvalue(r, 0, 0));
        PQclear(r);
        return last_.constData();
    }
    PGresult* run(const char* sql, const QVector<QByteArray>& params) {
        QVector<const char*> values;
        for (const QByteArray& p : params)
            values << p.constData();
        PGresult* r =
            PQexecParams(c, sql, int(values.size()), nullptr, values.data(), nullptr, nullptr, 0);
        const ExecStatusType st = PQresultStatus(r);
        if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK)
            fail(sql);
        if (st == PGRES_COMMAND_OK) {
            PQclear(r);
            return nullptr;
        }
        return r;
    }
    PGconn* c = nullptr;
};

// The same rows, one transaction per registration, through the C library; then, as
// PostRegistration does, the workstation's work tables emptied and refilled with the next
// registration in one transaction of their own. `archiveOnly` receives the time of the
// archive transactions alone.
double baseline(const QString& root, double* archiveOnly) {
    std::unique_ptr<ArchiveWriter> archive;
    if (gServer.isEmpty())
        archive = std::make_unique<SqliteArchive>(QDir(root).filePath(QStringLiteral("ledora")));
    else
        archive = std::make_unique<ServerArchive>(QDir(root).filePath(QStringLiteral("server")));

    // the workstation's work tables
    const QString ldir = QDir(root).filePath(QStringLiteral("local"));
    QDir().mkpath(ldir);
    const QStringList work = TDmGiroContoFinanziario::WorkTableNames();
    for (const QString& n : work)
        store::TableFiles::create(ldir, store::Schema::table(n));
    store::Connection::closeAll();
    sqlite3* ldb = nullptr;
    check(
        sqlite3_open(QDir(ldir).filePath(QStringLiteral("main.sqlite")).toUtf8().constData(), &ldb),
        ldb);
    sqlite3_exec(ldb, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr);
    for (const QString& n : work) {
        const QByteArray sql = QStringLiteral("ATTACH DATABASE '%1' AS %2")
                                   .arg(QDir(ldir).filePath(n + QStringLiteral(".db")), n)
                                   .toUtf8();
        check(sqlite3_exec(ldb, sql.constData(), nullptr, nullptr, nullptr), ldb);
    }
    auto lexec = [&](const char* sql) {
        check(sqlite3_exec(ldb, sql, nullptr, nullptr, nullptr), ldb);
    };
    auto refill = [&](int next) {
        lexec("BEGIN IMMEDIATE");
        for (const QString& n : work)
            lexec(QStringLiteral("DELETE FROM %1.%1").arg(n).toUtf8().constData());
        lexec(QStringLiteral("INSERT INTO MovimentiTmp.MovimentiTmp (Cassa, NumeroRegistrazione, "
                             "DataRegistrazione) "
                             "VALUES (1, %1, '2001-12-11')")
                  .arg(next)
                  .toUtf8()
                  .constData());
        for (int k = 0; k < 5; ++k)
            lexec(QStringLiteral(
                      "INSERT INTO ColonneTmp.ColonneTmp (Visualizzazione, Cassa, "
                      "NumeroRegistrazione, "
                      "DataRegistrazione, Colonna, Polizza, Quietanza, DsCol, ColonnaEntrata, "
                      "ColonnaUscita, SaldoColonna) VALUES (%1, 1, %2, '2001-12-11', '%3', "
                      "'00000000', "
                      "'0000000000', '%3', 0, 0, 0)")
                      .arg(k + 1)
                      .arg(next)
                      .arg(QLatin1String(kColumns[k]))
                      .toUtf8()
                      .constData());
        lexec("COMMIT");
    };
    // what the dialogs leave in the work tables (not timed, as in the suite)
    auto fill = [&] {
        lexec("BEGIN IMMEDIATE");
        lexec("UPDATE MovimentiTmp.MovimentiTmp SET CausaleMastrino = 'GIRO', "
              "DescrizioneOperazione = 'GIRO'");
        lexec("UPDATE ColonneTmp.ColonneTmp SET ColonnaEntrata = 400 WHERE Colonna = 'CASS'");
        lexec("INSERT INTO CassettoTmp.CassettoTmp (Riga, Cassa, ContanteEuro, AssegnoEuro) VALUES "
              "(1, 1, 100, 400)");
        for (int k = 0; k < 3; ++k)
            lexec(QStringLiteral("INSERT INTO FinanziarioTmp.FinanziarioTmp (Riga, ABICAB, "
                                 "NumeroCC, ContanteEuro) "
                                 "VALUES (%1, '306901600', '00000001234%1', -33.33)")
                      .arg(k + 1)
                      .toUtf8()
                      .constData());
        for (int k = 0; k < 4; ++k)
            lexec(QStringLiteral("INSERT INTO AssegniTmp.AssegniTmp (Riga, ABI, CAB, "
                                 "NumeroAssegno, ImportoEuro) "
                                 "VALUES (%1, '3069', '01600', '%1', 100)")
                      .arg(k + 1)
                      .toUtf8()
                      .constData());
        lexec("COMMIT");
    };
    refill(1);

    qint64 archiveNs = 0, totalNs = 0;
    QElapsedTimer t;
    for (int i = 0; i < kRegistrations; ++i) {
        fill();
        t.start();
        const int n = archive->post(i);
        archiveNs += t.nsecsElapsed();
        refill(n + 1);
        totalNs += t.nsecsElapsed();
    }
    const double s = totalNs / 1e9;
    *archiveOnly = archiveNs / 1e9;
    sqlite3_close(ldb);
    return s;
}

} // namespace

int main(int argc, char** argv) {
    // runs without a display: the windows' code is measured, nothing is shown
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--server") && i + 1 < args.size())
            gServer = args[++i];
        else
            kRegistrations = args[i].toInt(); // a shorter run
    }
    gPrefix = QStringLiteral("bench%1").arg(QCoreApplication::applicationPid());
    QTemporaryDir root;
    qputenv("VELMORA_CONFIG_DIR",
            QDir(root.path()).filePath(QStringLiteral("config")).toLocal8Bit());
    ScopedMessageRecorder quiet;
    double archiveOnly = 0;
    const double base =
        baseline(QDir(root.path()).filePath(QStringLiteral("baseline")), &archiveOnly);
    const double mine = suite(QDir(root.path()).filePath(QStringLiteral("suite")));
    std::printf(
        "post: %d registrations; baseline of the archive transactions alone %.3f s (ratio %.2f)\n",
        kRegistrations, archiveOnly, mine / archiveOnly);
    std::printf("post: suite %.3f s, baseline %.3f s, ratio %.2f%s\n", mine, base, mine / base,
                gServer.isEmpty() ? "" : " (PostgreSQL, baseline through libpq)");
    if (!gServer.isEmpty()) {
        // the run's schemas go with it
        for (const char* prefix : {"suite", "raw"}) {
            Installation::Options o = installation(QLatin1String(prefix));
            for (const QString& alias : {store::kLedora, store::kLedoraStorico})
                store::AliasRegistry::add(alias, QStringLiteral("POSTGRESQL"),
                                          {QStringLiteral("CONNINFO=") + gServer,
                                           QStringLiteral("SCHEMA=") +
                                               Installation::serverSchema(alias, o.schemaPrefix)});
            store::ServerTables::drop(store::kLedora);
            store::ServerTables::drop(store::kLedoraStorico);
        }
    }
    return 0;
}
