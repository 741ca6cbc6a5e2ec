// Posting benchmark: 2,000 registrations (5 column rows of which 1 non-zero, a drawer row,
// 3 bank lines, 4 cheques) posted through PostRegistration on a fresh installation, and the
// same archive rows written with the same transactions through the sqlite3 library directly.
#include "DmGiroContoFinanziario.h"

#include "foundation/Installation.h"
#include "foundation/MessageService.h"
#include "foundation/SampleData.h"
#include "store/Aliases.h"
#include "store/Connection.h"
#include "store/Query.h"
#include "store/Schema.h"
#include "store/Table.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>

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

double suite(const QString& root) {
    Installation::Options o;
    o.workingDate = QDate(2001, 12, 11);
    Installation::create(root, o);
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
    SampleData::write(Installation::ledoraDir(root), reference);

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

// The same rows, one transaction per registration, through the C library; then, as
// PostRegistration does, the workstation's work tables emptied and refilled with the next
// registration in one transaction of their own. `archiveOnly` receives the time of the
// archive transactions alone.
double baseline(const QString& root, double* archiveOnly) {
    const QString dir = QDir(root).filePath(QStringLiteral("ledora"));
    QDir().mkpath(dir);
    for (const char* n : {"Movimenti", "Colonne", "Finanziario", "Assegni", "IntestazioneAgenzia"})
        store::TableFiles::create(dir, store::Schema::table(QLatin1String(n)));
    store::Connection::closeAll();

    sqlite3* db = nullptr;
    check(sqlite3_open(QDir(dir).filePath(QStringLiteral("main.sqlite")).toUtf8().constData(), &db),
          db);
    sqlite3_busy_timeout(db, 10000);
    sqlite3_exec(db, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr);
    for (const char* n :
         {"Movimenti", "Colonne", "Finanziario", "Assegni", "IntestazioneAgenzia"}) {
        const QByteArray sql =
            QStringLiteral("ATTACH DATABASE '%1' AS %2")
                .arg(QDir(dir).filePath(QLatin1String(n) + QStringLiteral(".db")), QLatin1String(n))
                .toUtf8();
        check(sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr), db);
    }
    check(sqlite3_exec(
              db,
              "INSERT INTO IntestazioneAgenzia.IntestazioneAgenzia (NumRegCassa1, CassaOperativa) "
              "VALUES (0, 1)",
              nullptr, nullptr, nullptr),
          db);
    auto prep = [&](const char* sql) {
        sqlite3_stmt* s = nullptr;
        check(sqlite3_prepare_v2(db, sql, -1, &s, nullptr), db);
        return s;
    };
    sqlite3_stmt* counter =
        prep("SELECT NumRegCassa1 FROM IntestazioneAgenzia.IntestazioneAgenzia");
    sqlite3_stmt* advance =
        prep("UPDATE IntestazioneAgenzia.IntestazioneAgenzia SET NumRegCassa1 = NumRegCassa1 + 1");
    sqlite3_stmt* mov = prep(
        "INSERT INTO Movimenti.Movimenti (Cassa, NumeroRegistrazione, DataRegistrazione, Agente, "
        "Zona, "
        "CausaleMastrino, CausaleC, TotaleOperazione, ImpR, AliR, DataOperazione, OraOperazione, "
        "DescrizioneOperazione, Storno, Stornato) VALUES (1, ?1, '2001-12-11', NULL, NULL, 'GIRO', "
        "NULL, 400, "
        "NULL, NULL, '2001-12-12', '10:30:00', ?2, 0, 0)");
    sqlite3_stmt* col =
        prep("INSERT INTO Colonne.Colonne (Cassa, NumeroRegistrazione, DataRegistrazione, Colonna, "
             "Riga, Polizza, "
             "Quietanza, DescrizioneOperazione, ColonnaEntrata, ColonnaUscita, Spef, "
             "CausaleMastrino) VALUES (1, ?1, "
             "'2001-12-11', 'CASS', 1, '00000000', '0000000000', ?2, 400, 0, NULL, 'GIRO')");
    sqlite3_stmt* fin = prep("INSERT INTO Finanziario.Finanziario (Riga, Cassa, "
                             "NumeroRegistrazione, DataRegistrazione, ABICAB, "
                             "NumeroCC, Ragioneria, DataValuta, DataEC, CausaleMastrino, "
                             "ContanteLire, ContanteEuro, AssegnoLire, "
                             "AssegnoEuro) VALUES (?2, 1, ?1, '2001-12-11', ?3, ?4, 1, "
                             "'2001-12-12', '2001-12-12', 'GIRO', 0, ?5, 0, ?6)");
    sqlite3_stmt* chq = prep("INSERT INTO Assegni.Assegni (Cassa, NumeroRegistrazione, "
                             "DataRegistrazione, ABI, CAB, NumeroAssegno, "
                             "FlagDistinta, TipoPagamento, DataAssegno, Banca, Filiale, "
                             "ImportoLire, ImportoEuro, Riga) VALUES (1, ?1, "
                             "'2001-12-11', '3069', '01600', ?2, '0', 'B', '2001-12-01', 'INTESA "
                             "SANPAOLO', 'MILANO', 193627, 100, ?3)");
    auto run = [&](sqlite3_stmt* s) {
        check(sqlite3_step(s), db);
        sqlite3_reset(s);
    };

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
        archiveNs += t.nsecsElapsed();
        refill(n + 1);
        totalNs += t.nsecsElapsed();
    }
    const double s = totalNs / 1e9;
    *archiveOnly = archiveNs / 1e9;
    sqlite3_close(ldb);
    for (sqlite3_stmt* st : {counter, advance, mov, col, fin, chq})
        sqlite3_finalize(st);
    sqlite3_close(db);
    return s;
}

} // namespace

int main(int argc, char** argv) {
    // runs without a display: the windows' code is measured, nothing is shown
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc > 1)
        kRegistrations = std::atoi(argv[1]); // a shorter run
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
    std::printf("post: suite %.3f s, baseline %.3f s, ratio %.2f\n", mine, base, mine / base);
    return 0;
}
