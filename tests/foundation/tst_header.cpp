// Agency header: registration numbers, counters, working dates, the start-up read.
#include "Fixture.h"

#include "AgencyHeader.h"
#include "NemboLib.h"

#include "store/Query.h"
#include "store/StoreError.h"
#include "store/Table.h"

#include <QCoreApplication>
#include <QProcess>
#include <QtTest>

#include <cstring>

using store::StoreError;
using store::Table;

namespace {

// Alias of the current archives, used by every header table in this file.
const QString L = QStringLiteral("Ledora");

// The caller owns the returned table; the tests hold it in a unique_ptr.
Table* newHeader() {
    return new Table(L, QStringLiteral("IntestazioneAgenzia.DB"));
}

// Snapshot of the counters of desks 1, 2, 3, 4 and 9, read through the fixture, so a test can
// check that only one of them moved.
QVariantMap counters() {
    QVariantMap m;
    for (int c : {1, 2, 3, 4, 9})
        m[CounterField(c)] = Fixture::header(CounterField(c));
    return m;
}

// Child mode: advances the counter of a desk the given number of times.
int advanceMany(int cassa, int times) {
    try {
        // The child opens its own table, so each process works through its own handle. A
        // StoreError goes to stderr and exit code 1, which fails the parent's exit-code check.
        Table h(L, QStringLiteral("IntestazioneAgenzia.DB"));
        for (int i = 0; i < times; ++i)
            AdvanceRegistrationCounter(h, cassa);
    } catch (const StoreError& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}

} // namespace

class HeaderTest : public QObject {
    Q_OBJECT
private slots:
    void nextNumberReadsWithoutWriting_data();
    void nextNumberReadsWithoutWriting();
    void advanceTouchesOnlyItsDesk();
    void workingDateByDesk_data();
    void workingDateByDesk();
    void routinesLeaveTheHeaderClosed();
    void deskWithoutCounterIsAMissingFieldError();
    void startUpRead();
    void accountingFlagIsExact_data();
    void accountingFlagIsExact();
    void twoProcessesAdvancingNeverLoseAnIncrement();
};

// Rows give the stored counter, the number it yields and its printed form. 123455 gives 123456,
// shown with all six digits: the format pads to five but never truncates.
void HeaderTest::nextNumberReadsWithoutWriting_data() {
    QTest::addColumn<int>("counter");
    QTest::addColumn<int>("next");
    QTest::addColumn<QString>("shown");
    QTest::newRow("fresh counter") << 0 << 1 << "00001";
    QTest::newRow("41") << 41 << 42 << "00042";
    QTest::newRow("more than five digits") << 123455 << 123456 << "123456";
}

void HeaderTest::nextNumberReadsWithoutWriting() {
    QFETCH(int, counter);
    QFETCH(int, next);
    QFETCH(QString, shown);
    Fixture fx;
    Fixture::setHeader({{"NumRegCassa1", counter}});
    std::unique_ptr<Table> h(newHeader());
    QCOMPARE(NextRegistrationNumber(*h, 1), next);
    // Asking twice must give the same number, showing that reading reserves nothing.
    QCOMPARE(NextRegistrationNumber(*h, 1), next); // asking again takes nothing
    QCOMPARE(FormatRegistrationNumber(next), shown);
    // The stored counter is still the value set, so NextRegistrationNumber never writes.
    QCOMPARE(Fixture::header(QStringLiteral("NumRegCassa1")).toInt(), counter);
}

void HeaderTest::advanceTouchesOnlyItsDesk() {
    Fixture fx;
    Fixture::setHeader({{"NumRegCassa1", 10},
                        {"NumRegCassa2", 20},
                        {"NumRegCassa3", 30},
                        {"NumRegCassa4", 40},
                        {"NumRegCassa9", 90}});
    QVariantMap expected = counters();
    std::unique_ptr<Table> h(newHeader());
    // Counters start at 10, 20, 30, 40 and 90. Advancing desk 2 makes it 21, and its next number
    // is then 22.
    AdvanceRegistrationCounter(*h, 2);
    expected[QStringLiteral("NumRegCassa2")] = 21;
    QCOMPARE(counters(), expected);
    QCOMPARE(NextRegistrationNumber(*h, 2), 22);
    // Two advances on desk 9 take 90 to 92, with the other desks unchanged.
    AdvanceRegistrationCounter(*h, 9);
    AdvanceRegistrationCounter(*h, 9);
    expected[QStringLiteral("NumRegCassa9")] = 92;
    QCOMPARE(counters(), expected);
}

void HeaderTest::workingDateByDesk_data() {
    QTest::addColumn<int>("cassa");
    QTest::addColumn<QDate>("expected");
    QTest::newRow("main desk") << 1 << QDate(2001, 12, 11);
    QTest::newRow("secondary 2") << 2 << QDate(2001, 12, 11);
    QTest::newRow("secondary 3") << 3 << QDate(2001, 12, 11);
    QTest::newRow("desk 4") << 4 << QDate(2001, 12, 4);
    QTest::newRow("desk 9") << 9 << QDate(2001, 12, 9);
    // Only desks 4 and 9 get a date of their own. Desks 1 to 3 and desk 5, which has no counter,
    // all get 11/12/2001.
    QTest::newRow("no counter, still the working date") << 5 << QDate(2001, 12, 11);
}

void HeaderTest::workingDateByDesk() {
    QFETCH(int, cassa);
    QFETCH(QDate, expected);
    Fixture fx;
    Fixture::setHeader({{"DataCassa4", QDate(2001, 12, 4)}, {"DataCassa9", QDate(2001, 12, 9)}});
    std::unique_ptr<Table> h(newHeader());
    QCOMPARE(CashDeskWorkingDate(*h, cassa), expected);
}

// Each routine closes the table even when the caller opened it beforehand.
void HeaderTest::routinesLeaveTheHeaderClosed() {
    Fixture fx;
    std::unique_ptr<Table> h(newHeader());
    h->open();
    NextRegistrationNumber(*h, 1);
    QVERIFY(!h->active());
    h->open();
    CashDeskWorkingDate(*h, 4);
    QVERIFY(!h->active());
    h->open();
    AdvanceRegistrationCounter(*h, 1);
    QVERIFY(!h->active());
    // a caller that reads on opens it again and sees the new value
    h->open();
    // The fixture's counter starts at 0 here, so one advance stores 1.
    QCOMPARE((*h)[QStringLiteral("NumRegCassa1")].asInteger(), 1);
}

void HeaderTest::deskWithoutCounterIsAMissingFieldError() {
    Fixture fx;
    const QVariantMap before = counters();
    std::unique_ptr<Table> h(newHeader());
    // Pass 0 asks for the next number and pass 1 advances. Both must fail with a message naming
    // the missing field NumRegCassa5.
    for (int pass = 0; pass < 2; ++pass) {
        try {
            if (pass == 0)
                NextRegistrationNumber(*h, 5);
            else
                AdvanceRegistrationCounter(*h, 5);
            QFAIL("desk 5 was numbered");
        } catch (const StoreError& e) {
            QVERIFY2(e.message().contains(QStringLiteral("NumRegCassa5")), qPrintable(e.message()));
        }
        // A failed call must still leave the table closed.
        QVERIFY(!h->active());
    }
    QCOMPARE(counters(), before);
    // nothing left locked: the next advance goes through
    AdvanceRegistrationCounter(*h, 1);
    QCOMPARE(Fixture::header(QStringLiteral("NumRegCassa1")).toInt(), 1);
}

void HeaderTest::startUpRead() {
    // With 4 given to the fixture, the header is expected to report desk 4 as the operating desk
    // and its date as the working date.
    Fixture fx(4);
    Fixture::setHeader(
        {{"DataCassa4", QDate(2001, 12, 4)}, {"Citta", "MILANO"}, {"FlagCoge", "SI"}});
    AgencyHeaderInfo info = ReadAgencyHeader();
    QVERIFY(info.present);
    QCOMPARE(info.cassaOperativa, 4);
    QCOMPARE(info.workingDate, QDate(2001, 12, 4));
    // The desk text joins the desk number and its date in dd/MM/yyyy form.
    QCOMPARE(info.cassaText, QStringLiteral("Cassa 4 - 04/12/2001"));
    QCOMPARE(info.descrizioneAG, QStringLiteral("AGENZIA GENERALE"));
    QCOMPARE(info.valoreEuro, 1936.27);
    QCOMPARE(info.citta, QStringLiteral("MILANO"));
    QVERIFY(CogeEnabled(info));

    // an empty header copies nothing
    Table h(L, QStringLiteral("IntestazioneAgenzia"));
    {
        // The header is emptied inside a committed transaction, so ReadAgencyHeader then finds no
        // row at all.
        store::Transaction tx(L, {h.tableName()});
        h.emptyTable();
        tx.commit();
    }
    info = ReadAgencyHeader();
    QVERIFY(!info.present);
    // With no row, every field keeps its default: zero, 0.0 or empty.
    QCOMPARE(info.cassaOperativa, 0);
    QCOMPARE(info.valoreEuro, 0.0);
    QVERIFY(info.cassaText.isEmpty());
    QVERIFY(info.descrizioneAG.isEmpty());
}

void HeaderTest::accountingFlagIsExact_data() {
    QTest::addColumn<QString>("flag");
    QTest::addColumn<bool>("on");
    // Only the exact uppercase "SI" turns the accounting flag on; lowercase, "S" and blank all
    // leave it off.
    QTest::newRow("SI") << "SI" << true;
    QTest::newRow("si") << "si" << false;
    QTest::newRow("S") << "S" << false;
    QTest::newRow("NO") << "NO" << false;
    QTest::newRow("blank") << "" << false;
}

void HeaderTest::accountingFlagIsExact() {
    QFETCH(QString, flag);
    QFETCH(bool, on);
    AgencyHeaderInfo info;
    info.flagCoge = flag;
    QCOMPARE(CogeEnabled(info), on);
}

// Two copies of this program each advance desk 1 500 times, starting from 7. Any increment lost
// between the processes would leave less than 1007.
void HeaderTest::twoProcessesAdvancingNeverLoseAnIncrement() {
    Fixture fx;
    Fixture::setHeader({{"NumRegCassa1", 7}});
    QProcess a, b;
    for (QProcess* p : {&a, &b}) {
        // Forwarded channels let a child's StoreError text appear in the test's own output.
        p->setProcessChannelMode(QProcess::ForwardedChannels);
        p->start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--advance"), QStringLiteral("1"), QStringLiteral("500")});
    }
    for (QProcess* p : {&a, &b}) {
        // Each child gets up to 240 seconds for its 500 advances.
        QVERIFY(p->waitForFinished(240000));
        QCOMPARE(p->exitStatus(), QProcess::NormalExit);
        QCOMPARE(p->exitCode(), 0);
    }
    QCOMPARE(Fixture::header(QStringLiteral("NumRegCassa1")).toInt(), 1007);
    // Desk 2 must stay at 0, so the children advanced only the desk they were given.
    QCOMPARE(Fixture::header(QStringLiteral("NumRegCassa2")).toInt(), 0);
}

// The child mode is checked before QCoreApplication and QTest run. argv[2] is the desk and argv[3]
// the count, both read with atoi.
int main(int argc, char** argv) {
    if (argc >= 4 && std::strcmp(argv[1], "--advance") == 0)
        return advanceMany(std::atoi(argv[2]), std::atoi(argv[3]));
    QCoreApplication app(argc, argv);
    HeaderTest t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_header.moc"
