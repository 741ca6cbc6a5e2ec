// Transactions over several table files: a failure leaves every file as it was, and a
// process killed in the middle of a commit never leaves half a registration behind.
#include "Fixture.h"

#include "store/Connection.h"
#include "store/Query.h"
#include "store/StoreError.h"
#include "store/Table.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QtTest>
#include <sqlite3.h>

#include <csignal>
#include <cstdio>
#include <cstring>

using namespace store;

namespace {

// L is the alias under which every table in these tests is opened.
const QString L = QStringLiteral("Ledora");
// These are the four tables that each registration writes and that each Transaction here covers.
const QStringList kFour{"Movimenti", "Colonne", "Finanziario", "Assegni"};
const QDate kDay(2001, 12, 11);

// Every row of a table file, read straight from the file with a connection of its own.
QStringList fileRows(const QString& dir, const QString& table) {
    sqlite3* db = nullptr;
    // The path is the table name plus ".db" inside the given directory.
    const QByteArray path = QDir(dir).absoluteFilePath(table + QStringLiteral(".db")).toUtf8();
    QStringList rows;
    // A read-only handle of its own sees only what is committed in the file, not rows pending in a
    // store transaction still open.
    if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        const QByteArray sql =
            QStringLiteral("SELECT * FROM \"%1\" ORDER BY rowid").arg(table).toUtf8();
        if (sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr) == SQLITE_OK) {
            while (sqlite3_step(st) == SQLITE_ROW) {
                QStringList cols;
                for (int i = 0; i < sqlite3_column_count(st); ++i)
                    cols << QString::fromUtf8(
                        reinterpret_cast<const char*>(sqlite3_column_text(st, i)));
                rows << cols.join('|');
            }
        } else {
            // When the statement cannot be prepared, the error text becomes the only row, so a
            // missing table is not read as an empty one.
            rows << QStringLiteral("ERROR ") + QString::fromUtf8(sqlite3_errmsg(db));
        }
        sqlite3_finalize(st);
    }
    // If the file could not be opened, the list is returned empty.
    sqlite3_close(db);
    return rows;
}

// One registration written into the four archives: a header, two column lines, a drawer
// line and a cheque.
void writeRegistration(int numero) {
    // No Transaction is opened here; the caller provides it. Rows written per call: Movimenti 1,
    // Colonne 2, Finanziario 1, Assegni 1. The later counts rely on these numbers.
    Table mov(L, QStringLiteral("Movimenti")), col(L, QStringLiteral("Colonne")),
        fin(L, QStringLiteral("Finanziario")), ass(L, QStringLiteral("Assegni"));
    mov.open();
    mov.append();
    mov[QStringLiteral("Cassa")].setAsInteger(1);
    mov[QStringLiteral("NumeroRegistrazione")].setAsInteger(numero);
    mov[QStringLiteral("DataRegistrazione")].setAsDate(kDay);
    mov[QStringLiteral("CausaleMastrino")].setAsString(QStringLiteral("GIRO"));
    mov[QStringLiteral("TotaleOperazione")].setAsFloat(100);
    mov.post();
    col.open();
    for (const char* c : {"AGEN", "CASS"}) {
        col.append();
        col[QStringLiteral("Cassa")].setAsInteger(1);
        col[QStringLiteral("NumeroRegistrazione")].setAsInteger(numero);
        col[QStringLiteral("DataRegistrazione")].setAsDate(kDay);
        col[QStringLiteral("Colonna")].setAsString(QString::fromLatin1(c));
        col[QStringLiteral("ColonnaEntrata")].setAsFloat(50);
        col.post();
    }
    fin.open();
    fin.append();
    fin[QStringLiteral("Cassa")].setAsInteger(1);
    fin[QStringLiteral("NumeroRegistrazione")].setAsInteger(numero);
    fin[QStringLiteral("DataRegistrazione")].setAsDate(kDay);
    fin[QStringLiteral("ABICAB")].setAsString(QStringLiteral("000000001"));
    fin[QStringLiteral("NumeroCC")].setAsString(QStringLiteral("00000000000000000000"));
    fin[QStringLiteral("ContanteEuro")].setAsFloat(100);
    fin.post();
    ass.open();
    ass.append();
    ass[QStringLiteral("Cassa")].setAsInteger(1);
    ass[QStringLiteral("NumeroRegistrazione")].setAsInteger(numero);
    ass[QStringLiteral("DataRegistrazione")].setAsDate(kDay);
    // Riga is fixed at 1, so a second cheque with the same Cassa, number and date repeats this
    // one's values.
    ass[QStringLiteral("Riga")].setAsInteger(1);
    ass[QStringLiteral("NumeroAssegno")].setAsString(QStringLiteral("0012345678"));
    ass[QStringLiteral("ImportoEuro")].setAsFloat(0);
    ass.post();
}

// Child mode: commits registrations one after the other until it is killed.
int commitForever() {
    int numero = 0;
    {
        // Numbering continues after the highest number already committed, so each new child picks
        // up where the killed one stopped.
        Query q(L, QStringLiteral("Select max(NumeroRegistrazione) as N From Movimenti"));
        q.open();
        numero = q.fields(0).asInteger();
    }
    // The loop has no exit; only the parent's kill ends the process.
    for (bool first = true;; first = false) {
        Transaction tx(L, kFour);
        writeRegistration(++numero);
        tx.commit();
        // "ready" is printed only after the first commit. This lets the parent know at least one
        // registration is in the files before it kills.
        if (first) {
            std::fputs("ready\n", stdout);
            std::fflush(stdout);
        }
    }
}

// Runs a single-value query and returns its first column as an integer.
int countOf(const QString& sql) {
    Query q(L, sql);
    q.open();
    return q.fields(0).asInteger();
}

} // namespace

class TransactionTest : public QObject {
    Q_OBJECT
private slots:
    void failureOnTheLastFileLeavesAllFourUnchanged_data();
    void failureOnTheLastFileLeavesAllFourUnchanged();
    void committedWorkIsSeenByAnotherConnection();
    void killedWriterNeverLeavesHalfACommit();
};

void TransactionTest::failureOnTheLastFileLeavesAllFourUnchanged_data() {
    QTest::addColumn<bool>("storeError");
    // The store refuses the cheque on post.
    QTest::newRow("duplicate key in the fourth file") << true;
    // The fourth post succeeds, and an ordinary exception leaves the block before commit().
    QTest::newRow("the caller throws after the fourth write") << false;
}

void TransactionTest::failureOnTheLastFileLeavesAllFourUnchanged() {
    QFETCH(bool, storeError);
    Fixture fx;
    {
        // Registration 1 is committed first, so the failed transaction has existing rows it could
        // disturb.
        Transaction tx(L, kFour);
        writeRegistration(1);
        tx.commit();
    }
    // A snapshot of every file, read through separate connections, to compare against after the
    // failure.
    QMap<QString, QStringList> before;
    for (const QString& t : kFour)
        before[t] = fileRows(fx.ledora(), t);
    QCOMPARE(before[QStringLiteral("Colonne")].size(), 2);

    // thrown becomes true only when the exception caught is the one this data row expects.
    bool thrown = false;
    try {
        // Any throw leaves this block with tx never committed. All four files must then match the
        // snapshot.
        Transaction tx(L, kFour);
        // registration 2 goes into Movimenti, Colonne and Finanziario; its cheque takes the
        // key of registration 1's cheque when it fails, so the fourth file refuses it
        Table mov(L, QStringLiteral("Movimenti")), col(L, QStringLiteral("Colonne")),
            fin(L, QStringLiteral("Finanziario")), ass(L, QStringLiteral("Assegni"));
        // The first three tables get only the key fields of registration 2.
        for (Table* t : {&mov, &col, &fin}) {
            t->open();
            t->append();
            (*t)[QStringLiteral("Cassa")].setAsInteger(1);
            (*t)[QStringLiteral("NumeroRegistrazione")].setAsInteger(2);
            (*t)[QStringLiteral("DataRegistrazione")].setAsDate(kDay);
            t->post();
        }
        // an update of a committed row as well, so rollback must restore, not only remove
        col.first();
        col.edit();
        // 999 appears nowhere else, so the count query after the catch shows whether this change
        // survived.
        col[QStringLiteral("ColonnaEntrata")].setAsFloat(999);
        col.post();
        ass.open();
        ass.append();
        ass[QStringLiteral("Cassa")].setAsInteger(1);
        // With storeError set, number 1 with Riga 1 repeats registration 1's cheque and post()
        // throws. Otherwise number 2 posts, and the explicit throw follows.
        ass[QStringLiteral("NumeroRegistrazione")].setAsInteger(storeError ? 1 : 2);
        ass[QStringLiteral("DataRegistrazione")].setAsDate(kDay);
        ass[QStringLiteral("Riga")].setAsInteger(1);
        ass.post();
        if (!storeError)
            throw std::runtime_error("stop");
        tx.commit();
    } catch (const StoreError&) {
        thrown = storeError;
    } catch (const std::runtime_error&) {
        thrown = !storeError;
    }
    QVERIFY(thrown);
    for (const QString& t : kFour)
        QCOMPARE(fileRows(fx.ledora(), t), before[t]);
    // the store shows the same, and the files take a new transaction
    QCOMPARE(countOf(QStringLiteral("Select count(*) From Colonne Where ColonnaEntrata = 999")), 0);
    {
        // A fresh transaction on the same four tables must work after the failed one. Registration
        // 2 now posts cleanly, leaving two cheques.
        Transaction tx(L, kFour);
        writeRegistration(2);
        tx.commit();
    }
    QCOMPARE(countOf(QStringLiteral("Select count(*) From Assegni")), 2);
}

void TransactionTest::committedWorkIsSeenByAnotherConnection() {
    Fixture fx;
    // tx stays open while fileRows reads each file through its own connection.
    Transaction tx(L, kFour);
    writeRegistration(5);
    // not yet committed: another reader sees nothing of it
    for (const QString& t : kFour)
        QVERIFY(fileRows(fx.ledora(), t).isEmpty());
    tx.commit();
    // The counts follow writeRegistration: one header, two column lines, one drawer line and one
    // cheque.
    QCOMPARE(fileRows(fx.ledora(), QStringLiteral("Movimenti")).size(), 1);
    QCOMPARE(fileRows(fx.ledora(), QStringLiteral("Colonne")).size(), 2);
    QCOMPARE(fileRows(fx.ledora(), QStringLiteral("Finanziario")).size(), 1);
    QCOMPARE(fileRows(fx.ledora(), QStringLiteral("Assegni")).size(), 1);
}

void TransactionTest::killedWriterNeverLeavesHalfACommit() {
    Fixture fx;
    const int rounds = 20;
    // hotJournals counts rounds in which a "-journal" file was left beside the tables after the
    // kill.
    int committed = 0, hotJournals = 0;
    for (int round = 0; round < rounds; ++round) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The child is this same executable. main() sends the flag to commitForever().
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--commit-forever")});
        QVERIFY2(child.waitForStarted(), qPrintable(child.errorString()));
        // Waits up to 60 s for "ready", which means the first commit is done.
        QVERIFY2(child.waitForReadyRead(60000), "the writer never committed");
        // A random pause of 5 to 119 ms makes the kill land at different points of the commit
        // loop.
        QThread::msleep(QRandomGenerator::global()->bounded(5, 120));
        ::kill(pid_t(child.processId()), SIGKILL);
        QVERIFY(child.waitForFinished(30000));
        // CrashExit confirms the kill ended the child, not a return.
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);

        // Counted before any connection opens, because SQLite rolls back a hot journal when the
        // file is next opened.
        hotJournals +=
            QDir(fx.ledora()).entryList({QStringLiteral("*-journal")}, QDir::Files).isEmpty() ? 0
                                                                                              : 1;
        // Fresh connections ensure the counts below read the files as the killed child left them.
        Connection::closeAll();
        const int mov = countOf(QStringLiteral("Select count(*) From Movimenti"));
        QVERIFY2(mov >= committed, "committed registrations were lost");
        // Each registration has two Colonne rows and one row in each other table. A half-written
        // commit would break one of these equalities.
        QCOMPARE(countOf(QStringLiteral("Select count(*) From Colonne")), 2 * mov);
        QCOMPARE(countOf(QStringLiteral("Select count(*) From Finanziario")), mov);
        QCOMPARE(countOf(QStringLiteral("Select count(*) From Assegni")), mov);
        // and they are the same registrations
        QCOMPARE(
            countOf(QStringLiteral("Select count(*) From Movimenti m, Finanziario f, Assegni a "
                                   "Where m.NumeroRegistrazione = f.NumeroRegistrazione "
                                   "And m.NumeroRegistrazione = a.NumeroRegistrazione")),
            mov);
        // Numbers start at 1 with no gaps, so the highest equals the count. For example, three
        // committed registrations give a maximum of 3.
        QCOMPARE(countOf(QStringLiteral("Select max(NumeroRegistrazione) From Colonne")), mov);
        for (const QString& t : kFour) {
            // The Query is built before its table is attached and opened only after the count
            // below has attached it.
            Query ic(L, QStringLiteral("PRAGMA \"%1\".integrity_check").arg(t));
            // PRAGMA names no table in its own words: attach by reading the table first
            countOf(QStringLiteral("Select count(*) From ") + t);
            ic.open();
            QCOMPARE(ic.fields(0).asString(), QStringLiteral("ok"));
        }
        committed = mov;
    }
    // Each round waited for at least one commit, so 20 rounds leave at least 20 registrations.
    QVERIFY(committed >= rounds);
    qInfo("%d registrations committed; %d of %d kills left a journal to roll back", committed,
          hotJournals, rounds);
}

int main(int argc, char** argv) {
    // Checked before the QCoreApplication and test runner are set up, so the child only commits.
    if (argc >= 2 && std::strcmp(argv[1], "--commit-forever") == 0)
        return commitForever();
    QCoreApplication app(argc, argv);
    TransactionTest t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_transaction.moc"
