// A write to an archive table outside a transaction is a programming error: it is refused and
// leaves the table as it was; inside a transaction, and on any other table, writing goes on.
#include "Fixture.h"

#include "store/Aliases.h"
#include "store/Connection.h"
#include "store/Query.h"
#include "store/StoreError.h"
#include "store/Table.h"
#include "store/WriteGuard.h"

#include <QtTest>

using namespace store;

class WriteGuardTest : public QObject {
    Q_OBJECT
private slots:
    void archiveWritesNeedATransaction_data();
    void archiveWritesNeedATransaction();
    void otherTablesAndTheSwitch();
};

void WriteGuardTest::archiveWritesNeedATransaction_data() {
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("field");
    for (const char* t : {"Movimenti", "Colonne", "Finanziario", "Assegni", "Titoli", "Coge"})
        QTest::newRow(t) << QString::fromLatin1(t) << QStringLiteral("Cassa");
    QTest::newRow("IntestazioneAgenzia.DB")
        << QStringLiteral("IntestazioneAgenzia.DB") << QStringLiteral("CassaOperativa");
}

void WriteGuardTest::archiveWritesNeedATransaction() {
    QFETCH(QString, table);
    QFETCH(QString, field);
    Fixture fx;
    QVERIFY(WriteGuard::strict());
    Table t(kLedora, table);
    t.open();
    const int before = t.recordCount();

    // append and post: refused, nothing written
    t.append();
    t[field].setAsInteger(7);
    QVERIFY_THROWS_EXCEPTION(StoreError, t.post());
    t.cancel();
    QCOMPARE(Fixture::count(kLedora, table), before);

    // the same inside a transaction
    {
        Transaction tx(kLedora, {table});
        t.append();
        t[field].setAsInteger(7);
        t.post();
        tx.commit();
    }
    QCOMPARE(Fixture::count(kLedora, table), before + 1);

    // edit, delete and emptying: refused outside, the row stays as it was
    t.last();
    t.edit();
    t[field].setAsInteger(8);
    QVERIFY_THROWS_EXCEPTION(StoreError, t.post());
    t.cancel();
    QVERIFY_THROWS_EXCEPTION(StoreError, t.remove());
    QVERIFY_THROWS_EXCEPTION(StoreError, t.emptyTable());
    t.close();
    QCOMPARE(Fixture::count(kLedora, table), before + 1);
    Query q(kLedora,
            QStringLiteral("Select Max(%1) From %2").arg(field, Connection::baseName(table)));
    q.open();
    QCOMPARE(q.fields(0).asInteger(), 7);
}

void WriteGuardTest::otherTablesAndTheSwitch() {
    Fixture fx;
    // reference and work tables are written without one
    Fixture::addRow(kLedoraLocale, QStringLiteral("ColonneTmp"), {{"Colonna", "AGEN"}});
    Table ref(kLedora, QStringLiteral("Zone"));
    ref.open();
    ref.append();
    ref[QStringLiteral("Codice")].setAsString(QStringLiteral("MI01"));
    ref.post();
    ref.close();
    QCOMPARE(Fixture::count(kLedora, QStringLiteral("Zone")), 1);
    QVERIFY(WriteGuard::isArchiveTable(QStringLiteral("titoli.DB")));
    QVERIFY(!WriteGuard::isArchiveTable(QStringLiteral("MovimentiTmp")));

    // with the check off (a release build), the write goes through
    WriteGuard::setStrict(false);
    Table mov(kLedora, QStringLiteral("Movimenti"));
    mov.open();
    mov.append();
    mov[QStringLiteral("Cassa")].setAsInteger(1);
    mov.post();
    mov.close();
    WriteGuard::setStrict(true);
    QCOMPARE(Fixture::count(kLedora, QStringLiteral("Movimenti")), 1);
}

QTEST_GUILESS_MAIN(WriteGuardTest)
#include "tst_writeguard.moc"
