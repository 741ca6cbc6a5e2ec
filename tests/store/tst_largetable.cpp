// Opening, walking and appending on an archive of a million rows touch a page of rows, not
// the archive: the rows handed to the cursor and the engine's instructions run are counted.
#include "Fixture.h"

#include "store/Aliases.h"
#include "store/Connection.h"
#include "store/Query.h"
#include "store/Table.h"
#include "store/WorkMeter.h"

#include <QtTest>

using namespace store;

namespace {

const int kRows = 1000000;

class CountingTable : public Table {
public:
    using Table::Table;
    int fetched = 0;

protected:
    QVector<Row> fetch(Dir dir, const Row* anchor, bool inclusive, int limit) override {
        const QVector<Row> rows = Table::fetch(dir, anchor, inclusive, limit);
        fetched += int(rows.size());
        return rows;
    }
};

// A year of lines for the whole archive, written in one statement.
void fillColonne() {
    Transaction tx(kLedora, {QStringLiteral("Colonne")});
    Query q(
        kLedora,
        QStringLiteral(
            "WITH RECURSIVE n(x) AS (SELECT 0 UNION ALL SELECT x + 1 FROM n WHERE x < 999999) "
            "INSERT INTO Colonne (Cassa, NumeroRegistrazione, DataRegistrazione, Colonna, "
            "Riga, Polizza, Quietanza, "
            "DescrizioneOperazione, ColonnaEntrata, ColonnaUscita, Spef, CausaleMastrino) "
            "SELECT 1 + (x % 3), x / 3, date('2001-01-01', '+' || (x / 3000) || ' days'), "
            "CASE x % 4 WHEN 0 THEN 'AGEN' WHEN 1 THEN 'CASS' WHEN 2 THEN 'SOSP' ELSE 'PREM' "
            "END, 1, "
            "'00000000', '0000000000', 'INCASSO PREMI', (x % 997) * 1.5, 0, '', 'GIRO' FROM n"));
    QCOMPARE(q.execSQL(), kRows);
    tx.commit();
}

} // namespace

class LargeTableTest : public QObject {
    Q_OBJECT
private slots:
    void openWalkAndAppendReadOnlyAPage();
};

void LargeTableTest::openWalkAndAppendReadOnlyAPage() {
    Fixture fx;
    fillColonne();
    if (QTest::currentTestFailed())
        return;
    Connection& conn = Connection::forAlias(kLedora);

    // the yardstick: one pass over the archive
    qint64 scan = 0;
    {
        Query q(kLedora,
                QStringLiteral("Select count(ColonnaEntrata), Sum(ColonnaEntrata) From Colonne"));
        WorkMeter c(conn);
        q.open();
        QCOMPARE(q.fields(0).asInteger(), kRows);
        scan = c.instructions();
    }

    CountingTable t(kLedora, QStringLiteral("Colonne.db"));
    qint64 work = 0;
    {
        WorkMeter c(conn);
        t.open();
        for (int i = 0; i < 100; ++i)
            t.next();
        t.last();
        t.prior();
        Transaction tx(kLedora, {QStringLiteral("Colonne")});
        t.append();
        t[QStringLiteral("Cassa")].setAsInteger(1);
        t[QStringLiteral("NumeroRegistrazione")].setAsInteger(7);
        t[QStringLiteral("DataRegistrazione")].setAsDate(QDate(2001, 1, 1));
        t[QStringLiteral("Colonna")].setAsString(QStringLiteral("AGEN"));
        t[QStringLiteral("ColonnaEntrata")].setAsFloat(10);
        t.post();
        // numbered after the registration's own line, found through the key, not the archive
        QCOMPARE(t[QStringLiteral("Riga")].asInteger(), 2);
        tx.commit();
        t.close();
        work = c.instructions();
    }
    qInfo("one pass: %lld instructions; open, walk, append: %lld instructions, %d rows fetched",
          scan, work, t.fetched);
    QVERIFY2(t.fetched <= 5 * 64, qPrintable(QString::number(t.fetched)));
    QVERIFY2(work * 100 < scan, qPrintable(QStringLiteral("%1 of %2").arg(work).arg(scan)));
}

QTEST_GUILESS_MAIN(LargeTableTest)
#include "tst_largetable.moc"
