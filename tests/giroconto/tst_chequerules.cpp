// The cheque list's rules in the giro data module, without a window: the totals of the list in
// the drawer, the branch a saved cheque takes, what leaving each field of a cheque row does to
// the row, and the notice of a saved cheque.
#include "DmGiroContoFinanziario.h"
#include "Fixture.h"

#include "foundation/Lookups.h"
#include "store/Table.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

// Name of the local store whose work tables (AssegniTmp, CassettoTmp) the helpers fill and read
// back; each test works against it.
const QString kLocal = QStringLiteral("LedoraLocale");

// One cheque's amounts for a data row of totalsIntoTheDrawer, so a case can give a cheque in euro,
// in lire or both.
struct Cheque {
    double euro;
    double lire;
};

// Every cheque gets the same ABI, CAB and payment type "B", and a number made from its row (row 2
// gives "A2"), so the rows of a case differ only in Riga and amounts.
void addCheque(int riga, const Cheque& c) {
    Fixture::addRow(kLocal, QStringLiteral("AssegniTmp"),
                    {{"Riga", riga},
                     {"ABI", "3069"},
                     {"CAB", "01600"},
                     {"NumeroAssegno", QStringLiteral("A%1").arg(riga)},
                     {"TipoPagamento", "B"},
                     {"ImportoEuro", c.euro},
                     {"ImportoLire", c.lire}});
}

// The drawer row: ContanteEuro, AssegnoLire, AssegnoEuro; empty when there is none.
QVector<double> drawer() {
    // Reads the drawer through a table of its own rather than through the data module, so the
    // check sees what was stored, not what the module holds in memory.
    store::Table t(kLocal, QStringLiteral("CassettoTmp.db"));
    t.open();
    if (t.isEmpty())
        return {};
    // Same order as the "expected" column of totalsIntoTheDrawer: cash, lire cheques, euro
    // cheques.
    return {t["ContanteEuro"].asFloat(), t["AssegnoLire"].asFloat(), t["AssegnoEuro"].asFloat()};
}

// A data module whose cheque list is open on a new row.
struct ChequeRow {
    Fixture fx;
    std::unique_ptr<TDmGiroContoFinanziario> dm;
    store::Table* a = nullptr;
    // Reference data goes in before the module is built; append leaves the cheque list in insert
    // state, which the leave-a-field methods need, and which a test can end with cancel to check
    // the not-editing case.
    ChequeRow() {
        fx.loadReferenceData();
        dm = std::make_unique<TDmGiroContoFinanziario>();
        a = dm->TbAssegniTmp;
        a->open();
        a->append();
    }
    // Shortcut to a field of the list's current row, by its column name.
    store::Field& operator[](const char* f) { return (*a)[QLatin1String(f)]; }
};

} // namespace

// Registers Cheque with the meta-type system so QVector<Cheque> can be a QTest column.
Q_DECLARE_METATYPE(Cheque)

class ChequeRulesTest : public QObject {
    Q_OBJECT
private slots:
    void totalsIntoTheDrawer_data();
    void totalsIntoTheDrawer();
    void branchOfTheBank_data();
    void branchOfTheBank();
    void savedChequeTakesItsBranchAndIsNoticed();
    void euroAmountLeft_data();
    void euroAmountLeft();
    void lireAmountLeft();
    void paymentTypeLeft_data();
    void paymentTypeLeft();
    void codesNotTypedAreMarked();
};

void ChequeRulesTest::totalsIntoTheDrawer_data() {
    QTest::addColumn<QVector<Cheque>>("cheques");
    // A nonzero cash also seeds the drawer row's cheque totals with 999, so a case shows that the
    // totals overwrite old values instead of adding to them.
    QTest::addColumn<double>("cash"); // a drawer row with this cash, when not 0
    QTest::addColumn<QVector<double>>("expected");
    // The expected {0, 0, 0} rather than an empty vector means the totals leave a drawer row even
    // when there was none.
    QTest::newRow("no cheque, no drawer row")
        << QVector<Cheque>{} << 0.0 << QVector<double>{0, 0, 0};
    // The euro total is the plain sum: 100.5 + 20.25 = 120.75, with 0 lire.
    QTest::newRow("euro cheques") << QVector<Cheque>{{100.5, 0}, {20.25, 0}} << 0.0
                                  << QVector<double>{0, 0, 120.75};
    QTest::newRow("lire and euro, cash kept")
        << QVector<Cheque>{{0, 250000}, {10, 0}} << 35.5 << QVector<double>{35.5, 250000, 10};
    // The seeded 999 totals must go back to 0 when the list is empty, while the cash of 12 stays.
    QTest::newRow("list emptied, drawer back to 0")
        << QVector<Cheque>{} << 12.0 << QVector<double>{12, 0, 0};
}

void ChequeRulesTest::totalsIntoTheDrawer() {
    QFETCH(QVector<Cheque>, cheques);
    QFETCH(double, cash);
    QFETCH(QVector<double>, expected);
    Fixture fx;
    TDmGiroContoFinanziario dm;
    for (int i = 0; i < cheques.size(); ++i)
        addCheque(i + 1, cheques[i]);
    if (cash != 0)
        Fixture::addRow(kLocal, QStringLiteral("CassettoTmp"),
                        {{"ContanteEuro", cash}, {"AssegnoEuro", 999.0}, {"AssegnoLire", 999.0}});
    // TotalCheques both returns the sums and writes them into the drawer row, which the drawer()
    // comparison below checks.
    const TDmGiroContoFinanziario::ChequeTotals t = dm.TotalCheques();
    QCOMPARE(t.lire, expected[1]);
    QCOMPARE(t.euro, expected[2]);
    // The module's drawer table is closed before drawer() opens the same table on its own.
    dm.TbCassettoTmp->close();
    // The imbalance check that follows expects minus the cash minus the euro cheques, lire not
    // counted: for the third row 0 − 35.5 − 10 = −45.5.
    QCOMPARE(drawer(), expected);
    // the imbalance sees the cheques in the drawer
    QCOMPARE(dm.ComputeImbalance(), 0.0 - expected[0] - expected[2]);
}

// A known CAB gives the branch name and CAB "00000" the head office; an unknown CAB and the
// "!!!!"/"!!!!!" marks that MarkMissingChequeCodes writes into empty codes give the same "not
// coded" text.
void ChequeRulesTest::branchOfTheBank_data() {
    QTest::addColumn<QString>("abi");
    QTest::addColumn<QString>("cab");
    QTest::addColumn<QString>("filiale");
    QTest::newRow("known branch") << "3069"
                                  << "01600"
                                  << "MILANO AG. 16";
    QTest::newRow("head office") << "3069"
                                 << "00000"
                                 << "SEDE CENTRALE";
    QTest::newRow("unknown CAB") << "3069"
                                 << "99999"
                                 << "FILIALE NON CODIFICATA";
    QTest::newRow("codes not typed") << "!!!!"
                                     << "!!!!!"
                                     << "FILIALE NON CODIFICATA";
}

void ChequeRulesTest::branchOfTheBank() {
    QFETCH(QString, abi);
    QFETCH(QString, cab);
    Fixture fx;
    // The bank branches the lookup searches come from the reference data.
    fx.loadReferenceData();
    TDmGiroContoFinanziario dm;
    QTEST(dm.ChequeBranch(abi, cab), "filiale");
}

void ChequeRulesTest::savedChequeTakesItsBranchAndIsNoticed() {
    ChequeRow r;
    // The spy is set before the first post, so its count is the number of posts that sent the
    // notice.
    QSignalSpy posted(r.dm.get(), &TDmGiroContoFinanziario::chequePosted);
    r["ImportoEuro"].setAsFloat(50);
    r["ABI"].setAsString(QStringLiteral("3069"));
    r["CAB"].setAsString(QStringLiteral("01600"));
    r["NumeroAssegno"].setAsString(QStringLiteral("0012345678"));
    r.a->post();
    QCOMPARE(posted.count(), 1);
    QCOMPARE(r["Filiale"].asString(), QStringLiteral("MILANO AG. 16"));
    // a cheque the list changes afterwards looks its branch up again
    r.a->edit();
    r["CAB"].setAsString(QStringLiteral("12345"));
    r.a->post();
    QCOMPARE(posted.count(), 2);
    QCOMPARE(r["Filiale"].asString(), QStringLiteral("FILIALE NON CODIFICATA"));
}

void ChequeRulesTest::euroAmountLeft_data() {
    QTest::addColumn<double>("euro");
    QTest::addColumn<double>("lire");
    // The residual is an amount in euro and valoreEuro the lire per euro; they matter only when no
    // euro amount was typed.
    QTest::addColumn<double>("residual");
    QTest::addColumn<double>("valoreEuro");
    QTest::addColumn<bool>("euroStands");
    QTest::addColumn<double>("lireAfter");
    QTest::newRow("typed amount clears the lire")
        << 100.0 << 5000.0 << 80.0 << 1936.27 << true << 0.0;
    // With no euro typed, the lire become the residual times the rate, rounded: 10.33 × 1936.27 =
    // 20001.67, giving 20002, and the method answers false.
    QTest::newRow("residual in whole lire") << 0.0 << 0.0 << 10.33 << 1936.27 << false << 20002.0;
    // Halves go to the even whole lira: 2.5 gives 2, while 3.5 below gives 4.
    QTest::newRow("a half goes to the even lira, down") << 0.0 << 0.0 << 2.5 << 1.0 << false << 2.0;
    QTest::newRow("a half goes to the even lira, up") << 0.0 << 0.0 << 3.5 << 1.0 << false << 4.0;
    // A zero residual writes 0 lire over the 7000 already in the row.
    QTest::newRow("no residual") << 0.0 << 7000.0 << 0.0 << 1936.27 << false << 0.0;
}

void ChequeRulesTest::euroAmountLeft() {
    QFETCH(double, euro);
    QFETCH(double, lire);
    QFETCH(double, residual);
    QFETCH(double, valoreEuro);
    ChequeRow r;
    r["ImportoEuro"].setAsFloat(euro);
    r["ImportoLire"].setAsFloat(lire);
    QTEST(r.dm->ChequeEuroLeft(residual, valoreEuro), "euroStands");
    QTEST(r["ImportoLire"].asFloat(), "lireAfter");
    // Whatever the case, the euro amount typed in the row is never changed by this method.
    QCOMPARE(r["ImportoEuro"].asFloat(), euro);
    // a row not being edited is left alone
    r.a->cancel();
    // Once the row is cancelled the list is no longer editing, and the method then answers true
    // without writing the row.
    QVERIFY(r.dm->ChequeEuroLeft(residual, valoreEuro));
}

void ChequeRulesTest::lireAmountLeft() {
    ChequeRow r;
    r["ImportoLire"].setAsFloat(150000);
    r["ImportoEuro"].setAsFloat(3);
    // A nonzero lire amount stands: the method answers true and keeps the euro amount of 3.
    QVERIFY(r.dm->ChequeLireLeft(77.47));
    QCOMPARE(r["ImportoEuro"].asFloat(), 3.0);
    r["ImportoLire"].setAsFloat(0);
    // With the lire at 0, the method answers false and puts the residual passed in, 77.47, into
    // the euro amount.
    QVERIFY(!r.dm->ChequeLireLeft(77.47));
    QCOMPARE(r["ImportoEuro"].asFloat(), 77.47);
}

void ChequeRulesTest::paymentTypeLeft_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("after");
    using T = TDmGiroContoFinanziario::ChequeType;
    // One valid case per accepted letter, each named by its letter and expected back unchanged.
    for (const char* t : {"B", "C", "V"})
        QTest::newRow(t) << t << int(T::Valid) << t;
    // An empty type is filled with "B" and reported as Defaulted; any other letter is emptied and
    // reported as Cleared.
    QTest::newRow("empty becomes B") << "" << int(T::Defaulted) << "B";
    QTest::newRow("other letter cleared") << "X" << int(T::Cleared) << "";
}

void ChequeRulesTest::paymentTypeLeft() {
    QFETCH(QString, typed);
    ChequeRow r;
    r["TipoPagamento"].setAsString(typed);
    // The row is posted first, so the check runs on a row that is not being edited, and its result
    // is still read back from the row.
    r.a->post();
    QVERIFY(!r.a->editing());
    QTEST(int(r.dm->ChequeTypeLeft()), "result");
    QTEST(r["TipoPagamento"].asString(), "after");
}

void ChequeRulesTest::codesNotTypedAreMarked() {
    ChequeRow r;
    r["ABI"].setAsString(QStringLiteral("5034"));
    // Only empty codes are marked: the typed ABI stays, the empty CAB becomes five "!" and the
    // empty cheque number ten "!".
    r.dm->MarkMissingChequeCodes();
    QCOMPARE(r["ABI"].asString(), QStringLiteral("5034"));
    QCOMPARE(r["CAB"].asString(), QStringLiteral("!!!!!"));
    QCOMPARE(r["NumeroAssegno"].asString(), QStringLiteral("!!!!!!!!!!"));
    r["ABI"].clear();
    r.dm->MarkMissingChequeCodes();
    // Once ABI is cleared, a second call marks it with four "!".
    QCOMPARE(r["ABI"].asString(), QStringLiteral("!!!!"));
    // Leaving the ABI box with the "!!!!" mark sets the bank name to the lookups' missing-bank
    // text; a real code, 5034, sets the bank's name from the reference data.
    r.dm->ChequeAbiLeft();
    QCOMPARE(r["Banca"].asString(), QString::fromUtf8(Lookups::kBankMissing));
    r["ABI"].setAsString(QStringLiteral("5034"));
    r.dm->ChequeAbiLeft();
    QCOMPARE(r["Banca"].asString(), QStringLiteral("BANCO BPM"));
}

QTEST_MAIN(ChequeRulesTest)
#include "tst_chequerules.moc"
