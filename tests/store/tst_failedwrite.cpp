// A statement that fails inside a write transaction: the caller is told why in Italian, nothing
// of the transaction lands (the rows written before the failure included), and the next
// transaction works. On a server the failed transaction refuses every further statement until
// it ends, since the server would not run them.
#include "Fixture.h"
#include "StoreMessage.h"

#include "store/Aliases.h"
#include "store/Query.h"
#include "store/StoreError.h"
#include "store/Table.h"

#include <QtTest>

using namespace store;

namespace {

const QString kTable = QStringLiteral("Movimenti");

QVariantMap registration(int number) {
    return {{QStringLiteral("Cassa"), 1},
            {QStringLiteral("NumeroRegistrazione"), number},
            {QStringLiteral("DataRegistrazione"), QDate(2001, 12, 11)},
            {QStringLiteral("CausaleMastrino"), QStringLiteral("GIRO")},
            {QStringLiteral("DescrizioneOperazione"), QStringLiteral("PROVA %1").arg(number)}};
}

} // namespace

class FailedWriteTest : public QObject {
    Q_OBJECT
private slots:
    void failureRollsBackAndTheNextTransactionWorks_data();
    void failureRollsBackAndTheNextTransactionWorks();
};

void FailedWriteTest::failureRollsBackAndTheNextTransactionWorks_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("message");
    QTest::newRow("repeated key") << "key"
                                  << "Violazione di chiave";
    QTest::newRow("statement the engine refuses") << "sql"
                                                  << "Errore nell'istruzione SQL";
}

void FailedWriteTest::failureRollsBackAndTheNextTransactionWorks() {
    QFETCH(QString, how);
    QFETCH(QString, message);
    Fixture fx;
    {
        Transaction tx(kLedora, {kTable});
        Table t(kLedora, kTable);
        t.open();
        t.appendRow(registration(1));
        const QString error = messageOf([&] {
            if (how == QLatin1String("key")) {
                t.appendRow(registration(1));
            } else {
                Query q(kLedora, QStringLiteral("Update Movimenti Set NoSuchField = 1"));
                q.execSQL();
            }
        });
        QVERIFY2(error.contains(message), qPrintable(error));
        if (Fixture::onServer()) {
            // nothing more runs in it, and it cannot be committed
            QVERIFY(!messageOf([&] { t.appendRow(registration(2)); }).isEmpty());
            QVERIFY(!messageOf([&] { tx.commit(); }).isEmpty());
        }
        t.cancel();
        t.close();
    } // not committed: rolled back
    QCOMPARE(Fixture::count(kLedora, kTable), 0);

    Transaction tx(kLedora, {kTable});
    Table t(kLedora, kTable);
    t.open();
    t.appendRow(registration(7));
    t.close();
    tx.commit();
    QCOMPARE(Fixture::count(kLedora, kTable), 1);
}

QTEST_GUILESS_MAIN(FailedWriteTest)
#include "tst_failedwrite.moc"
