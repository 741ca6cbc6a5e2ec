// Moving a cursor that holds an untouched new row: the row is dropped and the cursor stays
// on the row it came from; that is no move.
#include "Fixture.h"

#include "store/Table.h"

#include <QtTest>

using namespace store;

class PendingRowTest : public QObject {
    Q_OBJECT
private slots:
    void moveByFromUntouchedNewRow();
};

void PendingRowTest::moveByFromUntouchedNewRow() {
    Fixture fx;
    Fixture::addRow(QStringLiteral("LedoraLocale"), QStringLiteral("FinanziarioTmp"),
                    {{"NumeroCC", "A"}});
    Fixture::addRow(QStringLiteral("LedoraLocale"), QStringLiteral("FinanziarioTmp"),
                    {{"NumeroCC", "B"}});
    Table t(QStringLiteral("LedoraLocale"), QStringLiteral("FinanziarioTmp"));
    // as a rule that appends a fresh row right after a save does
    t.AfterPost = [](Dataset& ds) { ds.append(); };
    t.open();
    t.last();
    t.edit();
    t[QStringLiteral("ContanteEuro")].setAsFloat(5);
    t.post();
    QCOMPARE(t.state(), Dataset::State::Insert);
    QCOMPARE(t.moveBy(1), 0); // the fresh row goes, the last row has no next one
    QCOMPARE(t.state(), Dataset::State::Browse);
    QCOMPARE(t[QStringLiteral("NumeroCC")].asString(), QStringLiteral("B"));
    t.append();
    QCOMPARE(t.moveBy(-1), -1);
    QCOMPARE(t[QStringLiteral("NumeroCC")].asString(), QStringLiteral("A"));
    QCOMPARE(t.recordCount(), 2);
}

QTEST_GUILESS_MAIN(PendingRowTest)
#include "tst_pendingrow.moc"
