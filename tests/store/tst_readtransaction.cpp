// A read over several table files sees one moment of them while another process commits to
// them: the writer's commit waits for the read's end, a reader never waits on a writer that
// waits on it, and inside the read only its own tables can be read and nothing written.
#include "store/Connection.h"
#include "store/Query.h"
#include "store/ReadTransaction.h"
#include "store/StoreError.h"
#include "store/Table.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>
#include <sqlite3.h>

#include <cstdio>

using namespace store;

namespace {

const QString kAlfa = QStringLiteral("Alfa");
const QString kBeta = QStringLiteral("Beta");
const QString kGamma = QStringLiteral("Gamma");

void createTable(const QString& dir, const QString& name) {
    sqlite3* db = nullptr;
    const QByteArray path = QDir(dir).absoluteFilePath(name + QStringLiteral(".db")).toUtf8();
    QCOMPARE(sqlite3_open(path.constData(), &db), SQLITE_OK);
    const QByteArray sql =
        QStringLiteral("CREATE TABLE \"%1\" (Id INTEGER PRIMARY KEY, Valore INTEGER); "
                       "INSERT INTO \"%1\" (Valore) VALUES (0);")
            .arg(name)
            .toUtf8();
    QCOMPARE(sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}

qint64 rows(Connection& c, const QString& table) {
    Statement st = c.prepare(QStringLiteral("SELECT count(*) FROM ") + quoteIdent(table));
    return st.step() ? st.columnInt(0) : -1;
}

// One transaction over both files. The writer names Beta first, so its commit locks Beta
// before Alfa: the other way round from the read, which locks them by name.
void commitBoth(Connection& c, int value, bool announce) {
    Transaction tx(c, {kBeta, kAlfa});
    for (const QString& t : {kBeta, kAlfa})
        c.exec(QStringLiteral("INSERT INTO %1 (Valore) VALUES (%2)").arg(quoteIdent(t)).arg(value));
    if (announce) {
        std::fputs("committing\n", stdout);
        std::fflush(stdout);
    }
    tx.commit();
}

// The writer of the other process: `count` transactions, one after the other.
int writer(const QString& dir, int count) {
    try {
        Connection::setLockTimeout(5000);
        Connection& c = Connection::forDirectory(dir);
        for (int i = 1; i <= count; ++i) {
            commitBoth(c, i, i == 1);
            // a breath between commits: the reader's transactions interleave with them
            // instead of queuing behind the whole run
            QThread::msleep(2);
        }
        return 0;
    } catch (const StoreError& e) {
        std::fprintf(stderr, "writer: %s\n", qPrintable(e.message()));
        return 1;
    }
}

QProcess* startWriter(QObject* parent, const QString& dir, int count) {
    auto* p = new QProcess(parent);
    p->setReadChannel(QProcess::StandardOutput);
    p->setProcessChannelMode(QProcess::SeparateChannels);
    p->start(QCoreApplication::applicationFilePath(),
             {QStringLiteral("--write"), dir, QString::number(count)});
    return p;
}

bool waitForLine(QProcess* p, const QByteArray& line) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 30000) {
        if (p->canReadLine() && p->readLine().trimmed() == line)
            return true;
        if (!p->waitForReadyRead(100) && p->state() == QProcess::NotRunning && !p->canReadLine())
            return false;
    }
    return false;
}

} // namespace

class TstReadTransaction : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void readSeesOneMomentWhileWriterWaits();
    void readersAndWritersInOppositeOrder();
    void onlyItsTablesAndNoWrites();

private:
    QTemporaryDir* dir_ = nullptr;
};

void TstReadTransaction::init() {
    dir_ = new QTemporaryDir;
    QVERIFY(dir_->isValid());
    for (const QString& t : {kAlfa, kBeta, kGamma})
        createTable(dir_->path(), t);
    Connection::setLockTimeout(10000);
}

void TstReadTransaction::cleanup() {
    Connection::closeAll();
    delete dir_;
    dir_ = nullptr;
}

void TstReadTransaction::readSeesOneMomentWhileWriterWaits() {
    Connection& c = Connection::forDirectory(dir_->path());
    QProcess* w = nullptr;
    {
        ReadTransaction read(c, {kAlfa, kBeta});
        QCOMPARE(rows(c, kAlfa), qint64(1));
        // the other process writes a row into each file and commits while Alfa has been read
        w = startWriter(this, dir_->path(), 1);
        QVERIFY(waitForLine(w, "committing"));
        QThread::msleep(300);
        QCOMPARE(w->state(), QProcess::Running); // its commit waits for the read
        QCOMPARE(rows(c, kBeta), qint64(1));     // the new row of Beta is not in view
        QCOMPARE(rows(c, kAlfa), qint64(1));
    }
    QVERIFY(w->waitForFinished(15000));
    QCOMPARE(w->exitStatus(), QProcess::NormalExit);
    QCOMPARE(w->exitCode(), 0);
    QCOMPARE(rows(c, kAlfa), qint64(2));
    QCOMPARE(rows(c, kBeta), qint64(2));
}

void TstReadTransaction::readersAndWritersInOppositeOrder() {
    // The writer commits over and over, locking Beta then Alfa; the reader reads again and
    // again, locking Alfa then Beta. Were either to wait on the other while the other waits on
    // it, the writer's commit would run out of its lock timeout and the process would fail.
    Connection::setLockTimeout(5000);
    Connection& c = Connection::forDirectory(dir_->path());
    const int commits = 150;
    QProcess* w = startWriter(this, dir_->path(), commits);
    QVERIFY(waitForLine(w, "committing"));
    int reads = 0, inconsistent = 0;
    QString first;
    qint64 last = 0;
    do {
        qint64 a = 0, b = 0;
        try {
            ReadTransaction read(c, {kBeta, kAlfa});
            a = rows(c, kAlfa);
            QThread::msleep(1);
            b = rows(c, kBeta);
        } catch (const StoreError& e) {
            QFAIL(qPrintable(QStringLiteral("read %1: %2").arg(reads + 1).arg(e.message())));
        }
        if (a != b && inconsistent++ == 0)
            first = QStringLiteral("Alfa %1, Beta %2").arg(a).arg(b);
        QVERIFY(a >= last); // never back in time
        last = a;
        ++reads;
    } while (!w->waitForFinished(0));
    std::printf("READ TRANSACTION: %d reads beside %d commits, %d inconsistent%s%s\n", reads,
                commits, inconsistent, inconsistent ? ", the first: " : "", qPrintable(first));
    QCOMPARE(w->exitStatus(), QProcess::NormalExit);
    QVERIFY2(w->exitCode() == 0, w->readAllStandardError().constData());
    QCOMPARE(inconsistent, 0);
    QVERIFY(reads > 1);
    QCOMPARE(rows(c, kAlfa), qint64(commits + 1));
    QCOMPARE(rows(c, kBeta), qint64(commits + 1));
}

void TstReadTransaction::onlyItsTablesAndNoWrites() {
    Connection& c = Connection::forDirectory(dir_->path());
    c.attach(kGamma); // attached before the read starts
    QCOMPARE(rows(c, kGamma), qint64(1));
    {
        ReadTransaction read(c, {kAlfa, kBeta});
        QVERIFY(c.inReadTransaction());
        // a table outside the read is out of view, whether already attached or not
        QVERIFY_THROWS_EXCEPTION(StoreError, rows(c, kGamma));
        QVERIFY_THROWS_EXCEPTION(StoreError, c.attach(kGamma));
        Table gamma;
        gamma.setDirectory(dir_->path());
        gamma.setTableName(kGamma);
        QVERIFY_THROWS_EXCEPTION(StoreError, gamma.open());
        // nothing is written through the connection of a read
        QVERIFY_THROWS_EXCEPTION(StoreError, Transaction(c, {kAlfa}));
        Table alfa;
        alfa.setDirectory(dir_->path());
        alfa.setTableName(kAlfa);
        alfa.open();
        QCOMPARE(alfa.recordCount(), 1);
        alfa.append();
        alfa[QStringLiteral("Valore")].setAsInteger(7);
        QVERIFY_THROWS_EXCEPTION(StoreError, alfa.post());
        alfa.cancel();
        alfa.close();
        {
            ReadTransaction inner(c, {kAlfa}); // a read inside a read of the same tables
            QCOMPARE(rows(c, kAlfa), qint64(1));
        }
        QVERIFY(c.inReadTransaction());
    }
    QVERIFY(!c.inTransaction());
    // a read inside a write joins it and sees what the write has done so far
    {
        Transaction tx(c, {kAlfa});
        c.exec(QStringLiteral("INSERT INTO Alfa (Valore) VALUES (1)"));
        {
            ReadTransaction read(c, {kAlfa, kGamma});
            QCOMPARE(rows(c, kAlfa), qint64(2));
            QCOMPARE(rows(c, kGamma), qint64(1));
        }
        QVERIFY(c.inTransaction());
        tx.commit();
    }
    QCOMPARE(rows(c, kAlfa), qint64(2));
}

int main(int argc, char** argv) {
    if (argc > 3 && qstrcmp(argv[1], "--write") == 0) {
        QCoreApplication app(argc, argv);
        return writer(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]).toInt());
    }
    QCoreApplication app(argc, argv);
    TstReadTransaction t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_readtransaction.moc"
