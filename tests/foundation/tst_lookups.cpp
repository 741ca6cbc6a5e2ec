// Look-ups of the reference tables by their exact keys, with the texts for a missing code.
#include "Fixture.h"

#include "Lookups.h"

#include <QtTest>

// Checks reference look-ups against the reference data that the fixture loads.
class LookupsTest : public QObject {
    Q_OBJECT
private slots:
    // One fixture serves every test in the class. Its reference data is loaded once, and the tests
    // only read it.
    void initTestCase();
    void cleanupTestCase();
    void movementReasons();
    void banksAndBranches_data();
    void banksAndBranches();
    void columnsAndGroups();
    void bankAccountsByNumber();
    void accountingReasonsAndAccounts();

private:
    // Owned by the test object: created in initTestCase and deleted in cleanupTestCase.
    Fixture* fx_ = nullptr;
};

void LookupsTest::initTestCase() {
    fx_ = new Fixture;
    fx_->loadReferenceData();
}

void LookupsTest::cleanupTestCase() {
    delete fx_;
}

void LookupsTest::movementReasons() {
    QVERIFY(Lookups::CausaleExists(QStringLiteral("MO01")));
    QCOMPARE(Lookups::CausaleText(QStringLiteral("VERS")), QStringLiteral("VERSAMENTO IN BANCA"));
    // An unknown reason code gives a fixed placeholder text, not an empty string.
    QCOMPARE(Lookups::CausaleText(QStringLiteral("XXXX")),
             QStringLiteral("MOVIMENTO NON CODIFICATO!"));
    // exact keys only: no prefix, no other case
    QVERIFY(!Lookups::CausaleExists(QStringLiteral("GIR")));
    QVERIFY(!Lookups::CausaleExists(QStringLiteral("giro")));
    // An empty code takes the same placeholder path as an unknown one.
    QCOMPARE(Lookups::CausaleText(QString()), QStringLiteral("MOVIMENTO NON CODIFICATO!"));
}

// Each row gives an ABI and CAB pair with the expected bank and branch names. The bank name comes
// from the bank's "00000" CAB row, and the branch name from the exact pair.
void LookupsTest::banksAndBranches_data() {
    QTest::addColumn<QString>("abi");
    QTest::addColumn<QString>("cab");
    QTest::addColumn<QString>("bank");
    QTest::addColumn<QString>("branch");
    QTest::newRow("both known") << "3069"
                                << "01600"
                                << "INTESA SANPAOLO"
                                << "MILANO AG. 16";
    QTest::newRow("bank known, branch not") << "5034"
                                            << "99999"
                                            << "BANCO BPM"
                                            << "FILIALE NON CODIFICATA";
    // a branch row of the bank exists, its "00000" row does not
    QTest::newRow("no bank row") << "1030"
                                 << "02800"
                                 << "SPORTELLO BANCARIO NON CODIFICATO"
                                 << "SIENA AG. 28";
    // When neither row exists, each look-up gives its own placeholder.
    QTest::newRow("nothing known") << "9999"
                                   << "00001"
                                   << "SPORTELLO BANCARIO NON CODIFICATO"
                                   << "FILIALE NON CODIFICATA";
}

void LookupsTest::banksAndBranches() {
    QFETCH(QString, abi);
    QFETCH(QString, cab);
    QFETCH(QString, bank);
    QFETCH(QString, branch);
    // The two look-ups are independent: a missing bank row does not hide a known branch, as the
    // "no bank row" case shows.
    QCOMPARE(Lookups::BankName(abi), bank);
    QCOMPARE(Lookups::BranchName(abi, cab), branch);
}

void LookupsTest::columnsAndGroups() {
    QVERIFY(Lookups::ColumnExists(QStringLiteral("AGEN")));
    QVERIFY(!Lookups::ColumnExists(QStringLiteral("ZZZZ")));
    QCOMPARE(Lookups::ColumnDescription(QStringLiteral("SOSP")),
             QStringLiteral("SOSPESI DA INCASSARE"));
    // Unlike reasons, an unknown column gives an empty description rather than a placeholder.
    QCOMPARE(Lookups::ColumnDescription(QStringLiteral("ZZZZ")), QString());
    QCOMPARE(Lookups::GroupDescription(2), QStringLiteral("IMPEGNI"));
    QCOMPARE(Lookups::GroupDescription(3), QStringLiteral("CONTI VINCOLATI"));
    // Group 7 has no description and gives an empty string.
    QCOMPARE(Lookups::GroupDescription(7), QString());
}

void LookupsTest::bankAccountsByNumber() {
    // Accounts are found by the full twelve-character number.
    const Lookups::BankAccount a = Lookups::FindBankAccount(QStringLiteral("000000067890"));
    QVERIFY(a.found);
    QCOMPARE(a.abi, QStringLiteral("5034"));
    QCOMPARE(a.cab, QStringLiteral("11700"));
    QCOMPARE(a.descrizione, QStringLiteral("BANCO BPM C/C PREMI"));
    QCOMPARE(a.ragioneria, 2);
    // The same number with one leading zero fewer is not found, so numbers are compared as text,
    // with no numeric match or padding.
    QVERIFY(!Lookups::FindBankAccount(QStringLiteral("00000006789")).found);
}

void LookupsTest::accountingReasonsAndAccounts() {
    // Reason "002" carries the class, two accounts and their debit/credit markers.
    const Lookups::CogeReason r = Lookups::FindCogeReason(QStringLiteral("002"));
    QVERIFY(r.found);
    QCOMPARE(r.classe, QStringLiteral("VE"));
    QCOMPARE(r.conto1, QStringLiteral("18010001"));
    // The marker is the lowercase "a", kept exactly as stored.
    QCOMPARE(r.daAv2, QStringLiteral("a"));
    QCOMPARE(r.conto2, QStringLiteral("18020001"));
    QVERIFY(!Lookups::FindCogeReason(QStringLiteral("999")).found);
    // an eight-character account: two for the master, six for the account
    bool found = false;
    // "18010001" splits into master "18" and account "010001".
    QCOMPARE(Lookups::ChartAccountDescription(r.conto1.left(2), r.conto1.mid(2), &found),
             QStringLiteral("CASSA CONTANTI"));
    QVERIFY(found);
    // A miss sets found to false, even though the previous call had set it to true.
    Lookups::ChartAccountDescription(QStringLiteral("18"), QStringLiteral("999999"), &found);
    QVERIFY(!found);
}

QTEST_MAIN(LookupsTest)
#include "tst_lookups.moc"
