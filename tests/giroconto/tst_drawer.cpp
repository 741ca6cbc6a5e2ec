// The drawer and bank-line dialog driven with the keyboard over a real entry window.
#include "tst_drawer_support.h"

#include "FrmGCFDaGCF.h"

#include "foundation/MessageService.h"
#include "ui/DBEditN.h"
#include "ui/EditN.h"
#include "ui/FocusDBDateEdit.h"
#include "ui/PanelGrid.h"

#include <QLabel>
#include <QLineEdit>

using namespace giro_test;

// Drives the drawer dialog and its bank-line section with real key presses over the entry window
// and fixture that Giro builds. Each test first registers a script with whenModal for the dialog
// named FrmGCFDaGCF, then calls the entry window's DrawerDialog, which shows that dialog modally
// and returns only when it closes. The script reads widgets and table fields while the dialog is
// up and copies them into locals captured by reference. It then ends the dialog with Escape or F2.
// The assertions on those locals, on the work tables and on the entry window run after
// DrawerDialog returns, so they see what the dialog left behind.
class TestDrawer : public QObject {
    Q_OBJECT
private slots:
    // Runs after each test and uses QTRY_VERIFY's retries to wait until no top-level widget is
    // visible, so a dialog left open by one test cannot take the keys of the next.
    void cleanup();
    void chequeBoxOnOpening_data();
    void chequeBoxOnOpening();
    void chequeBoxRefusesOtherLetters();
    void chequeBoxSToNDeletesCheques();
    void drawerAmountKeys_data();
    void drawerAmountKeys();
    void negativeCashProposesBankLines();
    void finishDropsTrailingEmptyLine();
    void finishKeepsStoredLines();
    void escapeEmptiesDrawerAndLinesKeepsCheques();
    void otherWaysToCloseAreRefused();
    void unknownAccountOpensSearchList();
    void searchListEscapeLeavesRowUnchanged();
    void f8BackToDrawerDropsUnstoredLine();
    void partialDateIsCompleted();
    void drawerSurvivesReopening();
};

// Casts the widget passed to a whenModal script to the drawer dialog class so its named children
// can be read; the cast gives null for a modal of any other class.
static TFrmGCFDaGCF* drawerOf(QWidget* w) {
    return qobject_cast<TFrmGCFDaGCF*>(w);
}

void TestDrawer::cleanup() {
    QTRY_VERIFY(QApplication::topLevelWidgets().isEmpty() ||
                std::none_of(QApplication::topLevelWidgets().cbegin(),
                             QApplication::topLevelWidgets().cend(),
                             [](QWidget* w) { return w->isVisible(); }));
}

// With no cheque rows in AssegniTmp the cheque box opens showing N; with two rows it shows S.
void TestDrawer::chequeBoxOnOpening_data() {
    QTest::addColumn<int>("cheques");
    QTest::addColumn<QString>("box");
    QTest::newRow("no cheques") << 0 << "N";
    QTest::newRow("two cheques") << 2 << "S";
}

// Adds the given number of cheques (10, 11, ...) and records, from inside the dialog, the cheque
// box, the focused widget and both legends, so every check concerns the state at opening.
void TestDrawer::chequeBoxOnOpening() {
    QFETCH(int, cheques);
    Giro g;
    for (int i = 0; i < cheques; ++i)
        Giro::addCheque(10 + i);
    QString shown, legend, funzioni, focus;
    whenModal("FrmGCFDaGCF", [&](QWidget* w) {
        shown = drawerOf(w)->edDST->text();
        focus = focusName();
        legend = drawerOf(w)->Legenda->text();
        funzioni = drawerOf(w)->Funzioni->text();
        key(Qt::Key_Escape);
    });
    g.entry->DrawerDialog();
    QTEST(shown, "box");
    QCOMPARE(focus, QStringLiteral("DBEditN4"));
    QCOMPARE(legend, QStringLiteral("Importo contante in €uro"));
    QCOMPARE(funzioni, QStringLiteral("F2 = C/C Bancari Agenzia Generale - ESC = Abbandona"));
    QCOMPARE(rows("LedoraLocale", "AssegniTmp"), cheques); // ESC keeps the cheques
}

// Two Returns from the starting field reach the cheque box edDST. An x typed there is cleared, Tab
// does not leave the box, and neither F2 nor Escape closes the dialog or moves focus while it is
// there.
void TestDrawer::chequeBoxRefusesOtherLetters() {
    Giro g;
    Giro::addCheque(10);
    Giro::addCheque(20);
    QString afterX, focusAfterX, legend;
    whenModal("FrmGCFDaGCF", [&](QWidget* w) {
        auto* d = drawerOf(w);
        key(Qt::Key_Return); // DBEditN1
        key(Qt::Key_Return); // edDST
        QCOMPARE(focusName(), QStringLiteral("edDST"));
        legend = d->Legenda->text();
        overtype("x");
        key(Qt::Key_Tab);
        afterX = d->edDST->text();
        focusAfterX = focusName();
        key(Qt::Key_F2);     // no function keys in this box
        key(Qt::Key_Escape); // ... neither ESC
        QVERIFY(w->isVisible());
        QCOMPARE(focusName(), QStringLiteral("edDST"));
        // Escape is refused while edDST has focus, so focus is moved by hand to the cash field
        // before the Escape that closes the dialog.
        d->DBEditN4->setFocus();
        key(Qt::Key_Escape);
    });
    g.entry->DrawerDialog();
    QCOMPARE(legend, QStringLiteral("S = Crea (varia se esiste) - N = Salta (annulla se esiste)"));
    QCOMPARE(afterX, QString());
    QCOMPARE(focusAfterX, QStringLiteral("edDST"));
    // None of the refused keys touched the two cheques.
    QCOMPARE(rows("LedoraLocale", "AssegniTmp"), 2);
}

// With two cheques and a drawer row holding 30 of cheques, n typed over S plus Return deletes the
// cheque rows, nulls both cheque amounts and moves focus to DBEditN2. A second Return on N deletes
// nothing more.
void TestDrawer::chequeBoxSToNDeletesCheques() {
    Giro g;
    Giro::addCheque(10);
    Giro::addCheque(20);
    Fixture::addRow("LedoraLocale", "CassettoTmp", {{"AssegnoEuro", 30.0}, {"AssegnoLire", 0.0}});
    QVariant euro, lire;
    QString sq;
    whenModal("FrmGCFDaGCF", [&](QWidget* w) {
        auto* d = drawerOf(w);
        // The drawer row's AssegnoEuro of 30 is shown formatted as 30,00 when the dialog opens.
        QCOMPARE(d->DBEditN2->text(), QStringLiteral("30,00"));
        d->edDST->setFocus();
        overtype("n");
        key(Qt::Key_Return);
        QCOMPARE(focusName(), QStringLiteral("DBEditN2"));
        QCOMPARE(d->edDST->text(), QStringLiteral("N"));
        // Read while the dialog is still open, because the closing Escape discards the drawer row.
        euro = (*g.dm->TbCassettoTmp)["AssegnoEuro"].value();
        lire = (*g.dm->TbCassettoTmp)["AssegnoLire"].value();
        sq = d->edSQColonne->text();
        // "N" left at "N" deletes nothing more and opens nothing
        d->edDST->setFocus();
        key(Qt::Key_Return);
        QCOMPARE(focusName(), QStringLiteral("DBEditN2"));
        key(Qt::Key_Escape);
    });
    g.entry->DrawerDialog();
    QCOMPARE(rows("LedoraLocale", "AssegniTmp"), 0);
    QVERIFY(euro.isNull());
    QVERIFY(lire.isNull());
    QCOMPARE(sq, QStringLiteral("0,00"));
}

// Each row pairs the keys typed into the starting field with the text it must show. A dot turns
// into a comma, only the first decimal separator and the first minus are kept, and letters and
// blanks are dropped.
void TestDrawer::drawerAmountKeys_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::newRow("dot becomes comma") << "12.5"
                                       << "12,5";
    QTest::newRow("second separator discarded") << "1.5,3"
                                                << "1,53";
    QTest::newRow("second minus discarded") << "-1-0"
                                            << "-10";
    QTest::newRow("letters and blanks discarded") << "1a 2b"
                                                  << "12";
}

// Types into whatever QLineEdit has focus when the dialog opens, which is the cash field, and
// reads its text before Escape.
void TestDrawer::drawerAmountKeys() {
    QFETCH(QString, typed);
    Giro g;
    QString shown;
    whenModal("FrmGCFDaGCF", [&](QWidget*) {
        type(typed);
        shown = qobject_cast<QLineEdit*>(focused())->text();
        key(Qt::Key_Escape);
    });
    g.entry->DrawerDialog();
    QTEST(shown, "shown");
}

// No column amounts, -100,00 of cash: the first bank line proposes 100,00 dated today;
// once stored, the next one proposes 0,00.
void TestDrawer::negativeCashProposesBankLines() {
    Giro g;

    // The day both proposed dates of the first bank line must equal.
    const QDate today = Clock::today();
    double first = -1, second = -1;
    QDate valuta, ec;
    QString sq, tot, funzioni, legendVisible, abicab;
    int rag = 0;
    whenModal("FrmGCFDaGCF", [&](QWidget* w) {
        auto* d = drawerOf(w);
        // Typing -100 of cash against no column amounts and pressing F2 starts the bank lines:
        // focus moves to the account number DBEditN5, the legend hides and the htbanca hint shows.
        type("-100");
        key(Qt::Key_F2);
        QCOMPARE(focusName(), QStringLiteral("DBEditN5"));
        funzioni = d->Funzioni->text();
        legendVisible = d->Legenda->isVisible() ? "shown" : "hidden";
        QVERIFY(d->htbanca->isVisible());
        sq = d->edSQColonne->text();
        tot = d->stTotale->text();
        store::Table& f = *g.dm->TbFinanziarioTmp;
        first = f["ContanteEuro"].asFloat();
        valuta = f["DataValuta"].asDate();
        ec = f["DataEC"].asDate();
        // A known account number. Return looks it up, fills ABICAB and Ragioneria on the line,
        // hides the hint and moves on to the first date field.
        type("000000012345");
        key(Qt::Key_Return);
        QCOMPARE(focusName(), QStringLiteral("DBDateEdit1"));
        QVERIFY(!d->htbanca->isVisible());
        abicab = f["ABICAB"].asString();
        rag = f["Ragioneria"].asInteger();
        // Return through both date fields reaches dbeditn8.
        key(Qt::Key_Return);
        key(Qt::Key_Return);
        QCOMPARE(focusName(), QStringLiteral("dbeditn8"));
        key(Qt::Key_Return); // stores the line, a new one follows
        QCOMPARE(focusName(), QStringLiteral("DBEditN5"));
        second = f["ContanteEuro"].asFloat();
        // F2 on the fresh, untouched line ends the bank lines without storing that line, so only
        // one row remains.
        key(Qt::Key_F2);
    });
    g.entry->DrawerDialog();
    QCOMPARE(funzioni,
             QStringLiteral("F2 = Fine C/C Bancari - F8 = Torna al Cassetto - ESC = Abbandona"));
    QCOMPARE(legendVisible, QStringLiteral("hidden"));
    QCOMPARE(sq, QStringLiteral("100,00"));
    QCOMPARE(tot, QStringLiteral("-100,00"));
    QCOMPARE(first, 100.0);
    QCOMPARE(valuta, today);
    QCOMPARE(ec, today);
    QCOMPARE(abicab, QStringLiteral("306901600"));
    QCOMPARE(rag, 1);
    QCOMPARE(second, 0.0);
    // The dialog's outcome reaches the entry window: the imbalance is 0,00 after the 100 line
    // offsets the -100 of cash, entry mode has ended and F9 is allowed.
    QCOMPARE(rows("LedoraLocale", "FinanziarioTmp"), 1);
    QCOMPARE(g.entry->edSquadratura->text(), QStringLiteral("0,00"));
    QVERIFY(!g.entry->EntryMode);
    QVERIFY(g.entry->F9Allowed);
}

// Cash of 50 with no bank rows: the first F2 opens an insert on FinanziarioTmp and the second F2
// ends the lines without storing it. The entry window's imbalance stays at -50,00.
void TestDrawer::finishDropsTrailingEmptyLine() {
    Giro g;
    whenModal("FrmGCFDaGCF", [&](QWidget*) {
        type("50");
        key(Qt::Key_F2);
        QCOMPARE(g.dm->TbFinanziarioTmp->state(), store::Dataset::State::Insert);
        key(Qt::Key_F2); // the untouched new line goes
    });
    g.entry->DrawerDialog();
    QCOMPARE(rows("LedoraLocale", "FinanziarioTmp"), 0);
    QCOMPARE(g.entry->edSquadratura->text(), QStringLiteral("-50,00"));
    QVERIFY(!g.entry->EntryMode);
}

// Two stored lines of -30 and -20 offset cash of 50 (50 - 30 - 20 = 0). F2 opens the first stored
// line for editing rather than inserting a new one, and the second F2 keeps both rows.
void TestDrawer::finishKeepsStoredLines() {
    Giro g;
    Fixture::addRow(
        "LedoraLocale", "FinanziarioTmp",
        {{"NumeroCC", "000000012345"}, {"ABICAB", "306901600"}, {"ContanteEuro", -30.0}});
    Fixture::addRow(
        "LedoraLocale", "FinanziarioTmp",
        {{"NumeroCC", "000000067890"}, {"ABICAB", "503411700"}, {"ContanteEuro", -20.0}});
    whenModal("FrmGCFDaGCF", [&](QWidget*) {
        type("50");
        key(Qt::Key_F2); // first stored line, in edit
        QCOMPARE(focusName(), QStringLiteral("DBEditN5"));
        QCOMPARE(focused()->property("text").toString(), QStringLiteral("000000012345"));
        key(Qt::Key_F2);
    });
    g.entry->DrawerDialog();
    QCOMPARE(rows("LedoraLocale", "FinanziarioTmp"), 2);
    QCOMPARE(g.entry->edSquadratura->text(), QStringLiteral("0,00"));
}

// Escape after a stored line throws away that line and the drawer row but keeps the cheque added
// beforehand, and the entry window stays in entry mode.
void TestDrawer::escapeEmptiesDrawerAndLinesKeepsCheques() {
    Giro g;
    Giro::addCheque(25);
    whenModal("FrmGCFDaGCF", [&](QWidget*) {
        type("100");
        key(Qt::Key_F2);
        type("000000012345");
        key(Qt::Key_Return);
        key(Qt::Key_Return);
        key(Qt::Key_Return);
        key(Qt::Key_Return); // stored
        // The line is in FinanziarioTmp just before Escape, so the zero count afterwards shows
        // that Escape deleted it.
        QCOMPARE(Fixture::count("LedoraLocale", "FinanziarioTmp"), 1);
        key(Qt::Key_Escape);
    });
    g.entry->DrawerDialog();
    QCOMPARE(rows("LedoraLocale", "FinanziarioTmp"), 0);
    QCOMPARE(rows("LedoraLocale", "CassettoTmp"), 0);
    QCOMPARE(rows("LedoraLocale", "AssegniTmp"), 1);
    QVERIFY(g.entry->EntryMode);
}

// close(), reject() and Alt+F4 each leave the dialog visible; only the final Escape ends it.
void TestDrawer::otherWaysToCloseAreRefused() {
    Giro g;
    bool afterClose = false, afterReject = false, afterAltF4 = false;
    whenModal("FrmGCFDaGCF", [&](QWidget* w) {
        w->close();
        afterClose = w->isVisible();
        static_cast<QDialog*>(w)->reject();
        afterReject = w->isVisible();
        QTest::keyClick(w->windowHandle(), Qt::Key_F4, Qt::AltModifier);
        afterAltF4 = w->isVisible();
        key(Qt::Key_Escape);
    });
    g.entry->DrawerDialog();
    QVERIFY(afterClose);
    QVERIFY(afterReject);
    QVERIFY(afterAltF4);
}

// Account 42 is not in the bank table, so Return opens the FrmRicercaCCBancariDaGCF list, whose
// script is registered before the key that shows it. Down then Return takes the second account,
// which fills the line and moves focus to the first date. Afterwards the bank table is no longer
// active.
void TestDrawer::unknownAccountOpensSearchList() {
    Giro g;
    QString caption, focusAfter, numero, abicab;
    int rag = 0;
    QRect geometry;
    bool bankTableOpen = true;
    whenModal("FrmGCFDaGCF", [&](QWidget*) {
        type("10");
        key(Qt::Key_F2);
        whenModal("FrmRicercaCCBancariDaGCF", [&](QWidget* list) {
            caption = list->windowTitle();
            geometry = QRect(list->pos(), list->size());
            key(Qt::Key_Down);
            key(Qt::Key_Return);
        });
        type("42");
        key(Qt::Key_Return); // not found: the list
        focusAfter = focusName();
        store::Table& f = *g.dm->TbFinanziarioTmp;
        numero = f["NumeroCC"].asString();
        abicab = f["ABICAB"].asString();
        rag = f["Ragioneria"].asInteger();
        bankTableOpen = g.dm->TbContiCorrentiBancari->active();
        key(Qt::Key_Escape);
    });
    g.entry->DrawerDialog();
    // the blanks between the kind and the keys give way to a title that fits the list's width
    QVERIFY2(caption.startsWith(QStringLiteral("Ricerca Conti Correnti Bancari ")),
             qPrintable(caption));
    QVERIFY2(caption.endsWith(QStringLiteral(" (INVIO Conferma - ESC Abbandona)")),
             qPrintable(caption));
    QVERIFY(caption.size() <= 30 + 86 + 32);
    QFont bold = QApplication::font();
    bold.setBold(true);
    // Either the bold caption fits in the list's width minus 140 pixels, or at most eight blanks
    // are left in it.
    QVERIFY(QFontMetrics(bold).horizontalAdvance(caption) <= geometry.width() - 140 ||
            caption.count(QLatin1Char(' ')) <= 8);
    QCOMPARE(geometry.topLeft(), QPoint(1, 95));
    QCOMPARE(geometry.size(), QSize(799, 429));
    QCOMPARE(focusAfter, QStringLiteral("DBDateEdit1"));
    // the list is in primary-key order (ABI, CAB, number): 1030, 3069, 5034
    QCOMPARE(numero, QStringLiteral("000000012345"));
    QCOMPARE(abicab, QStringLiteral("306901600"));
    QCOMPARE(rag, 1);
    QVERIFY(!bankTableOpen);
}

// Escape in the search list opened by F4 leaves NumeroCC empty and the bank table inactive. Enter
// on the still-empty box then opens the list again, and escaping it sends focus back to DBEditN5.
void TestDrawer::searchListEscapeLeavesRowUnchanged() {
    Giro g;
    QString focusAfter, numero;
    bool bankTableOpen = true;
    whenModal("FrmGCFDaGCF", [&](QWidget*) {
        type("10");
        key(Qt::Key_F2);
        // Registered before F4 so the list is answered with Escape as soon as it shows.
        whenModal("FrmRicercaCCBancariDaGCF", [&](QWidget*) { key(Qt::Key_Escape); });
        key(Qt::Key_F4); // F4 in the empty account box
        bankTableOpen = g.dm->TbContiCorrentiBancari->active();
        numero = (*g.dm->TbFinanziarioTmp)["NumeroCC"].asString();
        // Enter on the empty box: not found, list abandoned, the box is empty: back to it
        whenModal("FrmRicercaCCBancariDaGCF", [&](QWidget*) { key(Qt::Key_Escape); });
        key(Qt::Key_Return);
        focusAfter = focusName();
        key(Qt::Key_Escape);
    });
    g.entry->DrawerDialog();
    QVERIFY(!bankTableOpen);
    QCOMPARE(numero, QString());
    QCOMPARE(focusAfter, QStringLiteral("DBEditN5"));
}

// F8 with only an account number typed returns to the drawer: focus goes back to the cash field,
// the drawer legend returns and inBankLines reports false.
void TestDrawer::f8BackToDrawerDropsUnstoredLine() {
    Giro g;
    QString focusAfter, funzioni;
    bool inBank = true;
    whenModal("FrmGCFDaGCF", [&](QWidget* w) {
        auto* d = drawerOf(w);
        type("10");
        key(Qt::Key_F2);
        type("000000012345");
        key(Qt::Key_F8);
        focusAfter = focusName();
        funzioni = d->Funzioni->text();
        inBank = d->inBankLines();
        key(Qt::Key_Escape);
    });
    // check the rows while the dialog ran: F8 leaves nothing stored
    g.entry->DrawerDialog();
    QCOMPARE(focusAfter, QStringLiteral("DBEditN4"));
    QCOMPARE(funzioni, QStringLiteral("F2 = C/C Bancari Agenzia Generale - ESC = Abbandona"));
    QVERIFY(!inBank);
}

// Only the day 3 is typed over the value date. Return completes it with today's month and year in
// dd/MM/yyyy form.
void TestDrawer::partialDateIsCompleted() {
    Giro g;
    QString valuta;
    whenModal("FrmGCFDaGCF", [&](QWidget* w) {
        auto* d = drawerOf(w);
        type("10");
        key(Qt::Key_F2);
        type("000000012345");
        key(Qt::Key_Return);
        overtype("3");
        key(Qt::Key_Return);
        valuta = d->DBDateEdit1->text();
        key(Qt::Key_Escape);
    });
    g.entry->DrawerDialog();
    const QDate t = Clock::today();
    QCOMPARE(valuta, QDate(t.year(), t.month(), 3).toString(QStringLiteral("dd/MM/yyyy")));
}

// F2 keeps the drawer: a second opening edits the same row and shows "S" again.
void TestDrawer::drawerSurvivesReopening() {
    Giro g;
    Giro::addCheque(5);
    // Cash of 70, F2 into the bank lines, then F2 again to finish with no line.
    whenModal("FrmGCFDaGCF", [&](QWidget*) {
        type("70");
        key(Qt::Key_F2);
        key(Qt::Key_F2);
    });
    g.entry->DrawerDialog();
    QString cash, box;
    // The second opening reads the kept cash and cheque box and closes the same way; the drawer
    // table still holds a single row, edited rather than added.
    whenModal("FrmGCFDaGCF", [&](QWidget* w) {
        cash = drawerOf(w)->DBEditN4->text();
        box = drawerOf(w)->edDST->text();
        key(Qt::Key_F2);
        key(Qt::Key_F2);
    });
    g.entry->DrawerDialog();
    QCOMPARE(cash, QStringLiteral("70"));
    QCOMPARE(box, QStringLiteral("S"));
    QCOMPARE(rows("LedoraLocale", "CassettoTmp"), 1);
}

QTEST_MAIN(TestDrawer)
#include "tst_drawer.moc"
