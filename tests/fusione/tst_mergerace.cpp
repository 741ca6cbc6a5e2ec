// The merge against another process that rewrites the export while it runs: an amount of the
// export flips between 100 and infinity, either through SQLite (a writer that takes its locks)
// or by a whole table file put in the place of the old one. Whatever the moment, the merge
// appends rows it checked: either every row, with an amount of 100, or none; the main archive
// never holds a value the checks refuse.
#include "DmFusione.h"
#include "Fixture.h"
#include "MergeSupport.h"

#include "store/AliasOps.h"
#include "store/Connection.h"
#include "store/ValueCheck.h"

#include <QProcess>
#include <QThread>
#include <QtTest>

#include <cstdio>
#include <sqlite3.h>

using namespace merge_test;

namespace {

const QDate kDay(2001, 12, 11);
constexpr int kRegistrations = 150;
const char* const kFlipDir = "VELMORA_FLIP_DIR";
const char* const kFlipMode = "VELMORA_FLIP_MODE";

// The statement that flips the last registration's amount of one table of the export.
const char* const kFlips[][2] = {
    {"Movimenti", "UPDATE Movimenti SET TotaleOperazione = CASE WHEN TotaleOperazione = 100 THEN "
                  "9e999 ELSE 100 END WHERE NumeroRegistrazione = 150"}};

// Runs `sql` on a table file as another program would, without waiting for the disk.
bool run(const QString& file, const char* sql) {
    sqlite3* db = nullptr;
    bool ok = sqlite3_open(QFile::encodeName(file).constData(), &db) == SQLITE_OK &&
              sqlite3_exec(db, "PRAGMA synchronous=OFF", nullptr, nullptr, nullptr) == SQLITE_OK &&
              sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

// The other process: flips the amount until it is killed. "sql": through SQLite, each table
// in a transaction of its own, giving way while a reader holds the file; "file": a copy of
// the table file with the amounts flipped renamed over the table's file.
int flipForever(const QString& dir, const QString& mode) {
    QStringList tables;
    for (const auto& f : kFlips)
        tables << QString::fromLatin1(f[0]);
    if (mode == QLatin1String("file")) {
        // both states of each file made once: the rename then only swaps them
        for (int i = 0; i < tables.size(); ++i) {
            const QString file = dir + '/' + tables[i] + QStringLiteral(".db");
            QFile::remove(file + QStringLiteral(".a"));
            QFile::remove(file + QStringLiteral(".b"));
            if (!QFile::copy(file, file + QStringLiteral(".a")) ||
                !QFile::copy(file, file + QStringLiteral(".b")) ||
                !run(file + QStringLiteral(".b"), kFlips[i][1]))
                return 1;
        }
    }
    for (quint64 n = 0;; ++n) {
        for (int i = 0; i < tables.size(); ++i) {
            const QString file = dir + '/' + tables[i] + QStringLiteral(".db");
            if (mode == QLatin1String("sql")) {
                run(file, kFlips[i][1]); // a busy file is flipped next time
            } else {
                const QString from = file + (n % 2 ? QStringLiteral(".b") : QStringLiteral(".a"));
                const QString part = dir + QStringLiteral("/.flip-") + tables[i];
                QFile::remove(part);
                QFile::copy(from, part);
                std::rename(QFile::encodeName(part).constData(),
                            QFile::encodeName(file).constData());
            }
        }
        QThread::usleep(200);
    }
}

// The first value of the main archive's tables that the checks refuse, as a message.
QString badValueInLedora() {
    for (const QString& t : archiveTables()) {
        if (!store::AliasOps::hasTable(QStringLiteral("Ledora"), t))
            continue;
        store::Table table(QStringLiteral("Ledora"), t);
        const store::ValueFault f =
            store::firstValueFault(table, store::Schema::table(t).primaryKey);
        if (f.found())
            return f.text(t);
    }
    return {};
}

} // namespace

class TstMergeRace : public QObject {
    Q_OBJECT
private slots:
    void exportRewrittenDuringTheMerge();
};

void TstMergeRace::exportRewrittenDuringTheMerge() {
    Fixture fx;
    Export ex;
    for (int n = 1; n <= kRegistrations; ++n)
        ex.addRegistration(2, n, kDay, 100);
    store::Connection::closeAll();
    constexpr int kTrials = 20;
    int merged = 0, refused = 0;
    for (int trial = 0; trial < kTrials; ++trial) {
        const QString mode = trial % 3 == 2 ? QStringLiteral("file") : QStringLiteral("sql");
        QProcess flipper;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kFlipDir), ex.path());
        env.insert(QString::fromLatin1(kFlipMode), mode);
        flipper.setProcessEnvironment(env);
        flipper.setProcessChannelMode(QProcess::ForwardedChannels);
        flipper.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(flipper.waitForStarted());
        QThread::msleep(5 + trial); // the merge starts at a different moment of the flips

        TDmFusione dm;
        dm.LeggiIntestazione();
        dm.PuntaCartella(ex.path());
        const TDmFusione::Risultato r = dm.Fondi();

        flipper.kill();
        flipper.waitForFinished();
        QVERIFY2(flipper.exitStatus() == QProcess::CrashExit, "the flipper stopped by itself");
        store::Connection::closeAll();

        const QString bad = badValueInLedora();
        QVERIFY2(bad.isEmpty(),
                 qPrintable(
                     QStringLiteral("trial %1 (%2), %3: %4").arg(trial).arg(mode, r.motivo, bad)));
        if (r.esito == TDmFusione::Esito::Fusa) {
            ++merged;
            QCOMPARE(count(QStringLiteral("Ledora"), QStringLiteral("Movimenti")), kRegistrations);
            store::Transaction tx(QStringLiteral("Ledora"), archiveTables().mid(0, 5));
            store::AliasOps::emptyTables(QStringLiteral("Ledora"), archiveTables().mid(0, 5));
            tx.commit();
        } else {
            ++refused;
            QCOMPARE(r.esito, TDmFusione::Esito::Rifiutata);
            QVERIFY2(r.motivo.contains(QStringLiteral("non è un numero finito")),
                     qPrintable(r.motivo));
            QCOMPARE(count(QStringLiteral("Ledora"), QStringLiteral("Movimenti")), 0);
        }
        store::Connection::closeAll();
    }
    qInfo("%d trials: %d merged whole, %d refused, no value refused by the checks in Ledora",
          kTrials, merged, refused);
}

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsSet(kFlipDir)) {
        QCoreApplication app(argc, argv);
        return flipForever(qEnvironmentVariable(kFlipDir), qEnvironmentVariable(kFlipMode));
    }
    QCoreApplication app(argc, argv);
    TstMergeRace t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_mergerace.moc"
