// Posting benchmark: 2,000 registrations (5 column rows of which 1 non-zero, a drawer row,
// 3 bank lines, 4 cheques) posted through PostRegistration on a fresh installation, and the
// same archive rows written with the same transactions through the sqlite3 library directly.
// With --server CONNINFO the archives are schemas on that PostgreSQL server, and the baseline
// writes them through libpq directly (the workstation's work tables stay SQLite files in both).
// The two take turns, fifty registrations at a time; the ratio is that of the median postings.
#include "../PostingBench.h"
#include "../Stats.h"

#include "foundation/Installation.h"
#include "foundation/MessageService.h"
#include "store/Aliases.h"
#include "store/Connection.h"
#include "store/Schema.h"
#include "store/Table.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <numeric>

namespace {

using namespace postbench;
using benchstats::median;

int kRegistrations = 2000;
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

// The suite: a fresh installation, registrations posted through PostRegistration.
class Suite {
public:
    explicit Suite(const QString& root) {
        Installation::create(root, installation(QStringLiteral("suite")));
        writeReference(store::kLedora);
        dm = std::make_unique<TDmGiroContoFinanziario>();
        dm->ReadHeader();
        dm->OpenWorkTables();
        dm->NewRegistration();
    }
    // Posts registration `i`; gives the time of the posting alone.
    qint64 post(int i) {
        fillRegistration(*dm, i);
        QElapsedTimer t;
        t.start();
        dm->PostRegistration(400);
        return t.nsecsElapsed();
    }
    void checkCounter(int expected) {
        store::Table h(store::kLedora, QStringLiteral("IntestazioneAgenzia"));
        h.open();
        if (h["NumRegCassa1"].asInteger() != expected) {
            std::fprintf(stderr, "counter %d, expected %d\n", h["NumRegCassa1"].asInteger(),
                         expected);
            std::exit(1);
        }
        h.close();
    }

private:
    std::unique_ptr<TDmGiroContoFinanziario> dm; // once the installation is there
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

// The same rows, one transaction per registration, through the C library; then, as
// PostRegistration does, the workstation's work tables emptied and refilled with the next
// registration in one transaction of their own.
class Baseline {
public:
    explicit Baseline(const QString& root) : local(QDir(root).filePath(QStringLiteral("local"))) {
        if (gServer.isEmpty()) {
            archive =
                std::make_unique<SqliteArchive>(QDir(root).filePath(QStringLiteral("ledora")));
        } else {
            Installation::create(QDir(root).filePath(QStringLiteral("server")),
                                 installation(QStringLiteral("raw")));
            store::Connection::closeAll();
            archive = std::make_unique<ServerArchive>(
                gServer, Installation::serverSchema(store::kLedora, gPrefix + "raw"));
        }
        local.refill(1);
    }
    // Posts registration `i`; gives the time of the whole posting, and in `archiveNs` that of
    // the archive transaction alone.
    qint64 post(int i, qint64* archiveNs) {
        local.fill(); // what the dialogs leave in the work tables (not timed, as in the suite)
        QElapsedTimer t;
        t.start();
        const int n = archive->post(i);
        *archiveNs = t.nsecsElapsed();
        local.refill(n + 1);
        return t.nsecsElapsed();
    }

private:
    std::unique_ptr<ArchiveWriter> archive;
    RawWorkTables local;
};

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
    // Both write side by side, a block of registrations at a time, each block's order
    // swapped: whatever the disk or the server does meanwhile falls on both alike.
    Baseline baseline(QDir(root.path()).filePath(QStringLiteral("baseline")));
    Suite suite(QDir(root.path()).filePath(QStringLiteral("suite")));
    constexpr int kBlock = 50;
    QVector<qint64> baseNs, archiveNs, suiteNs;
    for (int from = 0, block = 0; from < kRegistrations; from += kBlock, ++block) {
        const int to = std::min(kRegistrations, from + kBlock);
        for (int turn = 0; turn < 2; ++turn) {
            if ((turn == 0) == (block % 2 == 0)) {
                for (int i = from; i < to; ++i) {
                    qint64 archive = 0;
                    baseNs << baseline.post(i, &archive);
                    archiveNs << archive;
                }
            } else {
                for (int i = from; i < to; ++i)
                    suiteNs << suite.post(i);
            }
        }
    }
    suite.checkCounter(kRegistrations);
    const auto total = [](const QVector<qint64>& ns) {
        return std::accumulate(ns.begin(), ns.end(), qint64(0)) / 1e9;
    };
    // the ratio of the median postings: a stall of the disk during a few postings of either
    // side is not what is compared
    const double base = median(baseNs), archiveOnly = median(archiveNs), mine = median(suiteNs);
    std::printf("post: %d registrations; totals: suite %.3f s, baseline %.3f s, of which the "
                "archive transactions %.3f s\n",
                kRegistrations, total(suiteNs), total(baseNs), total(archiveNs));
    std::printf("post: median of the archive transactions alone %.2f ms (ratio %.2f)\n",
                archiveOnly / 1e6, mine / archiveOnly);
    std::printf("post: median posting: suite %.2f ms, baseline %.2f ms, ratio %.2f%s\n", mine / 1e6,
                base / 1e6, mine / base,
                gServer.isEmpty() ? "" : " (PostgreSQL, baseline through libpq)");
    if (!gServer.isEmpty()) {
        // the run's schemas go with it
        dropSchemas(gServer, {gPrefix + "suite", gPrefix + "raw"});
    }
    return 0;
}
