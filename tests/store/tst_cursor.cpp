/*
 * Tests the store's table cursor and its queries on the Fixture's archive: walking rows in order,
 * key lookup, ranges, editing, appending, and paging both ways over 300 rows. They also check what
 * a cursor sees inside a write Transaction and inside a ReadTransaction. Each test builds its own
 * Fixture. All but the paging test load the reference data that fills DsColonne and Gruppi, while
 * the paging test fills Movimenti itself.
 */
#include "Fixture.h"

#include "store/Query.h"
#include "store/ReadTransaction.h"
#include "store/StoreError.h"
#include "store/Table.h"

#include <QtTest>

using namespace store;

class CursorTest : public QObject {
    Q_OBJECT
private slots:
    void walkFindRangeAndEdit();
    void pagingOverManyRowsBothWays();
    void openedForAppendingReadsWhenLookedAt();
    void readsInAWriteTransactionSeeItsOwnWrites();
    void aWalkEndsWithItsReadOnly();
};

void CursorTest::walkFindRangeAndEdit() {
    Fixture fx;
    fx.loadReferenceData();
    // The table can be named with its file extension, and the name still opens DsColonne.
    Table t(QStringLiteral("Ledora"), QStringLiteral("DsColonne.DB"));
    t.open();
    QStringList order;
    for (t.first(); !t.eof(); t.next())
        order << t[QStringLiteral("Colonna")].asString();
    QCOMPARE(order, QStringList({"AGEN", "CASS", "SOSP"}));
    t.setIndexName(QStringLiteral("IdxColonna"));
    QVERIFY(t.findKey({"CASS"}));
    QCOMPARE(t[QStringLiteral("Descrizione")].asString(), QStringLiteral("CASSA CONTANTI"));
    // A failed findKey leaves the cursor on the row it was on, CASS.
    QVERIFY(!t.findKey({"XXXX"}));
    QCOMPARE(t[QStringLiteral("Colonna")].asString(), QStringLiteral("CASS"));
    t.edit();
    t[QStringLiteral("Descrizione")].setAsString(QStringLiteral("CASSA"));
    t.post();
    QCOMPARE(t[QStringLiteral("Descrizione")].asString(), QStringLiteral("CASSA"));
    t.close();

    Table g(QStringLiteral("Ledora"), QStringLiteral("Gruppi"));
    // Setting a range of {2} before open narrows the table to a single Gruppi row.
    g.setRange({2});
    g.open();
    QCOMPARE(g.recordCount(), 1);
    QCOMPARE(g[QStringLiteral("Descrizione")].asString(), QStringLiteral("IMPEGNI"));
    g.close();

    // The query is accepted with keywords in mixed case such as "Group bY". Grouping gives one row
    // per Colonna, 3 in all.
    Query q(
        QStringLiteral("Ledora"),
        QStringLiteral("Select Colonna, Sum(Visualizzazione) as S From DsColonne Group bY Colonna "
                       "Order By Colonna"));
    q.open();
    QCOMPARE(q.recordCount(), 3);
    q.last();
    QCOMPARE(q.fieldByName(QStringLiteral("Colonna")).asString(), QStringLiteral("SOSP"));
}

void CursorTest::openedForAppendingReadsWhenLookedAt() {
    Fixture fx;
    fx.loadReferenceData();
    const auto colonna = [](Table& t) { return t[QStringLiteral("Colonna")].asString(); };
    // a look at the rows reads them as open() would have
    Table looked(QStringLiteral("Ledora"), QStringLiteral("DsColonne"));
    // openForAppend reads no rows up front. Asking for eof or for a field reads them then, from
    // the first row.
    looked.openForAppend();
    QVERIFY(!looked.eof());
    QCOMPARE(colonna(looked), QStringLiteral("AGEN"));
    looked.next();
    QCOMPARE(colonna(looked), QStringLiteral("CASS"));
    looked.close();

    // the row being appended stays what was typed, whatever is looked at meanwhile
    Table t(QStringLiteral("Ledora"), QStringLiteral("DsColonne"));
    t.openForAppend();
    t.append();
    t[QStringLiteral("Colonna")].setAsString(QStringLiteral("FUTU"));
    t[QStringLiteral("Visualizzazione")].setAsInteger(4);
    QCOMPARE(colonna(t), QStringLiteral("FUTU"));
    // Asking isEmpty during the append does not move the cursor off the row being typed.
    QVERIFY(!t.isEmpty());
    QCOMPARE(colonna(t), QStringLiteral("FUTU"));
    t.post();
    QCOMPARE(colonna(t), QStringLiteral("FUTU"));
    // cancelled, the append leaves the cursor on the table's rows
    t.close();
    t.openForAppend();
    t.append();
    // Cancelling the append puts the cursor back on the first row, AGEN. Walking then shows the
    // row posted above last of the four.
    t.cancel();
    QCOMPARE(colonna(t), QStringLiteral("AGEN"));
    QStringList order;
    for (t.first(); !t.eof(); t.next())
        order << colonna(t);
    QCOMPARE(order, QStringList({"AGEN", "CASS", "SOSP", "FUTU"}));
}

// A read repeated inside a write transaction gives the rows as they are after the
// transaction's own writes, whichever cursor or statement made them.
void CursorTest::readsInAWriteTransactionSeeItsOwnWrites() {
    Fixture fx;
    fx.loadReferenceData();
    const QString L = QStringLiteral("Ledora");
    // The transaction lists both tables. Cursors t and other share DsColonne, and g reads Gruppi.
    Transaction tx(L, {QStringLiteral("DsColonne"), QStringLiteral("Gruppi")});
    Table t(L, QStringLiteral("DsColonne")), other(L, QStringLiteral("DsColonne"));
    Table g(L, QStringLiteral("Gruppi"));
    const auto walk = [](Table& c) {
        QStringList rows;
        for (c.first(); !c.eof(); c.next())
            rows << c[QStringLiteral("Colonna")].asString() + '=' +
                        c[QStringLiteral("Descrizione")].asString();
        return rows;
    };
    t.open();
    g.open();
    const QStringList before = walk(t);
    const int groups = g.recordCount();
    QCOMPARE(before.size(), 3);
    // another cursor appends
    other.openForAppend();
    other.append();
    other[QStringLiteral("Colonna")].setAsString(QStringLiteral("FUTU"));
    other[QStringLiteral("Descrizione")].setAsString(QStringLiteral("FUTURI"));
    other[QStringLiteral("Visualizzazione")].setAsInteger(4);
    // Posting through the other cursor adds FUTU. A walk of t then shows it last, and the count
    // becomes 4.
    other.post();
    QCOMPARE(walk(t), before + QStringList{"FUTU=FUTURI"});
    QCOMPARE(t.recordCount(), 4);
    // a statement changes a row
    Query q(L, QStringLiteral("Update DsColonne Set Descrizione = :D Where Colonna = 'CASS'"));
    q.setParam(QStringLiteral("D"), QStringLiteral("CASSA"));
    // execSQL returns the number of rows changed, here 1.
    QCOMPARE(q.execSQL(), 1);
    QVERIFY(walk(t).contains(QStringLiteral("CASS=CASSA")));
    // and the cursor's own edit and removal
    t.first();
    t.edit();
    t[QStringLiteral("Descrizione")].setAsString(QStringLiteral("AGENZIA"));
    t.post();
    QCOMPARE(walk(t).first(), QStringLiteral("AGEN=AGENZIA"));
    // The last row, FUTU, is removed, which brings the walk back to 3 rows.
    t.last();
    t.remove();
    QCOMPARE(walk(t).size(), 3);
    // the other table read meanwhile is as it was
    QCOMPARE(g.recordCount(), groups);
    // Gruppi's count is unchanged, so writes to DsColonne did not reach it.
    tx.commit();
}

// Inside a read a walk that reached the last page of a table ends there; a later read, or a
// walk outside any, finds the rows written since.
void CursorTest::aWalkEndsWithItsReadOnly() {
    Fixture fx;
    fx.loadReferenceData();
    const QString L = QStringLiteral("Ledora");
    const QStringList tables{QStringLiteral("DsColonne")};
    // Each append commits a transaction of its own, so it happens outside any read.
    const auto append = [&](const QString& colonna, int position) {
        Transaction tx(L, tables);
        Table other(L, QStringLiteral("DsColonne"));
        other.openForAppend();
        other.append();
        other[QStringLiteral("Colonna")].setAsString(colonna);
        other[QStringLiteral("Descrizione")].setAsString(colonna);
        other[QStringLiteral("Visualizzazione")].setAsInteger(position);
        other.post();
        tx.commit();
    };
    Table t(L, QStringLiteral("DsColonne"));
    const auto here = [&t] { return t[QStringLiteral("Colonna")].asString(); };
    {
        ReadTransaction read(L, tables);
        t.open(); // the three rows, in one page that came back short
        // Two steps forward reach SOSP, and one more sets eof while the cursor stays on SOSP.
        t.next();
        t.next();
        QVERIFY(!t.eof());
        const QString last = here();
        t.next();
        QVERIFY(t.eof());
        QCOMPARE(here(), last);
        t.prior(); // back on the row before the last
    }
    append(QStringLiteral("FUTU"), 4);
    {
        ReadTransaction read(L, tables);
        // In a new read, starting from CASS, the walk goes to SOSP and then to the FUTU appended
        // between the reads.
        t.next();
        t.next();
        QVERIFY(!t.eof());
        QCOMPARE(here(), QStringLiteral("FUTU"));
        t.next();
        QVERIFY(t.eof());
        // Stepping back from eof leaves t on SOSP before FUTX is appended, with no read open.
        t.prior();
    }
    append(QStringLiteral("FUTX"), 5);
    // Outside any read the walk finds FUTX after FUTU, and the count is 5.
    t.next();
    QCOMPARE(here(), QStringLiteral("FUTU"));
    t.next();
    QVERIFY(!t.eof());
    QCOMPARE(here(), QStringLiteral("FUTX"));
    t.next();
    QVERIFY(t.eof());
    QCOMPARE(t.recordCount(), 5);
}

void CursorTest::pagingOverManyRowsBothWays() {
    Fixture fx;
    Table t(QStringLiteral("Ledora"), QStringLiteral("Movimenti"));
    // The table is opened before the Transaction starts, and the appends are made inside it.
    t.open();
    Transaction tx(QStringLiteral("Ledora"), {QStringLiteral("Movimenti")});
    // 300 rows with the same desk and date, numbered 1 to 300, so that walks must cross from page
    // to page.
    for (int i = 1; i <= 300; ++i) {
        t.append();
        t[QStringLiteral("Cassa")].setAsInteger(1);
        t[QStringLiteral("NumeroRegistrazione")].setAsInteger(i);
        t[QStringLiteral("DataRegistrazione")].setAsDate(QDate(2001, 12, 11));
        t.post();
    }
    tx.commit();
    t.first();
    int n = 0, last = 0;
    while (!t.eof()) {
        const int k = t[QStringLiteral("NumeroRegistrazione")].asInteger();
        // Each number must be larger than the one before, so no row is repeated or skipped out of
        // order when crossing pages.
        QVERIFY(k > last);
        last = k;
        ++n;
        t.next();
    }
    QCOMPARE(n, 300);
    t.last();
    n = 0;
    while (!t.bof()) {
        ++n;
        t.prior();
    }
    QCOMPARE(n, 300);
    QCOMPARE(t.recordCount(), 300);
    // The key is desk, number and date. The row numbered 150 is at recNo 150, so recNo counts from
    // 1.
    QVERIFY(t.findKey({1, 150, QDate(2001, 12, 11)}));
    QCOMPARE(t.recNo(), 150);
    // This transaction is never committed.
    Transaction removal(QStringLiteral("Ledora"), {QStringLiteral("Movimenti")});
    t.remove();
    // After the removal, the cursor sits on the next row, 151.
    QCOMPARE(t[QStringLiteral("NumeroRegistrazione")].asInteger(), 151);
    t.append();
    t[QStringLiteral("Cassa")].setAsInteger(1);
    t[QStringLiteral("NumeroRegistrazione")].setAsInteger(2);
    t[QStringLiteral("DataRegistrazione")].setAsDate(QDate(2001, 12, 11));
    // Number 2 already exists with the same desk and date, so the post throws. cancel then drops
    // the unposted row.
    QVERIFY_THROWS_EXCEPTION(StoreError, t.post());
    t.cancel();
}

QTEST_MAIN(CursorTest)
#include "tst_cursor.moc"
