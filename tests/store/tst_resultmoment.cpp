// A query's rows are one moment: a large result walked while another workstation inserts,
// deletes and changes rows gives exactly the rows of the moment its walk began, whether the
// walk waited in the event loop or past the stream limit, went back, jumped or counted; and a
// result opened inside a transaction is still there, whole, after the transaction ended.
#include "store/Connection.h"
#include "store/Query.h"
#include "store/ReadTransaction.h"
#include "store/StoreError.h"
#include "store/Table.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <sqlite3.h>
#include <string>

using namespace store;

namespace {

constexpr int kRows = 5000; // more than a query holds in memory
const QString kSql =
    QStringLiteral("Select Id, Testo, Importo From Righe Where Id > :Min Order by Id");

// The table: ids 10, 20, ... 50000, so rows can be inserted between any two.
void createTable(const QString& dir) {
    TableDef d;
    d.name = QStringLiteral("Righe");
    d.fields = {{QStringLiteral("Id"), FieldType::Integer, 0},
                {QStringLiteral("Testo"), FieldType::String, 12},
                {QStringLiteral("Importo"), FieldType::Float, 0}};
    d.primaryKey = {QStringLiteral("Id")};
    TableFiles::create(dir, d);
    sqlite3* db = nullptr;
    QVERIFY(
        sqlite3_open(QDir(dir).absoluteFilePath(QStringLiteral("Righe.db")).toUtf8().constData(),
                     &db) == SQLITE_OK);
    const QByteArray sql =
        QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < "
                       "%1) INSERT INTO Righe SELECT i * 10, 'RIGA ' || i, i / 4.0 FROM n")
            .arg(kRows)
            .toUtf8();
    const int rc = sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr);
    sqlite3_close(db);
    QCOMPARE(rc, SQLITE_OK);
}

QString text(Query& q) {
    return QStringLiteral("%1|%2|%3")
        .arg(q.fieldByName(QStringLiteral("Id")).asInteger())
        .arg(q.fieldByName(QStringLiteral("Testo")).asString())
        .arg(q.fieldByName(QStringLiteral("Importo")).asFloat());
}

// The rows of the statement as the table holds them now, read apart from the store.
QStringList rowsNow(const QString& dir) {
    sqlite3* db = nullptr;
    QStringList out;
    if (sqlite3_open(QDir(dir).absoluteFilePath(QStringLiteral("Righe.db")).toUtf8().constData(),
                     &db) != SQLITE_OK)
        return out;
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "SELECT Id, Testo, Importo FROM Righe WHERE Id > 0 ORDER BY Id", -1, &s,
                       nullptr);
    while (sqlite3_step(s) == SQLITE_ROW)
        out << QStringLiteral("%1|%2|%3")
                   .arg(sqlite3_column_int64(s, 0))
                   .arg(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 1))))
                   .arg(sqlite3_column_double(s, 2));
    sqlite3_finalize(s);
    sqlite3_close(db);
    return out;
}

// The other workstation: on each line "change" it inserts rows between and around the ones
// there, deletes some and changes the amount of others, all over the table and in one
// transaction, and answers "done" once committed ("failed: ..." when it could not).
int otherWorkstation(const QString& dir) {
    Connection::setLockTimeout(3000); // a table held by the walk would fail it soon
    int round = 0;
    for (std::string line; std::getline(std::cin, line);) {
        if (line != "change")
            break;
        ++round;
        try {
            Connection& c = Connection::forDirectory(dir);
            Transaction tx(c, {QStringLiteral("Righe")});
            Table t;
            t.setDirectory(dir);
            t.setTableName(QStringLiteral("Righe"));
            t.open();
            for (int k : {0, 1, 500, 1000, 2046, 2047, 2048, 2049, 2600, 3000, 3500, 4999, 5000}) {
                t.append();
                t[QStringLiteral("Id")].setAsInteger(k * 10 + round);
                t[QStringLiteral("Testo")].setAsString(QStringLiteral("NUOVA %1").arg(round));
                t[QStringLiteral("Importo")].setAsFloat(-1);
                t.post();
            }
            for (int k : {2, 3, 700, 1001, 2040, 2050, 2700, 3100, 3600, 4998}) {
                if (t.findKey({k * 10 + round - 1})) // the rows the round before did not touch
                    t.remove();
            }
            for (int k : {5, 800, 1500, 2045, 2051, 2800, 4000}) {
                if (t.findKey({k * 10})) {
                    t.edit();
                    t[QStringLiteral("Importo")].setAsFloat(round * 1000.0 + k);
                    t.post();
                }
            }
            tx.commit();
            std::printf("done\n");
        } catch (const StoreError& e) {
            std::printf("failed: %s\n", e.message().toUtf8().constData());
        }
        std::fflush(stdout);
    }
    return 0;
}

} // namespace

class ResultMomentTest : public QObject {
    Q_OBJECT
private slots:
    void walkWhileAnotherWorkstationWrites_data();
    void walkWhileAnotherWorkstationWrites();
    void resultOutlivesItsTransaction_data();
    void resultOutlivesItsTransaction();
};

void ResultMomentTest::walkWhileAnotherWorkstationWrites_data() {
    QTest::addColumn<int>("pauseAt");   // rows walked before the pause
    QTest::addColumn<QString>("pause"); // "event loop", "limit" (no event loop), "both"
    QTest::addColumn<QString>("then");  // how the walk goes on: forward, back, count, jump
    QTest::newRow("forward, paused among the held rows") << 1000 << "event loop"
                                                         << "forward";
    QTest::newRow("forward, paused past the held rows") << 3000 << "event loop"
                                                        << "forward";
    QTest::newRow("forward, a slow walk without event loop") << 3000 << "limit"
                                                             << "forward";
    QTest::newRow("forward, paused past the limit in the event loop") << 2500 << "both"
                                                                      << "forward";
    QTest::newRow("back to the first row") << 3000 << "both"
                                           << "back";
    QTest::newRow("back, paused among the held rows") << 1500 << "event loop"
                                                      << "back";
    QTest::newRow("counted") << 3000 << "both"
                             << "count";
    QTest::newRow("counted, paused among the held rows") << 100 << "event loop"
                                                         << "count";
    QTest::newRow("jumps") << 2200 << "both"
                           << "jump";
}

void ResultMomentTest::walkWhileAnotherWorkstationWrites() {
    QFETCH(int, pauseAt);
    QFETCH(QString, pause);
    QFETCH(QString, then);
    QTemporaryDir folder, otherConfig;
    Connection::closeAll();
    auto closeAll = qScopeGuard([] { Connection::closeAll(); });
    createTable(folder.path());
    if (QTest::currentTestFailed())
        return;
    const qint64 limit =
        Query::setStreamLimitMs(pause == QLatin1String("event loop") ? 60000 : 200);
    auto restoreLimit = qScopeGuard([limit] { Query::setStreamLimitMs(limit); });

    // another workstation: a process of its own with its own configuration folder
    QProcess other;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VELMORA_CONFIG_DIR"), otherConfig.path());
    other.setProcessEnvironment(env);
    other.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    other.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--other-workstation"), folder.path()});
    QVERIFY2(other.waitForStarted(), qPrintable(other.errorString()));
    auto stopOther = qScopeGuard([&other] {
        other.closeWriteChannel();
        other.waitForFinished(30000);
    });
    const auto change = [&other]() -> QString {
        other.write("change\n");
        if (!other.waitForReadyRead(60000))
            return QStringLiteral("no answer");
        return QString::fromUtf8(other.readLine()).trimmed();
    };

    const QStringList expected = rowsNow(folder.path());
    QCOMPARE(expected.size(), kRows);
    Query q;
    q.setDirectory(folder.path());
    q.setSQL(kSql);
    q.setParam(QStringLiteral("Min"), 0);
    q.open();
    QStringList walked;
    for (q.first(); !q.eof() && walked.size() < pauseAt; q.next())
        walked << text(q);
    if (pause == QLatin1String("limit")) {
        // a batch job slow on its rows: no event loop, the limit passes; the walk goes on for
        // a page, which lets the statement go
        QTest::qSleep(300);
        for (int i = 0; i < 64; ++i, q.next())
            walked << text(q);
    } else {
        QTest::qWait(pause == QLatin1String("both") ? 300 : 20);
    }
    // the other workstation commits between the pause and the rest of the walk, without
    // waiting for this one
    QCOMPARE(change(), QStringLiteral("done"));
    const QStringList after = rowsNow(folder.path());
    QVERIFY(after != expected);
    QVERIFY(after.size() != expected.size());

    if (then == QLatin1String("back")) {
        QStringList back;
        for (q.prior(); !q.bof(); q.prior())
            back.prepend(text(q));
        QCOMPARE(back, expected.mid(0, walked.size()));
        walked.clear(); // and forward again from the first row, where the walk back ended
    } else if (then == QLatin1String("count")) {
        QCOMPARE(q.recordCount(), kRows);
    } else if (then == QLatin1String("jump")) {
        QCOMPARE(q.moveBy(1700), 1700);
        QCOMPARE(text(q), expected.value(walked.size() + 1700));
        QCOMPARE(q.recNo(), walked.size() + 1701);
        q.last();
        QCOMPARE(text(q), expected.last());
        QCOMPARE(q.moveBy(-(kRows - 1)), -(kRows - 1));
        QCOMPARE(text(q), expected.first());
        const Bookmark b = q.bookmark();
        QCOMPARE(q.moveBy(3000), 3000);
        q.gotoBookmark(b);
        QCOMPARE(text(q), expected.first());
        walked.clear();
    }
    for (; !q.eof(); q.next())
        walked << text(q);
    QCOMPARE(walked.size(), expected.size());
    QCOMPARE(walked, expected);
    // later walks give the same rows again, each once
    QStringList again;
    for (q.first(); !q.eof(); q.next())
        again << text(q);
    QCOMPARE(again, expected);
    QCOMPARE(q.recordCount(), kRows);
    // and another change goes through at once: nothing of the result holds the table
    QCOMPARE(change(), QStringLiteral("done"));
    q.close();
    q.open();
    QCOMPARE(q.recordCount(), rowsNow(folder.path()).size());
}

void ResultMomentTest::resultOutlivesItsTransaction_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("counted"); // counted inside the transaction
    QTest::newRow("rolled back") << "rollback" << true;
    QTest::newRow("rolled back, walked inside") << "rollback" << false;
    QTest::newRow("committed") << "commit" << true;
    QTest::newRow("read transaction") << "read" << true;
}

void ResultMomentTest::resultOutlivesItsTransaction() {
    QFETCH(QString, kind);
    QFETCH(bool, counted);
    QTemporaryDir folder;
    Connection::closeAll();
    auto closeAll = qScopeGuard([] { Connection::closeAll(); });
    createTable(folder.path());
    if (QTest::currentTestFailed())
        return;
    const QStringList expected = rowsNow(folder.path());
    Connection& c = Connection::forDirectory(folder.path());
    Query q;
    q.setDirectory(folder.path());
    q.setSQL(kSql);
    q.setParam(QStringLiteral("Min"), 0);
    QStringList walked;
    {
        std::unique_ptr<Transaction> tx;
        std::unique_ptr<ReadTransaction> rtx;
        if (kind == QLatin1String("read"))
            rtx = std::make_unique<ReadTransaction>(c, QStringList{QStringLiteral("Righe")});
        else
            tx = std::make_unique<Transaction>(c, QStringList{QStringLiteral("Righe")});
        q.open();
        if (counted)
            QCOMPARE(q.recordCount(), kRows);
        for (q.first(); !q.eof() && walked.size() < 3000; q.next())
            walked << text(q);
        if (tx && kind == QLatin1String("commit"))
            tx->commit();
    } // the transaction ends here
    QVERIFY(!c.inTransaction());
    for (; !q.eof(); q.next())
        walked << text(q);
    QCOMPARE(walked, expected);
    QCOMPARE(q.recordCount(), kRows);
    QStringList back;
    for (q.last(); !q.bof(); q.prior())
        back.prepend(text(q));
    QCOMPARE(back, expected);
}

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--other-workstation") == 0) {
        QCoreApplication app(argc, argv);
        return otherWorkstation(QString::fromLocal8Bit(argv[2]));
    }
    QCoreApplication app(argc, argv);
    ResultMomentTest t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_resultmoment.moc"
