// The giro at the counter, keyboard only through the real windows: typing over proposed amounts,
// the keyboard after a message box, the focus colours and hints, F2 during a cheque reading.
#include "tst_drawer_support.h"

#include "ChequeReader.h"
#include "FrmDSTdaGCF.h"
#include "FrmGCFDaGCF.h"

#include "foundation/MessageService.h"
#include "ui/DBEditN.h"
#include "ui/EditN.h"
#include "ui/FocusDBDateEdit.h"
#include "ui/FocusDBEdit.h"
#include "ui/PanelGrid.h"
#include "ui/SystemServices.h"

#include <QLabel>
#include <QMessageBox>

using namespace giro_test;

class TestCounter : public QObject {
    Q_OBJECT
private slots:
    void cleanup();
    void typingReplacesTheProposal_data();
    void typingReplacesTheProposal();
    void drawerAmountTypedOver();
    void refusedOnceWithTheKeyboardBack();
    void warningGivesTheFocusToTheNamedField();
    void focusColoursAndHintsAfterTheDrawer();
    void bankHintAtTheRowAndFormattedAmount();
    void chequeListUnderTheTotalsLine();
    void f2DuringAReadingEndsTheList();
    void enterOnAnEditedLastLineGivesAFreshLine();
};

namespace {
TFrmGCFDaGCF* drawerOf(QWidget* w) {
    return qobject_cast<TFrmGCFDaGCF*>(w);
}

QColor base(QWidget* w) {
    return w->palette().color(QPalette::Base);
}
} // namespace

void TestCounter::cleanup() {
    QTRY_VERIFY(std::none_of(QApplication::topLevelWidgets().cbegin(),
                             QApplication::topLevelWidgets().cend(),
                             [](QWidget* w) { return w->isVisible(); }));
}

void TestCounter::typingReplacesTheProposal_data() {
    QTest::addColumn<QString>("cash");
    QTest::addColumn<QString>("proposed");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<double>("stored");
    QTest::addColumn<QString>("nextProposal");
    QTest::newRow("negative over negative") << "500"
                                            << "-500"
                                            << "-300"
                                            << "-300" << -300.0 << "-200";
    QTest::newRow("minus over a text holding one") << "500"
                                                   << "-500"
                                                   << "-500"
                                                   << "-500" << -500.0 << "0";
    QTest::newRow("over a proposed 0") << ""
                                       << "0"
                                       << "820"
                                       << "820" << 820.0 << "-820";
    QTest::newRow("a minus after digits is dropped") << "500"
                                                     << "-500"
                                                     << "100,50-"
                                                     << "100,50" << 100.5 << "-600,5";
    QTest::newRow("a dot becomes the separator once") << "500"
                                                      << "-500"
                                                      << "1.5,3"
                                                      << "1,53" << 1.53 << "-501,53";
}

// Drawer cash proposes the first bank line's amount; what is typed replaces the proposal, and
// the next line proposes what is still unassigned, typed over in its turn.
void TestCounter::typingReplacesTheProposal() {
    QFETCH(QString, cash);
    QFETCH(QString, proposed);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(double, stored);
    QFETCH(QString, nextProposal);
    ScopedMessageRecorder messages;
    Giro g;
    QString onEntry, afterTyping, next;
    double firstStored = 0;
    whenModal("FrmGCFDaGCF", [&](QWidget* w) {
        auto* d = drawerOf(w);
        type(cash);
        key(Qt::Key_F2);
        type("000000012345");
        key(Qt::Key_Return);
        key(Qt::Key_Return);
        key(Qt::Key_Return);
        QCOMPARE(focusName(), QStringLiteral("dbeditn8"));
        onEntry = d->dbeditn8->text();
        QCOMPARE(d->dbeditn8->selectedText(), onEntry); // the whole proposal is selected
        type(typed);
        afterTyping = d->dbeditn8->text();
        key(Qt::Key_Return); // stored, the next line proposes the rest
        {
            store::Table t(QStringLiteral("LedoraLocale"), QStringLiteral("FinanziarioTmp"));
            t.open();
            t.first();
            firstStored = t["ContanteEuro"].asFloat();
        }
        type("000000067890");
        key(Qt::Key_Return);
        key(Qt::Key_Return);
        key(Qt::Key_Return);
        next = d->dbeditn8->text();
        QCOMPARE(d->dbeditn8->selectedText(), next);
        type("7");
        QCOMPARE(d->dbeditn8->text(), QStringLiteral("7"));
        key(Qt::Key_Escape);
    });
    g.entry->DrawerDialog();
    QCOMPARE(onEntry, proposed);
    QCOMPARE(afterTyping, shown);
    QCOMPARE(next, nextProposal);
    QVERIFY2(messages.recorder.records.isEmpty(), qPrintable(messages.recorder.texts().join('\n')));
    QCOMPARE(firstStored, stored);
}

// A drawer amount shown again when the dialog reopens is replaced by what is typed over it.
void TestCounter::drawerAmountTypedOver() {
    ScopedMessageRecorder messages;
    Giro g;
    whenModal("FrmGCFDaGCF", [&](QWidget*) {
        type("70");
        key(Qt::Key_F2);
        key(Qt::Key_F2);
    });
    g.entry->DrawerDialog();
    g.entry->EnterEntryMode();
    QString shown, typed;
    double stored = 0;
    whenModal("FrmGCFDaGCF", [&](QWidget* w) {
        auto* d = drawerOf(w);
        shown = d->DBEditN4->selectedText();
        type("820");
        typed = d->DBEditN4->text();
        key(Qt::Key_Tab);
        stored = (*g.dm->TbCassettoTmp)["ContanteEuro"].asFloat();
        key(Qt::Key_Escape);
    });
    g.entry->DrawerDialog();
    QCOMPARE(shown, QStringLiteral("70"));
    QCOMPARE(typed, QStringLiteral("820"));
    QCOMPARE(stored, 820.0);
}

// A text the amount box does not take is refused once, in a real message box; after OK the
// keyboard works at once in that box, with its text selected, and no later exit repeats it.
void TestCounter::refusedOnceWithTheKeyboardBack() {
    Giro g;
    BoxAnswerer boxes;
    QString focusAfterBox, selected, afterRetype, focusAfterTab, legend;
    int boxesAfterRefusal = 0;
    whenModal("FrmGCFDaGCF", [&](QWidget* w) {
        auto* d = drawerOf(w);
        type("-");
        key(Qt::Key_Tab); // "-" is no number
        QTRY_COMPARE(boxes.texts.size(), 1);
        // the focus as the application has it, without any help from the test
        focusAfterBox =
            QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : "<none>";
        selected = d->DBEditN4->selectedText();
        boxesAfterRefusal = int(boxes.texts.size());
        QTest::keyClicks(QApplication::focusWidget(), "25");
        afterRetype = d->DBEditN4->text();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        focusAfterTab =
            QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : "<none>";
        legend = d->Legenda->text();
        key(Qt::Key_Tab);
        key(Qt::Key_Tab);
        key(Qt::Key_F2); // on to the bank lines, back with F8: no box again
        key(Qt::Key_F8);
        QCOMPARE(focusName(), QStringLiteral("DBEditN4"));
        key(Qt::Key_Escape);
    });
    g.entry->DrawerDialog();
    QCOMPARE(boxesAfterRefusal, 1);
    QVERIFY2(boxes.texts.value(0).contains(QStringLiteral("non è un valore numerico valido")),
             qPrintable(boxes.texts.join('|')));
    QCOMPARE(focusAfterBox, QStringLiteral("DBEditN4"));
    QCOMPARE(selected, QStringLiteral("-"));
    QCOMPARE(afterRetype, QStringLiteral("25"));
    QCOMPARE(focusAfterTab, QStringLiteral("DBEditN1"));
    QCOMPARE(legend, QStringLiteral("Importo contante in Lire"));
    QCOMPARE(boxes.texts.size(), 1);
}

// The warning of the carry-forward reason: after OK the keyboard is in the reason box.
void TestCounter::warningGivesTheFocusToTheNamedField() {
    Giro g;
    BoxAnswerer boxes;
    QTRY_COMPARE(focusName(), QStringLiteral("DbCM"));
    type("MO01");
    key(Qt::Key_Return);
    QTRY_COMPARE(boxes.texts.size(), 1);
    QTRY_VERIFY(QApplication::focusWidget() == g.entry->DbCM);
    QCOMPARE(g.entry->DbCM->selectedText(), QStringLiteral("MO01"));
    QTest::keyClicks(QApplication::focusWidget(), "giro");
    QCOMPARE(g.entry->DbCM->text(), QStringLiteral("GIRO"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(g.entry->dbDsOperazione));
    QCOMPARE(boxes.texts.size(), 1);
}

// After the drawer closes only the field that has the focus shows the focus colours; after a
// posting the reason box has the focus and its hint.
void TestCounter::focusColoursAndHintsAfterTheDrawer() {
    ScopedMessageRecorder messages;
    Giro g;
    QTRY_COMPARE(focusName(), QStringLiteral("DbCM"));
    QVERIFY(g.entry->htCausale->isVisible());
    type("giro");
    key(Qt::Key_Return);
    QVERIFY(!g.entry->htCausale->isVisible());
    type("versamento");
    whenModal("FrmGCFDaGCF", [&](QWidget*) {
        type("100");
        key(Qt::Key_F2);
        type("000000012345");
        key(Qt::Key_Return);
        key(Qt::Key_Return);
        key(Qt::Key_Return);
        key(Qt::Key_Return); // the line takes -100,00
        key(Qt::Key_F2);
    });
    key(Qt::Key_Return);
    QCOMPARE(focusName(), QStringLiteral("TF8"));
    const QColor silver(192, 192, 192);
    QCOMPARE(base(g.entry->dbDsOperazione), silver);
    QCOMPARE(base(g.entry->DbCM), silver);
    key(Qt::Key_F9); // balanced: posted
    QCOMPARE(Fixture::count("Ledora", "Movimenti"), 1);
    QCOMPARE(focusName(), QStringLiteral("DbCM"));
    QVERIFY(g.entry->htCausale->isVisible());
    QCOMPARE(base(g.entry->DbCM), QColor(Qt::white));
    QCOMPARE(base(g.entry->dbDsOperazione), silver);
    QVERIFY2(messages.recorder.records.isEmpty(), qPrintable(messages.recorder.texts().join('\n')));
}

// The account hint stands at the height of the row being typed, clear of the next line; a bank
// amount read back from the work table shows in its format.
void TestCounter::bankHintAtTheRowAndFormattedAmount() {
    ScopedMessageRecorder messages;
    Giro g;
    Fixture::addRow(
        "LedoraLocale", "FinanziarioTmp",
        {{"NumeroCC", "000000012345"}, {"ABICAB", "306901600"}, {"ContanteEuro", -1100.0}});
    QString amountOnOpening;
    bool clearOfNextLine = false, atRowHeight = false, clearOfTheLine = false, onTheWindow = false;
    bool totalOnCaptionLine = false;
    whenModal("FrmGCFDaGCF", [&](QWidget* w) {
        auto* d = drawerOf(w);
        amountOnOpening = d->dbeditn8->text();
        type("1100");
        key(Qt::Key_F2); // the stored line, its account box
        QCOMPARE(focusName(), QStringLiteral("DBEditN5"));
        key(Qt::Key_Down); // the new line below
        QCOMPARE(focusName(), QStringLiteral("DBEditN5"));
        QVERIFY(d->htbanca->isVisible());
        const QRect hint(d->htbanca->geometry());
        const QRect box(d->DBEditN5->mapTo(w, QPoint(0, 0)), d->DBEditN5->size());
        const QRect nextBox = box.translated(0, d->GrigliaBanche->panelSize().height());
        const QRect prevBox = box.translated(0, -d->GrigliaBanche->panelSize().height());
        clearOfNextLine =
            !hint.intersects(nextBox) && !hint.intersects(prevBox) && !hint.intersects(box);
        atRowHeight = hint.center().y() >= box.top() && hint.center().y() <= box.bottom();
        // none of the line's own boxes is covered: Rag., ABI-CAB, the dates, the amount
        clearOfTheLine = true;
        const QList<QWidget*> line{d->DBEditN6, d->DBEditN7, d->DBDateEdit1, d->DBDateEdit2,
                                   d->dbeditn8};
        for (QWidget* other : line)
            if (hint.intersects(QRect(other->mapTo(w, QPoint(0, 0)), other->size())))
                clearOfTheLine = false;
        onTheWindow = w->rect().contains(hint);
        // the lines' total stands on the captions' line, right above the amounts
        const QRect total(d->stTotale->mapTo(w, QPoint(0, 0)), d->stTotale->size());
        const QRect amount(d->dbeditn8->mapTo(w, QPoint(0, 0)), d->dbeditn8->size());
        const QRect totals(d->edTotColonne->mapTo(w, QPoint(0, 0)), d->edTotColonne->size());
        const QRect grid(d->GrigliaBanche->mapTo(w, QPoint(0, 0)), d->GrigliaBanche->size());
        totalOnCaptionLine = total.top() > totals.bottom() && total.bottom() < grid.top() &&
                             qAbs(total.right() - amount.right()) <= 8;
        key(Qt::Key_Escape);
    });
    g.entry->DrawerDialog();
    QCOMPARE(amountOnOpening, QStringLiteral("-1.100,00"));
    QVERIFY(clearOfNextLine);
    QVERIFY(atRowHeight);
    QVERIFY(clearOfTheLine);
    QVERIFY(onTheWindow);
    QVERIFY(totalOnCaptionLine);
}

// "S" in the cheque box opens the list over the drawer just under its "TOTALE COLONNE" line,
// which stays in sight whole.
void TestCounter::chequeListUnderTheTotalsLine() {
    ScopedMessageRecorder messages;
    Giro g;
    QRect totals, list;
    whenModal("FrmGCFDaGCF", [&](QWidget* w) {
        auto* d = drawerOf(w);
        whenModal("FrmDSTdaGCF", [&](QWidget* l) {
            totals = QRect(d->lbTotColonne->mapToGlobal(QPoint(0, 0)), d->lbTotColonne->size())
                         .united(QRect(d->edTotColonne->mapToGlobal(QPoint(0, 0)),
                                       d->edTotColonne->size()));
            list = l->frameGeometry();
            key(Qt::Key_Escape);
        });
        key(Qt::Key_Return); // Lire
        key(Qt::Key_Return); // the cheque box
        QCOMPARE(focusName(), QStringLiteral("edDST"));
        overtype("s");
        key(Qt::Key_Return);
        key(Qt::Key_Escape);
    });
    g.entry->DrawerDialog();
    QVERIFY(list.isValid());
    QVERIFY2(list.top() > totals.bottom(),
             qPrintable(QStringLiteral("%1 %2").arg(list.top()).arg(totals.bottom())));
    QVERIFY(list.top() - totals.bottom() <= 10);
}

// With the reader on and its port missing the list waits in the reading state; F2 still ends
// the list (the reading is given up, the cheque without codes is not kept).
void TestCounter::f2DuringAReadingEndsTheList() {
    ScopedMessageRecorder messages;
    Giro g({{"FlagLettore", "SI"}, {"PortaCom", 77}});
    TFrmDSTdaGCF dst(g.dm.get(), nullptr, g.entry.get());
    bool readingBeforeF2 = false, openAfterF2 = true;
    whenModal("FrmDSTdaGCF", [&](QWidget* w) {
        auto* d = qobject_cast<TFrmDSTdaGCF*>(w);
        type("30");
        key(Qt::Key_Tab); // -> type
        key(Qt::Key_Tab); // "B" -> date
        type("1");
        key(Qt::Key_Tab); // the reading starts
        readingBeforeF2 = d->reading();
        type("12"); // nothing is typed while reading
        QCOMPARE(d->DBEditN2->text(), QString());
        key(Qt::Key_F2);
        openAfterF2 = w->isVisible();
    });
    dst.Execute(30);
    QVERIFY(readingBeforeF2);
    QVERIFY(!openAfterF2);
    QVERIFY(!dst.reading());
    QVERIFY(!dst.reader()->isOpen());
    QCOMPARE(rows("LedoraLocale", "AssegniTmp"), 0);
}

// Enter in the last box of a stored last line that was edited stores it and moves to a fresh
// line, as after a new line.
void TestCounter::enterOnAnEditedLastLineGivesAFreshLine() {
    ScopedMessageRecorder messages;
    Giro g;
    Fixture::addRow(
        "LedoraLocale", "FinanziarioTmp",
        {{"NumeroCC", "000000012345"}, {"ABICAB", "306901600"}, {"ContanteEuro", -30.0}});
    QString focusAfter, account, slotText;
    store::Dataset::State state = store::Dataset::State::Inactive;
    double storedAmount = 0;
    whenModal("FrmGCFDaGCF", [&](QWidget* w) {
        auto* d = drawerOf(w);
        type("9");
        key(Qt::Key_F2);
        key(Qt::Key_Return);
        key(Qt::Key_Return);
        key(Qt::Key_Return);
        QCOMPARE(focusName(), QStringLiteral("dbeditn8"));
        type("-9");
        key(Qt::Key_Return);
        focusAfter = focusName();
        state = g.dm->TbFinanziarioTmp->state();
        account = d->DBEditN5->text();
        slotText = d->GrigliaBanche->paintedText(0, QStringLiteral("ContanteEuro"));
        store::Table t(QStringLiteral("LedoraLocale"), QStringLiteral("FinanziarioTmp"));
        t.open();
        t.first();
        storedAmount = t["ContanteEuro"].asFloat();
        key(Qt::Key_F2);
    });
    g.entry->DrawerDialog();
    QCOMPARE(focusAfter, QStringLiteral("DBEditN5"));
    QCOMPARE(state, store::Dataset::State::Insert);
    QCOMPARE(account, QString());
    QCOMPARE(slotText, QStringLiteral("-9,00"));
    QCOMPARE(storedAmount, -9.0);
    QCOMPARE(rows("LedoraLocale", "FinanziarioTmp"), 1);
}

QTEST_MAIN(TestCounter)
#include "tst_counter.moc"
