// The cheque list typed by hand: proposals from the residual, the type and code boxes, the
// look-ups, the blinking warning, F2 and ESC (also from the drawer's cheque-list box).
#include "tst_drawer_support.h"

#include "FrmDSTdaGCF.h"
#include "FrmGCFDaGCF.h"

#include "ui/DBEditN.h"
#include "ui/EditN.h"
#include "ui/FocusDBDateEdit.h"
#include "ui/FocusDBEdit.h"

#include "store/Format.h"

#include <QLabel>

using namespace giro_test;

// Each slot drives the cheque-list dialog with keys and clicks, captures what it sees inside the
// modal script, and checks the captured values only after the dialog has closed.
class TestCheque : public QObject {
    Q_OBJECT
private slots:
    void cleanup();
    void euroProposalSkipsLire();
    void lireFromResidual_data();
    void lireFromResidual();
    void typeBox_data();
    void typeBox();
    void refusedTypeLeavesTheDateAlone_data();
    void refusedTypeLeavesTheDateAlone();
    void impossibleDateSaysSoOnce_data();
    void impossibleDateSaysSoOnce();
    void codesAndLookups_data();
    void codesAndLookups();
    void warningBlinksWhileChequesExceedColumns();
    void f2DropsFreshRowAndTotalsIntoDrawer();
    void fromDrawerF2AndEscape();
};

namespace {
// Runs the cheque list on its own with a residual; the script drives it.
void runList(Giro& g, double residual, const std::function<void(TFrmDSTdaGCF*)>& script) {
    // The dialog is built on the giro's data module and entry. The script is registered before
    // Execute because Execute shows the dialog modally, so the script must itself close it with
    // ESC or F2 for runList to return.
    TFrmDSTdaGCF dst(g.dm.get(), nullptr, g.entry.get());
    whenModal("FrmDSTdaGCF", [&](QWidget* w) { script(qobject_cast<TFrmDSTdaGCF*>(w)); });
    dst.Execute(residual);
}
// Reads go through the data module's temporary cheque table, so they see the row currently being
// edited, before it is stored.
store::Table& cheques(Giro& g) {
    return *g.dm->TbAssegniTmp;
}

// One cheque typed without reader: amount already proposed or typed, type B, date "1".
void typeCheque(const QString& euro, const QString& abi, const QString& numero,
                const QString& cab) {
    // Only a null QString keeps the proposed amount. An empty but non-null string would still be
    // overtyped.
    if (!euro.isNull())
        overtype(euro);
    key(Qt::Key_Tab); // Euro -> type (or Lire)
    // When the Euro amount is 0, the Tab lands on the Lire box DBEditN3 instead of the type box,
    // so one more Tab is needed to reach the type.
    if (focusName() == QLatin1String("DBEditN3"))
        key(Qt::Key_Tab);
    // The type box is left empty, which typeBox shows is stored as "B".
    key(Qt::Key_Tab); // type -> date ("B")
    // A bare "1" becomes day 1 of today's month and year, as codesAndLookups checks.
    type("1");
    // Leaving the date fills ABI, number and CAB with '!' marks, and each overtype replaces the
    // marks of one box.
    key(Qt::Key_Tab); // marks, ABI
    overtype(abi);
    key(Qt::Key_Tab);
    overtype(numero);
    key(Qt::Key_Tab);
    overtype(cab);
    // Leaving the CAB stores the row and opens a fresh one with the focus back on the Euro box
    // DBEditN5.
    key(Qt::Key_Tab); // stored, fresh row
}
} // namespace

// Runs after every slot. Any visible top-level widget other than the main form is a dialog left
// open, and the failure message names it.
void TestCheque::cleanup() {
    for (QWidget* w : QApplication::topLevelWidgets())
        QVERIFY2(!w->isVisible() || w->objectName() == QLatin1String("FrmGiroContoFinanziario"),
                 qPrintable(w->objectName()));
}

// With a residual of 100, the Euro box is focused and already holds 100 while Lire holds 0. Return
// then goes straight to the type box, skipping the Lire box.
void TestCheque::euroProposalSkipsLire() {
    Giro g;
    double euro = -1;
    QVariant lire;
    QString legend, focusAfter;
    runList(g, 100, [&](TFrmDSTdaGCF* d) {
        QCOMPARE(focusName(), QStringLiteral("DBEditN5"));
        legend = d->Legenda->text();
        // Read before any key is pressed, so the proposal is already in the row rather than only
        // on screen.
        euro = cheques(g)["ImportoEuro"].asFloat();
        key(Qt::Key_Return);
        focusAfter = focusName();
        lire = cheques(g)["ImportoLire"].value();
        key(Qt::Key_Escape);
    });
    QCOMPARE(legend, QStringLiteral("Importo dell'assegno in €uro"));
    QCOMPARE(euro, 100.0);
    QCOMPARE(lire, QVariant(0.0));
    QCOMPARE(focusAfter, QStringLiteral("dbTipo"));
}

// Lire proposed = residual × ValoreEuro, rounded to a whole number with halves to even. For
// example, 0.01 × 1936.27 = 19.3627 → 19, 2.5 → 2, 3.5 → 4, −2.5 → −2, and 0.5 × 3 = 1.5 → 2.
void TestCheque::lireFromResidual_data() {
    QTest::addColumn<double>("valoreEuro");
    QTest::addColumn<double>("residual");
    QTest::addColumn<double>("lire");
    QTest::newRow("1936,27 x 100") << 1936.27 << 100.0 << 193627.0;
    QTest::newRow("1936,27 x 0,01") << 1936.27 << 0.01 << 19.0;
    QTest::newRow("half down to even") << 1.0 << 2.5 << 2.0;
    QTest::newRow("half up to even") << 1.0 << 3.5 << 4.0;
    QTest::newRow("negative half to even") << 1.0 << -2.5 << -2.0;
    QTest::newRow("0,5 x 3") << 3.0 << 0.5 << 2.0;
}

// Euro cleared to 0 proposes the residual in Lire; Lire cleared to 0 puts it back in Euro.
void TestCheque::lireFromResidual() {
    QFETCH(double, valoreEuro);
    QFETCH(double, residual);
    // The Giro gets the row's ValoreEuro, the rate the Lire proposal is computed with.
    Giro g({{"ValoreEuro", valoreEuro}});
    double lire = -1, euroBack = -1;
    QString focusLire, legendLire, focusBack;
    runList(g, residual, [&](TFrmDSTdaGCF* d) {
        // Clearing Euro to 0 and leaving it sends the focus to the Lire box, which holds the
        // proposal. Clearing that to 0 sends the focus back to Euro.
        overtype("0");
        key(Qt::Key_Tab);
        focusLire = focusName();
        legendLire = d->Legenda->text();
        lire = cheques(g)["ImportoLire"].asFloat();
        overtype("0");
        key(Qt::Key_Tab);
        focusBack = focusName();
        euroBack = cheques(g)["ImportoEuro"].asFloat();
        key(Qt::Key_Escape);
    });
    QCOMPARE(focusLire, QStringLiteral("DBEditN3"));
    // The legend is compared verbatim, including its leading blank.
    QCOMPARE(legendLire, QStringLiteral(" Importo dell'assegno in Lire"));
    QTEST(lire, "lire");
    QCOMPARE(focusBack, QStringLiteral("DBEditN5"));
    // Euro comes back as the residual itself, not converted back from Lire. With 0.01, the 19 Lire
    // would give 19 / 1936.27 ≈ 0.0098 instead.
    QCOMPARE(euroBack, residual);
}

// An empty box stores B and lowercase is stored uppercased. A letter other than B, C or V stores
// nothing and keeps the focus in the type box.
void TestCheque::typeBox_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("focus");
    QTest::newRow("empty gives B") << ""
                                   << "B"
                                   << "DBDateEdit1";
    QTest::newRow("c kept as C") << "c"
                                 << "C"
                                 << "DBDateEdit1";
    QTest::newRow("V kept") << "V"
                            << "V"
                            << "DBDateEdit1";
    QTest::newRow("X refused") << "X"
                               << ""
                               << "dbTipo";
}

void TestCheque::typeBox() {
    QFETCH(QString, typed);
    Giro g;
    QString stored, focusAfter, legend, back;
    runList(g, 10, [&](TFrmDSTdaGCF* d) {
        // One Tab goes from the Euro box, with 10 proposed, to the type box.
        key(Qt::Key_Tab);
        legend = d->Legenda->text();
        if (!typed.isEmpty())
            type(typed);
        key(Qt::Key_Tab);
        stored = cheques(g)["TipoPagamento"].asString();
        focusAfter = focusName();
        // Both branches overtype "Z" and go back with Shift+Backtab. Going backwards, the letter
        // is not refused, and both end on the Lire box DBEditN3 even though the forward Tab from
        // Euro skipped it.
        if (focusAfter == QLatin1String("DBDateEdit1")) {
            // backwards with Shift: neither the date nor the type is checked
            key(Qt::Key_Backtab, Qt::ShiftModifier);
            QCOMPARE(focusName(), QStringLiteral("dbTipo"));
            overtype("Z");
            key(Qt::Key_Backtab, Qt::ShiftModifier);
        } else {
            overtype("Z");
            key(Qt::Key_Backtab, Qt::ShiftModifier);
        }
        back = focusName();
        key(Qt::Key_Escape);
    });
    QCOMPARE(legend, QStringLiteral("Tipo assegno: B = Bancario, C = Circolare, V = Vaglia"));
    QTEST(stored, "stored");
    QTEST(focusAfter, "focus");
    QCOMPARE(back, QStringLiteral("DBEditN3"));
}

void TestCheque::refusedTypeLeavesTheDateAlone_data() {
    QTest::addColumn<int>("way"); // 0 Tab, 1 Enter, 2 a click on the date box
    QTest::newRow("Tab") << 0;
    QTest::newRow("Enter") << 1;
    QTest::newRow("click on the date") << 2;
}

// A type letter refused sends the focus back to the type box before the date box was entered:
// the date stays empty (not today's), no marks are put in the codes, and a valid letter then
// goes on to the date as usual.
void TestCheque::refusedTypeLeavesTheDateAlone() {
    QFETCH(int, way);
    // The clock is fixed at 2001-12-12 so that a date set to today's would be recognisable in the
    // row.
    Clock::setNow(QDateTime(QDate(2001, 12, 12), QTime(10, 0)));
    Giro g;
    QString focusAfter, dateText, abi, focusNext;
    QVariant date;
    runList(g, 10, [&](TFrmDSTdaGCF* d) {
        key(Qt::Key_Tab); // Euro (10 proposed) -> type
        QCOMPARE(focusName(), QStringLiteral("dbTipo"));
        type("x");
        if (way == 0)
            key(Qt::Key_Tab);
        else if (way == 1)
            key(Qt::Key_Return);
        else
            QTest::mouseClick(d->DBDateEdit1, Qt::LeftButton, Qt::NoModifier, QPoint(8, 8));
        // Polls, because the focus may return to the type box only after the key or click event
        // has been handled.
        QTRY_COMPARE(focusName(), QStringLiteral("dbTipo"));
        focusAfter = focusName();
        // Captured while the refused letter still stands: an empty date box and row date, and no
        // '!' marks in the ABI.
        dateText = d->DBDateEdit1->text();
        date = cheques(g)["DataAssegno"].value();
        abi = cheques(g)["ABI"].asString();
        // A valid letter typed over the refused one then leaves for the date box as usual.
        type("c");
        key(Qt::Key_Tab);
        focusNext = focusName();
        key(Qt::Key_Escape);
    });
    Clock::setNow(QDateTime());
    QCOMPARE(focusAfter, QStringLiteral("dbTipo"));
    QCOMPARE(dateText, QString());
    QVERIFY(date.isNull());
    QCOMPARE(abi, QString());
    QCOMPARE(focusNext, QStringLiteral("DBDateEdit1"));
}

void TestCheque::impossibleDateSaysSoOnce_data() {
    QTest::addColumn<int>("leave"); // the key that leaves the date
    QTest::newRow("Enter") << int(Qt::Key_Return);
    QTest::newRow("Tab") << int(Qt::Key_Tab);
}

// An impossible date says "Data non valida" once and becomes today's; the codes come next.
void TestCheque::impossibleDateSaysSoOnce() {
    QFETCH(int, leave);
    Clock::setNow(QDateTime(QDate(2001, 12, 12), QTime(10, 0)));
    Giro g;
    // boxes.texts collects the text of each message box shown. Exactly one entry, for both Enter
    // and Tab, proves the message appears once.
    BoxAnswerer boxes; // real boxes: focus goes to them and back, as at the counter
    QString focusAfter;
    QVariant date;
    runList(g, 10, [&](TFrmDSTdaGCF*) {
        key(Qt::Key_Tab); // Euro (10 proposed) -> type
        type("c");
        key(Qt::Key_Tab);
        QCOMPARE(focusName(), QStringLiteral("DBDateEdit1"));
        // Day 32 and month 13 both fail. The date is replaced by today's from the fixed clock,
        // 2001-12-12.
        type("32/13/2001");
        key(Qt::Key(leave));
        // Polls, because the focus goes to the message box and returns to the codes only after it
        // is answered.
        QTRY_COMPARE(focusName(), QStringLiteral("DBEditN2"));
        focusAfter = focusName();
        date = cheques(g)["DataAssegno"].value();
        key(Qt::Key_Escape);
    });
    Clock::setNow(QDateTime());
    QCOMPARE(boxes.texts, QStringList({"Data non valida"}));
    QCOMPARE(focusAfter, QStringLiteral("DBEditN2"));
    QCOMPARE(date.toDate(), QDate(2001, 12, 12));
}

// A known ABI and CAB give both names. An unknown bank gives both placeholders, while a known bank
// with an unknown branch gives the bank's name and the branch placeholder. Typing nothing stores
// the '!' marks, which look up as uncoded.
void TestCheque::codesAndLookups_data() {
    QTest::addColumn<QString>("abi");
    QTest::addColumn<QString>("cab");
    QTest::addColumn<QString>("banca");
    QTest::addColumn<QString>("filiale");
    QTest::newRow("known") << "3069"
                           << "01600"
                           << "INTESA SANPAOLO"
                           << "MILANO AG. 16";
    QTest::newRow("unknown bank") << "9999"
                                  << "11111"
                                  << "SPORTELLO BANCARIO NON CODIFICATO"
                                  << "FILIALE NON CODIFICATA";
    QTest::newRow("unknown branch") << "5034"
                                    << "99999"
                                    << "BANCO BPM"
                                    << "FILIALE NON CODIFICATA";
    QTest::newRow("marks kept") << ""
                                << ""
                                << "SPORTELLO BANCARIO NON CODIFICATO"
                                << "FILIALE NON CODIFICATA";
}

void TestCheque::codesAndLookups() {
    QFETCH(QString, abi);
    QFETCH(QString, cab);
    Giro g;
    QString marksAbi, marksCab, marksNum, focusMarks, legendAbi, legendNum, legendCab, focusAfter;
    runList(g, 10, [&](TFrmDSTdaGCF* d) {
        // Two Tabs from the Euro box, with 10 proposed, cross the type box left empty (so B) and
        // reach the date.
        key(Qt::Key_Tab);
        key(Qt::Key_Tab);
        type("1");
        key(Qt::Key_Tab);
        focusMarks = focusName();
        legendAbi = d->Legenda->text();
        // The marks have the width of each code: 4 for ABI, 10 for the number, 5 for CAB.
        marksAbi = d->DBEditN2->text();
        marksNum = cheques(g)["NumeroAssegno"].asString();
        marksCab = cheques(g)["CAB"].asString();
        if (!abi.isEmpty())
            overtype(abi);
        key(Qt::Key_Tab);
        legendNum = d->Legenda->text();
        // The number is typed only in rows that have an ABI, so in "marks kept" it keeps its ten
        // '!' too.
        if (!abi.isEmpty())
            overtype("0000012345");
        key(Qt::Key_Tab);
        legendCab = d->Legenda->text();
        if (!cab.isEmpty())
            overtype(cab);
        key(Qt::Key_Tab);
        focusAfter = focusName();
        // F2 closes the list while the fresh row is open. The single stored record shows the fresh
        // row is not kept.
        key(Qt::Key_F2);
    });
    QCOMPARE(focusMarks, QStringLiteral("DBEditN2"));
    QCOMPARE(legendAbi, QStringLiteral("ABI della Banca trassata"));
    QCOMPARE(legendNum, QStringLiteral("Numero dell'assegno"));
    QCOMPARE(legendCab, QStringLiteral("CAB della Banca trassata"));
    QCOMPARE(marksAbi, QStringLiteral("!!!!"));
    QCOMPARE(marksCab, QStringLiteral("!!!!!"));
    QCOMPARE(marksNum, QStringLiteral("!!!!!!!!!!"));
    QCOMPARE(focusAfter, QStringLiteral("DBEditN5"));
    // A separate table opened on the same store reads what the dialog wrote, after it has closed.
    store::Table t(QStringLiteral("LedoraLocale"), QStringLiteral("AssegniTmp"));
    t.open();
    QCOMPARE(t.recordCount(), 1);
    QCOMPARE(t["ABI"].asString(), abi.isEmpty() ? QStringLiteral("!!!!") : abi);
    QCOMPARE(t["CAB"].asString(), cab.isEmpty() ? QStringLiteral("!!!!!") : cab);
    QCOMPARE(t["TipoPagamento"].asString(), QStringLiteral("B"));
    // The date typed as "1" is day 1 of the current month and year.
    QCOMPARE(t["DataAssegno"].asDate(), QDate(Clock::today().year(), Clock::today().month(), 1));
    QTEST(t["Banca"].asString(), "banca");
    QTEST(t["Filiale"].asString(), "filiale");
    QCOMPARE(t["ImportoEuro"].asFloat(), 10.0);
}

void TestCheque::warningBlinksWhileChequesExceedColumns() {
    Giro g;
    // 10,00 of cash taken out: the cheques have 10,00 to cover
    Fixture::addRow("LedoraLocale", "CassettoTmp", {{"ContanteEuro", -10.0}});
    // The booleans start at the opposite of the expected value, so a script that never reached its
    // capture fails.
    bool onAfterFirst = false, timerOn = false, offAfterSecond = true, timerAfterSecond = true;
    int interval = 0;
    double residualAfterFirst = 0, proposedAfterFirst = -1;
    QString text;
    runList(g, 10, [&](TFrmDSTdaGCF* d) {
        typeCheque("30", "3069", "1", "01600");
        // The residual goes 10 − 30 = −20.
        residualAfterFirst = d->Residual;
        proposedAfterFirst = cheques(g)["ImportoEuro"].asFloat(); // nothing proposed below 0
        onAfterFirst = d->stAttenzione->isVisible();
        timerOn = d->Timer1->isActive();
        interval = d->Timer1->interval();
        text = d->stAttenzione->text();
        // it blinks: the timer hides and shows the warning
        QTRY_VERIFY(!d->stAttenzione->isVisible());
        QTRY_VERIFY(d->stAttenzione->isVisible());
        // A cheque of −20 brings the total back to 10, equal to what the columns cover, so the
        // warning stops and the timer is switched off.
        typeCheque("-20", "3069", "2", "01600");
        offAfterSecond = d->stAttenzione->isVisible();
        timerAfterSecond = d->Timer1->isActive();
        key(Qt::Key_F2);
    });
    QCOMPARE(residualAfterFirst, -20.0);
    QCOMPARE(proposedAfterFirst, 0.0);
    QVERIFY(onAfterFirst);
    QVERIFY(timerOn);
    QCOMPARE(interval, 400);
    QCOMPARE(text, QStringLiteral("ATTENZIONE!!! Totale Assegni > Totale Colonne"));
    QVERIFY(!offAfterSecond);
    QVERIFY(!timerAfterSecond);
    // Both typed cheques are stored, and the fresh row open at F2 is not.
    QCOMPARE(rows("LedoraLocale", "AssegniTmp"), 2);
}

// ValoreEuro is 1936.27 and the residual is 100. The first cheque is 60 Euro; the second is a
// Lire-only cheque of 19362 Lire.
void TestCheque::f2DropsFreshRowAndTotalsIntoDrawer() {
    Giro g({{"ValoreEuro", 1936.27}});
    runList(g, 100, [&](TFrmDSTdaGCF*) {
        typeCheque("60", "3069", "1", "01600");
        // a Lire cheque: Euro cleared, the Lire proposal overtyped
        overtype("0");
        key(Qt::Key_Tab);
        // The Lire proposal is overtyped with 19362. The following two Tabs leave the Lire box and
        // cross the type box, so the type is B.
        overtype("19362");
        key(Qt::Key_Tab);
        key(Qt::Key_Tab);
        type("1");
        key(Qt::Key_Tab);
        overtype("5034");
        key(Qt::Key_Tab);
        // The number is skipped and keeps its '!' marks.
        key(Qt::Key_Tab);
        overtype("11700");
        key(Qt::Key_Tab);
        // The fresh row is in insert state when F2 comes. Only the two cheques survive it.
        QCOMPARE(cheques(g).state(), store::Dataset::State::Insert);
        key(Qt::Key_F2);
    });
    QCOMPARE(rows("LedoraLocale", "AssegniTmp"), 2);
    store::Table c(QStringLiteral("LedoraLocale"), QStringLiteral("CassettoTmp"));
    c.open();
    // The drawer gets a single record with one total per currency: 60 Euro from the first cheque
    // and 19362 Lire from the second.
    QCOMPARE(c.recordCount(), 1);
    QCOMPARE(c["AssegnoEuro"].asFloat(), 60.0);
    QCOMPARE(c["AssegnoLire"].asFloat(), 19362.0);
}

// "S" in the drawer opens the list; F2 keeps its cheques in the drawer, ESC empties it all.
void TestCheque::fromDrawerF2AndEscape() {
    Giro g;
    QString afterF2, chequeEuroShown, afterEsc, focusAfterEsc;
    double drawerAfterEsc = -1;
    // The whole drawer scenario runs inside this script, and the final ESC closes the drawer.
    whenModal("FrmGCFDaGCF", [&](QWidget* w) {
        auto* d = qobject_cast<TFrmGCFDaGCF*>(w);
        // A cash amount of −40 leaves 40,00 to place, which the list proposes in Euro.
        type("-40"); // cash out: 40,00 still to place
        d->edDST->setFocus();
        overtype("S");
        // Registered before the Return that opens the list from the "S" in edDST.
        whenModal("FrmDSTdaGCF", [&](QWidget*) {
            typeCheque(QString(), "3069", "1", "01600"); // 40,00 proposed
            key(Qt::Key_F2);
        });
        // Return on edDST opens the list. After F2 the box still shows "S", and the drawer's
        // AssegnoEuro holds the 40 of the kept cheque.
        key(Qt::Key_Return);
        afterF2 = d->edDST->text();
        chequeEuroShown = store::formatFloat(QStringLiteral("#,##0.00"),
                                             (*g.dm->TbCassettoTmp)["AssegnoEuro"].asFloat());
        d->edDST->setFocus();
        // The second opening is closed with ESC. The box turns to "N", the focus moves to
        // DBEditN2, and AssegnoEuro drops to 0.
        whenModal("FrmDSTdaGCF", [&](QWidget*) { key(Qt::Key_Escape); });
        key(Qt::Key_Return);
        afterEsc = d->edDST->text();
        focusAfterEsc = focusName();
        drawerAfterEsc = (*g.dm->TbCassettoTmp)["AssegnoEuro"].asFloat();
        key(Qt::Key_Escape);
    });
    // Shows the drawer modally, which runs the script above. Every value checked below was
    // captured in it.
    g.entry->DrawerDialog();
    QCOMPARE(afterF2, QStringLiteral("S"));
    QCOMPARE(chequeEuroShown, QStringLiteral("40,00"));
    QCOMPARE(afterEsc, QStringLiteral("N"));
    QCOMPARE(focusAfterEsc, QStringLiteral("DBEditN2"));
    QCOMPARE(drawerAfterEsc, 0.0);
    // ESC also removed the cheque kept by the earlier F2, so no cheque rows are left.
    QCOMPARE(rows("LedoraLocale", "AssegniTmp"), 0);
}

QTEST_MAIN(TestCheque)
#include "tst_cheque.moc"
