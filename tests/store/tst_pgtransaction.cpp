// Transactions on a PostgreSQL server, with two or three sessions as workstations: a failing
// statement ends its transaction at once, writers of one table wait for each other (or give up
// after the lock time-out), a reader keeps one snapshot and blocks no writer, a cursor streams
// a large result, and a lost connection is told as such.
#include "PgTestServer.h"
#include "StoreMessage.h"

#include "store/Connection.h"
#include "store/Conninfo.h"
#include "store/StoreError.h"
#include "store/pg/PgSession.h"

#include <QElapsedTimer>
#include <QThread>
#include <QtTest>
#include <atomic>
#include <thread>

using namespace store;
using namespace store::pg;

namespace {

qlonglong count(PgSession& s, const QString& table) {
    return s.exec(QStringLiteral("SELECT count(*) FROM %1").arg(table)).rows[0][0].toLongLong();
}

// Waits (up to 30 s) until `predicate` holds; false when it never did.
bool waitFor(const std::function<bool()>& predicate) {
    QElapsedTimer t;
    t.start();
    while (!predicate()) {
        if (t.elapsed() > 30000)
            return false;
        QThread::msleep(20);
    }
    return true;
}

// Whether the session with backend `pid` is waiting for a lock, seen from `watcher`.
bool waitsForLock(PgSession& watcher, int pid) {
    return watcher
               .exec(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE pid = :Pid AND "
                                    "wait_event_type = 'Lock'"),
                     {{QStringLiteral("Pid"), pid}})
               .rows[0][0]
               .toLongLong() == 1;
}

// The store's lock time-out for one test, put back afterwards.
struct LockTimeout {
    int saved = Connection::lockTimeout();
    explicit LockTimeout(int ms) { Connection::setLockTimeout(ms); }
    ~LockTimeout() { Connection::setLockTimeout(saved); }
};

const QString kLockMessage =
    QStringLiteral("Tabella bloccata da un altro utente. Riprovare più tardi.");

} // namespace

class TestPgTransaction : public QObject {
    Q_OBJECT
private slots:
    void failingStatementEndsTransaction();
    void secondWriterWaitsForFirst();
    void lockTimeOut();
    void readSeesOneSnapshot();
    void cursorStreamsLargeResult();
    void cursorLeftClosed();
    void connectionLost_data();
    void connectionLost();
};

void TestPgTransaction::failingStatementEndsTransaction() {
    PG_REQUIRE_SERVER();
    pgtest::ScratchSchema s(QStringLiteral("fail"));
    PgSession& a = s.session;
    a.exec(QStringLiteral("CREATE TABLE %1 (id integer PRIMARY KEY, t text)").arg(s("k")));

    a.beginWrite({s("k")});
    a.exec(QStringLiteral("INSERT INTO %1 VALUES (1, 'prima')").arg(s("k")));
    const QString msg = messageOf(
        [&] { a.exec(QStringLiteral("INSERT INTO %1 VALUES (1, 'doppia')").arg(s("k"))); });
    QVERIFY2(msg.startsWith(QStringLiteral(
                 "Violazione di chiave: esiste già un record con la stessa chiave.")),
             qPrintable(msg));
    QVERIFY(a.inTransaction());
    QVERIFY(a.transactionFailed());

    // rolled back at once: another workstation gets the table's lock without waiting, while
    // the caller has not ended the transaction yet
    {
        LockTimeout quick(200);
        PgSession b(pgtest::conninfo());
        b.beginWrite({s("k")});
        QCOMPARE(count(b, s("k")), 0);
        b.rollback();
    }

    // everything else in it is refused, the server is not even asked
    for (const QString& sql : {QStringLiteral("SELECT 1"),
                               QStringLiteral("INSERT INTO %1 VALUES (2, 'dopo')").arg(s("k"))}) {
        const QString later = messageOf([&] { a.exec(sql); });
        QVERIFY2(later.contains(QStringLiteral("annullata")), qPrintable(later));
    }
    QVERIFY(!messageOf([&] { a.commit(); }).isEmpty());
    QVERIFY(!a.inTransaction());
    QVERIFY(!a.transactionFailed());

    // the next transaction works and sees nothing of the failed one
    a.beginWrite({s("k")});
    QCOMPARE(count(a, s("k")), 0);
    a.exec(QStringLiteral("INSERT INTO %1 VALUES (2, 'seconda')").arg(s("k")));
    a.commit();
    const Rows rows = a.exec(QStringLiteral("SELECT id, t FROM %1").arg(s("k")));
    QCOMPARE(rows.rows, (QVector<QVariantList>{{qlonglong(2), QStringLiteral("seconda")}}));

    // a failed transaction ended by rollback() instead is as cleanly gone
    a.beginWrite({s("k")});
    QVERIFY(!messageOf([&] {
                 a.exec(QStringLiteral("SELECT nessuna FROM %1").arg(s("k")));
             }).isEmpty());
    a.rollback();
    QVERIFY(!a.inTransaction());
    QCOMPARE(count(a, s("k")), 1);
}

void TestPgTransaction::secondWriterWaitsForFirst() {
    PG_REQUIRE_SERVER();
    pgtest::ScratchSchema s(QStringLiteral("wait"));
    s.session.exec(QStringLiteral("CREATE TABLE %1 (n integer)").arg(s("w")));
    s.session.exec(QStringLiteral("CREATE TABLE %1 (n integer)").arg(s("z")));

    PgSession a(pgtest::conninfo());
    PgSession b(pgtest::conninfo());
    const int pidB = b.backendPid();
    a.beginWrite({s("w"), s("z")});
    a.exec(QStringLiteral("INSERT INTO %1 VALUES (1)").arg(s("w")));

    std::atomic<bool> done{false};
    qlonglong seenByB = -1;
    QString errorB;
    // listed in the other order: the locks are still taken by name
    std::thread writer([&] {
        try {
            b.beginWrite({s("z"), s("w")});
            seenByB = count(b, s("w"));
            b.exec(QStringLiteral("INSERT INTO %1 VALUES (2)").arg(s("w")));
            b.commit();
        } catch (const StoreError& e) {
            errorB = e.message();
        }
        done = true;
    });
    const bool waited = waitFor([&] { return waitsForLock(s.session, pidB); });
    const bool finishedEarly = done;
    // readers are not blocked meanwhile
    PgSession reader(pgtest::conninfo());
    reader.beginRead();
    const qlonglong seenByReader = count(reader, s("w"));
    reader.commit();
    a.commit();
    writer.join();

    QVERIFY(waited);
    QVERIFY(!finishedEarly);
    QCOMPARE(seenByReader, 0);
    QCOMPARE(errorB, QString());
    QCOMPARE(seenByB, 1); // the first writer's row, committed before the second went on
    QCOMPARE(count(s.session, s("w")), 2);
}

void TestPgTransaction::lockTimeOut() {
    PG_REQUIRE_SERVER();
    pgtest::ScratchSchema s(QStringLiteral("timeout"));
    s.session.exec(QStringLiteral("CREATE TABLE %1 (n integer)").arg(s("t")));
    LockTimeout quick(300);

    PgSession a(pgtest::conninfo());
    PgSession b(pgtest::conninfo());
    a.beginWrite({s("t")});
    const QString msg = messageOf([&] { b.beginWrite({s("t")}); });
    QVERIFY2(msg.startsWith(kLockMessage), qPrintable(msg));
    QVERIFY(!b.inTransaction());
    a.commit();
    // once the table is free, the same session writes
    b.beginWrite({s("t")});
    b.exec(QStringLiteral("INSERT INTO %1 VALUES (1)").arg(s("t")));
    b.commit();
    QCOMPARE(count(a, s("t")), 1);

    // a name that is not a table's is refused before anything is locked
    QVERIFY(!messageOf([&] { b.beginWrite({QStringLiteral("t; DROP TABLE x")}); }).isEmpty());
    QVERIFY(!b.inTransaction());
}

void TestPgTransaction::readSeesOneSnapshot() {
    PG_REQUIRE_SERVER();
    pgtest::ScratchSchema s(QStringLiteral("snapshot"));
    PgSession& writer = s.session;
    writer.exec(QStringLiteral("CREATE TABLE %1 (n integer)").arg(s("r")));
    writer.exec(QStringLiteral("CREATE TABLE %1 (n integer)").arg(s("q")));
    writer.exec(QStringLiteral("INSERT INTO %1 VALUES (1)").arg(s("r")));

    PgSession reader(pgtest::conninfo());
    reader.beginRead();
    QCOMPARE(count(reader, s("r")), 1);
    // committed meanwhile, into the table read and into one not read yet
    writer.beginWrite({s("r"), s("q")});
    writer.exec(QStringLiteral("INSERT INTO %1 VALUES (2)").arg(s("r")));
    writer.exec(QStringLiteral("INSERT INTO %1 VALUES (2)").arg(s("q")));
    writer.commit();
    QCOMPARE(count(reader, s("r")), 1);
    QCOMPARE(count(reader, s("q")), 0);

    // a read transaction writes nothing
    const QString msg =
        messageOf([&] { reader.exec(QStringLiteral("INSERT INTO %1 VALUES (3)").arg(s("r"))); });
    QVERIFY2(msg.startsWith(QStringLiteral("La tabella è in sola lettura.")), qPrintable(msg));
    QVERIFY(reader.transactionFailed());
    reader.rollback();

    reader.beginRead();
    QCOMPARE(count(reader, s("r")), 2);
    QCOMPARE(count(reader, s("q")), 1);
    reader.commit();
}

void TestPgTransaction::cursorStreamsLargeResult() {
    PG_REQUIRE_SERVER();
    pgtest::ScratchSchema s(QStringLiteral("cursor"));
    s.session.exec(QStringLiteral("CREATE TABLE %1 (n bigint, t text)").arg(s("big")));
    const qlonglong total = 100000;
    s.session.exec(QStringLiteral("INSERT INTO %1 SELECT g + 4000000000, 'riga ' || g FROM "
                                  "generate_series(1, :N) g")
                       .arg(s("big")),
                   {{QStringLiteral("N"), total}});

    PgSession walker(pgtest::conninfo());
    qlonglong rows = 0;
    qlonglong expected = 4000000001;
    bool inOrder = true;
    walker.walk(QStringLiteral("SELECT n, t FROM %1 WHERE n > :From ORDER BY n").arg(s("big")),
                {{QStringLiteral("From"), qlonglong(4000000000)}}, [&](const QVariantList& r) {
                    inOrder =
                        inOrder && r[0].toLongLong() == expected &&
                        r[1].toString() == QStringLiteral("riga %1").arg(expected - 4000000000);
                    ++expected;
                    ++rows;
                    return true;
                });
    QCOMPARE(rows, total);
    QVERIFY(inOrder);
    QVERIFY(!walker.inTransaction());

    // an empty result, and one of a few thousand rows
    rows = 0;
    walker.walk(QStringLiteral("SELECT n FROM %1 WHERE n < 0").arg(s("big")), {},
                [&](const QVariantList&) { return ++rows, true; });
    QCOMPARE(rows, 0);
    walker.walk(QStringLiteral("SELECT n FROM %1 ORDER BY n LIMIT 3000").arg(s("big")), {},
                [&](const QVariantList&) { return ++rows, true; });
    QCOMPARE(rows, 3000);
    rows = 0;
    walker.walk(QStringLiteral("SELECT n FROM %1 ORDER BY n LIMIT 5").arg(s("big")), {},
                [&](const QVariantList&) { return ++rows, true; });
    QCOMPARE(rows, 5);
}

void TestPgTransaction::cursorLeftClosed() {
    PG_REQUIRE_SERVER();
    pgtest::ScratchSchema s(QStringLiteral("closed"));
    s.session.exec(
        QStringLiteral("CREATE TABLE %1 AS SELECT g AS n FROM generate_series(1, 5000) g")
            .arg(s("c")));
    PgSession& w = s.session;
    const QString sql = QStringLiteral("SELECT n FROM %1 ORDER BY n").arg(s("c"));
    const auto openCursors = [&w] {
        return w.exec(QStringLiteral("SELECT count(*) FROM pg_cursors WHERE name <> ''"))
            .rows[0][0]
            .toLongLong();
    };

    // stopped early by the caller
    int rows = 0;
    w.walk(sql, {}, [&](const QVariantList&) { return ++rows < 10; });
    QCOMPARE(rows, 10);

    // inside the caller's transaction, stopped by an error of the caller's: the cursor is
    // closed, the transaction goes on
    w.beginWrite({s("c")});
    rows = 0;
    QVERIFY(!messageOf([&] {
                 w.walk(sql, {}, [&](const QVariantList&) -> bool {
                     if (++rows == 150)
                         throw StoreError(QStringLiteral("interrotto"));
                     return true;
                 });
             }).isEmpty());
    QVERIFY(w.inTransaction());
    QVERIFY(!w.transactionFailed());
    QCOMPARE(openCursors(), 0);
    // a walk inside the transaction sees its writes
    w.exec(QStringLiteral("DELETE FROM %1 WHERE n > 100").arg(s("c")));
    rows = 0;
    w.walk(sql, {}, [&](const QVariantList&) { return ++rows, true; });
    QCOMPARE(rows, 100);
    w.commit();

    // a failing query inside a transaction fails it like any statement
    w.beginWrite({s("c")});
    QVERIFY(!messageOf([&] {
                 w.walk(QStringLiteral("SELECT n / 0 FROM %1").arg(s("c")), {},
                        [](const QVariantList&) { return true; });
             }).isEmpty());
    QVERIFY(w.transactionFailed());
    w.rollback();
    QCOMPARE(openCursors(), 0);
    QCOMPARE(count(w, s("c")), 100);
}

void TestPgTransaction::connectionLost_data() {
    QTest::addColumn<bool>("inTransaction");
    QTest::newRow("between statements") << false;
    QTest::newRow("inside a write transaction") << true;
}

void TestPgTransaction::connectionLost() {
    PG_REQUIRE_SERVER();
    QFETCH(bool, inTransaction);
    pgtest::ScratchSchema s(QStringLiteral("lost"));
    s.session.exec(QStringLiteral("CREATE TABLE %1 (n integer)").arg(s("l")));

    PgSession victim(pgtest::conninfo());
    const int pid = victim.backendPid();
    QVERIFY(pid > 0);
    if (inTransaction) {
        victim.beginWrite({s("l")});
        victim.exec(QStringLiteral("INSERT INTO %1 VALUES (1)").arg(s("l")));
    }
    // the server ends the victim's connection, as when it stops or the network breaks
    QCOMPARE(s.session
                 .exec(QStringLiteral("SELECT pg_terminate_backend(:Pid)"),
                       {{QStringLiteral("Pid"), pid}})
                 .rows[0][0],
             QVariant(true));
    QVERIFY(waitFor([&] {
        return s.session
                   .exec(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE pid = :Pid"),
                         {{QStringLiteral("Pid"), pid}})
                   .rows[0][0]
                   .toLongLong() == 0;
    }));

    const QString msg =
        messageOf([&] { victim.exec(QStringLiteral("INSERT INTO %1 VALUES (2)").arg(s("l"))); });
    const QString expected = QStringLiteral("Connessione al server %1 perduta.")
                                 .arg(store::Conninfo::forDisplay(pgtest::conninfo()));
    QVERIFY2(msg.startsWith(expected), qPrintable(msg + QStringLiteral(" / ") + expected));
    QVERIFY2(!msg.contains(QStringLiteral("password"), Qt::CaseInsensitive), qPrintable(msg));
    if (inTransaction) {
        QVERIFY(victim.transactionFailed());
        QVERIFY(!messageOf([&] { victim.exec(QStringLiteral("SELECT 1")); }).isEmpty());
        QVERIFY(!messageOf([&] { victim.commit(); }).isEmpty());
    }
    // nothing of it was written; the session connects again for its next statement
    QCOMPARE(count(s.session, s("l")), 0);
    QCOMPARE(victim.exec(QStringLiteral("SELECT 1")).rows[0][0], QVariant(qlonglong(1)));
    QVERIFY(victim.backendPid() != pid);
}

QTEST_GUILESS_MAIN(TestPgTransaction)
#include "tst_pgtransaction.moc"
