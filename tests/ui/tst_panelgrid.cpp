/*
 * Drives PanelGrid through the keyboard over a small cheque table. ChequeGrid builds one panel of
 * three data-bound editors, which the grid repeats over three row slots. Each test sends keys to
 * the focused widget, then checks the table's state (Browse, Edit, Insert), the current slot, the
 * text painted in the other slots and how many rows are really stored. Moving off a new row posts
 * it only when something was typed into it; an untouched new row is dropped.
 */
#include "DBEditN.h"
#include "Fixture.h"
#include "FocusDBEdit.h"
#include "GuiTest.h"
#include "InputLimit.h"
#include "PanelGrid.h"
#include "store/Table.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QVBoxLayout>
#include <QtTest>

using guitest::focusName;
using guitest::key;
using guitest::type;

// A cheque list of a few rows in a grid of three panels: amount, ABI, number.
struct ChequeGrid {
    // Declared before the table, so it is built before the table and destroyed after it.
    Fixture fx;
    store::Table t{"LedoraLocale", "AssegniTmp"};
    QWidget w;
    PanelGrid* grid = new PanelGrid(&w);
    FocusDBEdit* euro = nullptr;
    TDBEditN* abi = nullptr;
    TDBEditN* numero = nullptr;

    // Rows are added before open so the table starts with them; each carries an amount of 10.0.
    explicit ChequeGrid(const QStringList& abis) {
        for (const QString& a : abis)
            Fixture::addRow("LedoraLocale", "AssegniTmp", {{"ABI", a}, {"ImportoEuro", 10.0}});
        t.open();
        // With this format the amount 10.0 paints as "10,00", as pagesHomeEndAndPainting checks.
        t["ImportoEuro"].displayFormat = "#,##0.00";
        grid->setObjectName("GrigliaPGM");
        // Three slots: PageDown from the first of seven rows lands on the fourth, and End shows
        // rows five to seven with the last in slot 2.
        grid->setRowCount(3);
        grid->setPanelSize(QSize(400, 30));
        // The editors are children of the panel; the grid paints their fields for the rows in the
        // other slots.
        euro = new FocusDBEdit(grid->panel());
        euro->setObjectName("DBEditN5");
        euro->setGeometry(4, 4, 100, 22);
        abi = new TDBEditN(grid->panel());
        abi->setObjectName("DBEditN2");
        abi->setGeometry(110, 4, 60, 22);
        numero = new TDBEditN(grid->panel());
        numero->setObjectName("DBEditN6");
        numero->setGeometry(176, 4, 120, 22);
        euro->setDataSource(&t, "ImportoEuro");
        abi->setDataSource(&t, "ABI");
        numero->setDataSource(&t, "NumeroAssegno");
        grid->setDataSource(&t);
        w.resize(420, 120);
    }
    ~ChequeGrid() { t.close(); }
    // Waiting for an active window lets the key helpers reach the focused editor; every test
    // starts on the ABI field, DBEditN2.
    void show() {
        w.show();
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        abi->setFocus(Qt::TabFocusReason);
    }
    // Reads the table's current record, not the editor, so it shows where the cursor really is.
    QString abiNow() { return t["ABI"].asString(); }
    // Counts stored rows only, so a pending insert is not included.
    int stored() { return Fixture::count("LedoraLocale", "AssegniTmp"); }
};

class PanelGridTest : public QObject {
    Q_OBJECT
private slots:
    void downFromLastRow_data();
    void downFromLastRow();
    void leavingNewRows();
    void tabWalksFieldsAndRows();
    void pagesHomeEndAndPainting();
    void insertAndEscape();
    void ctrlDelete_data();
    void ctrlDelete();
    void functionKeysOnlyWhenAsked();
    void screenHandlerComesFirst();
    void openComboListTakenByTab();
    void cellsStopAtTheirWidth();
};

void PanelGridTest::downFromLastRow_data() {
    QTest::addColumn<bool>("allowInsert");
    QTest::newRow("insertion allowed") << true;
    QTest::newRow("insertion forbidden") << false;
}

void PanelGridTest::downFromLastRow() {
    QFETCH(bool, allowInsert);
    ChequeGrid g({"1111", "2222"});
    g.grid->setAllowInsert(allowInsert);
    g.show();
    // From slot 0 on 1111 to slot 1 on 2222.
    key(Qt::Key_Down);
    QCOMPARE(g.abiNow(), QString("2222"));
    QCOMPARE(g.grid->currentSlot(), 1);
    // From the last row, Down opens a new row only when insertion is allowed; otherwise nothing
    // moves.
    key(Qt::Key_Down);
    if (allowInsert) {
        QCOMPARE(g.t.state(), store::Dataset::State::Insert);
        QCOMPARE(g.grid->currentSlot(), 2);
        QCOMPARE(g.abi->text(), QString());
        QCOMPARE(g.grid->paintedText(1, "ABI"), QString("2222"));
        // Down again on the untouched new row stays there and adds nothing
        key(Qt::Key_Down);
        QCOMPARE(g.t.state(), store::Dataset::State::Insert);
        QCOMPARE(g.grid->currentSlot(), 2);
    } else {
        QCOMPARE(g.t.state(), store::Dataset::State::Browse);
        QCOMPARE(g.abiNow(), QString("2222"));
        QCOMPARE(g.grid->currentSlot(), 1);
    }
    // Nothing was typed into the new row, so the store still has two rows in both cases.
    QCOMPARE(g.stored(), 2);
    QCOMPARE(focusName(), QString("DBEditN2"));
}

void PanelGridTest::leavingNewRows() {
    ChequeGrid g({"1111", "2222"});
    g.show();
    key(Qt::Key_Down);
    key(Qt::Key_Down); // new row
    key(Qt::Key_Up);   // untouched: dropped
    QCOMPARE(g.t.state(), store::Dataset::State::Browse);
    QCOMPARE(g.abiNow(), QString("2222"));
    QCOMPARE(g.grid->currentSlot(), 1);
    QCOMPARE(g.stored(), 2);

    key(Qt::Key_Down); // new row again, typed into
    type("3333");
    key(Qt::Key_Up); // posted
    QCOMPARE(g.stored(), 3);
    QCOMPARE(g.t.state(), store::Dataset::State::Browse);
    QCOMPARE(g.abiNow(), QString("2222"));

    // From 2222 down onto 3333, then past it onto a new row.
    key(Qt::Key_Down);
    QCOMPARE(g.abiNow(), QString("3333"));
    key(Qt::Key_Down); // appended after the posted one
    type("4444");
    // Five records now (four stored plus the new one) in three slots, so the view scrolls: 3333,
    // 4444 and the new row fill slots 0 to 2.
    key(Qt::Key_Down); // posted, and the next new row opens
    QCOMPARE(g.stored(), 4);
    QCOMPARE(g.t.state(), store::Dataset::State::Insert);
    QCOMPARE(g.grid->currentSlot(), 2);
    QCOMPARE(g.grid->paintedText(1, "ABI"), QString("4444"));
    QCOMPARE(g.grid->paintedText(0, "ABI"), QString("3333"));
}

void PanelGridTest::tabWalksFieldsAndRows() {
    ChequeGrid g({"1111", "2222"});
    g.show();
    g.euro->setFocus(Qt::TabFocusReason);
    QStringList walk;
    QStringList rows;
    // Even steps press Tab and odd ones Return, so Return advances like Tab. The three fields of
    // 1111 are walked, then those of 2222; the sixth key, a Return, leaves DBEditN6 of the last
    // row for DBEditN5 of a new empty row, and the seventh, a Tab, moves to DBEditN2 there.
    for (int i = 0; i < 7; ++i) {
        walk << focusName();
        rows << g.abiNow();
        key(i % 2 ? Qt::Key_Return : Qt::Key_Tab);
    }
    QCOMPARE(walk, QStringList({"DBEditN5", "DBEditN2", "DBEditN6", "DBEditN5", "DBEditN2",
                                "DBEditN6", "DBEditN5"}));
    QCOMPARE(rows, QStringList({"1111", "1111", "1111", "2222", "2222", "2222", QString()}));
    QCOMPARE(g.t.state(), store::Dataset::State::Insert);
    QCOMPARE(focusName(), QString("DBEditN2"));
    // Shift+Tab from the first field goes back to the last field of the row before
    key(Qt::Key_Tab, Qt::ShiftModifier);
    QCOMPARE(focusName(), QString("DBEditN5"));
    key(Qt::Key_Tab, Qt::ShiftModifier);
    QCOMPARE(focusName(), QString("DBEditN6"));
    QCOMPARE(g.abiNow(), QString("2222"));
    QCOMPARE(g.stored(), 2);
    // typed text is stored when Tab carries it to the next row
    key(Qt::Key_End);
    type("77");
    // Tab from the last field of the last stored row posts the edit; the count stays 2 because
    // 2222 was changed, not added, and the second record now holds the number.
    key(Qt::Key_Tab);
    QCOMPARE(g.stored(), 2);
    g.t.first();
    g.t.next();
    QCOMPARE(g.t["NumeroAssegno"].asString(), QString("77"));
}

void PanelGridTest::pagesHomeEndAndPainting() {
    // Seven rows in three slots, so the later rows need scrolling.
    ChequeGrid g({"1111", "2222", "3333", "4444", "5555", "6666", "7777"});
    g.show();
    QCOMPARE(g.grid->paintedText(1, "ABI"), QString("2222"));
    QCOMPARE(g.grid->paintedText(2, "ImportoEuro"), QString("10,00"));
    key(Qt::Key_PageDown);
    QCOMPARE(g.abiNow(), QString("4444"));
    key(Qt::Key_End);
    QCOMPARE(g.abiNow(), QString("7777"));
    QCOMPARE(g.grid->currentSlot(), 2);
    QCOMPARE(g.grid->paintedText(0, "ABI"), QString("5555"));
    key(Qt::Key_PageUp);
    QCOMPARE(g.abiNow(), QString("4444"));
    // Left and Right step between rows here, like Up and Down.
    key(Qt::Key_Left);
    QCOMPARE(g.abiNow(), QString("3333"));
    key(Qt::Key_Right);
    QCOMPARE(g.abiNow(), QString("4444"));
    key(Qt::Key_Home);
    QCOMPARE(g.abiNow(), QString("1111"));
    QCOMPARE(g.grid->currentSlot(), 0);
    // Home also scrolls back, putting the editors' panel at the top.
    QCOMPARE(g.grid->panel()->geometry().top(), 0);
    // Up on the first row stays there.
    key(Qt::Key_Up);
    QCOMPARE(g.abiNow(), QString("1111"));
}

void PanelGridTest::insertAndEscape() {
    ChequeGrid g({"1111", "2222"});
    g.show();
    key(Qt::Key_Down);
    // Insert opens the new row before 2222, in slot 1, so 2222 is painted one slot lower.
    key(Qt::Key_Insert); // before the current row
    QCOMPARE(g.t.state(), store::Dataset::State::Insert);
    QCOMPARE(g.grid->currentSlot(), 1);
    QCOMPARE(g.grid->paintedText(2, "ABI"), QString("2222"));
    type("9999");
    // Escape cancels the insert together with the typed 9999, and the editor shows 2222 again.
    key(Qt::Key_Escape);
    QCOMPARE(g.t.state(), store::Dataset::State::Browse);
    QCOMPARE(g.abiNow(), QString("2222"));
    QCOMPARE(g.abi->text(), QString("2222"));
    QCOMPARE(g.stored(), 2);
    key(Qt::Key_Home);
    // Ctrl+Insert from 1111 appends after 2222, in slot 2; Up then leaves it untouched, so it is
    // dropped.
    key(Qt::Key_Insert, Qt::ControlModifier); // at the end
    QCOMPARE(g.t.state(), store::Dataset::State::Insert);
    QCOMPARE(g.grid->currentSlot(), 2);
    key(Qt::Key_Up);
    QCOMPARE(g.abiNow(), QString("2222"));
    QCOMPARE(g.stored(), 2);
    // With insertion forbidden neither key opens a row.
    g.grid->setAllowInsert(false);
    key(Qt::Key_Insert);
    key(Qt::Key_Insert, Qt::ControlModifier);
    QCOMPARE(g.t.state(), store::Dataset::State::Browse);
}

void PanelGridTest::ctrlDelete_data() {
    QTest::addColumn<bool>("allowDelete");
    QTest::addColumn<int>("left");
    // Two rows to start; the second column is how many remain after Ctrl+Delete on the first.
    QTest::newRow("deletion allowed") << true << 1;
    QTest::newRow("deletion forbidden") << false << 2;
}

void PanelGridTest::ctrlDelete() {
    QFETCH(bool, allowDelete);
    QFETCH(int, left);
    ChequeGrid g({"1111", "2222"});
    g.grid->setAllowDelete(allowDelete);
    g.show();
    key(Qt::Key_Delete, Qt::ControlModifier);
    QCOMPARE(g.stored(), left);
    // After the delete, or its refusal, the editor shows the current record's value.
    QCOMPARE(g.abi->text(), g.abiNow());
}

void PanelGridTest::functionKeysOnlyWhenAsked() {
    ChequeGrid g({"1111"});
    QStringList reached;
    // Returning false lets the key go on; the list records each F2 or F5 that reaches the field.
    g.abi->OnKeyDown = [&reached](QKeyEvent* k) {
        if (k->key() == Qt::Key_F2 || k->key() == Qt::Key_F5)
            reached << QKeySequence(k->key()).toString();
        return false;
    };
    g.show();
    // With function keys off, F2 reaches the field but the table stays in Browse.
    key(Qt::Key_F2);
    QCOMPARE(g.t.state(), store::Dataset::State::Browse);
    g.grid->setTastiFunzione(true);
    // With setTastiFunzione(true), F2 starts an edit and F5 ends it; the field still sees every
    // key, giving F2, F2, F5.
    key(Qt::Key_F2);
    QCOMPARE(g.t.state(), store::Dataset::State::Edit);
    key(Qt::Key_F5);
    QCOMPARE(g.t.state(), store::Dataset::State::Browse);
    QCOMPARE(reached, QStringList({"F2", "F2", "F5"}));
}

void PanelGridTest::screenHandlerComesFirst() {
    ChequeGrid g({"1111", "2222"});
    int escapes = 0;
    // Returning true for Escape tells the grid the key is already handled.
    g.grid->OnKeyDown = [&escapes](QKeyEvent* k) {
        if (k->key() == Qt::Key_Escape) {
            ++escapes;
            return true;
        }
        return false;
    };
    g.show();
    // The second Down opens a new row, which is typed into before Escape.
    key(Qt::Key_Down);
    key(Qt::Key_Down);
    type("5555");
    key(Qt::Key_Escape); // taken by the screen: the row stays
    QCOMPARE(escapes, 1);
    QCOMPARE(g.t.state(), store::Dataset::State::Insert);
    QCOMPARE(g.abi->text(), QString("5555"));
}

void PanelGridTest::openComboListTakenByTab() {
    ChequeGrid g({"1111"});
    // The combo joins the panel between ABI and the number in the tab order.
    auto* tipo = new QComboBox(g.grid->panel());
    tipo->setObjectName("dbTipo");
    tipo->addItems({"B", "C", "V"});
    tipo->setGeometry(300, 4, 50, 22);
    QWidget::setTabOrder(g.abi, tipo);
    QWidget::setTabOrder(tipo, g.numero);
    tipo->show();
    g.show();
    key(Qt::Key_Tab);
    QCOMPARE(focusName(), QString("dbTipo"));
    tipo->showPopup();
    QTRY_VERIFY(tipo->view()->isVisible());
    // Two Downs in the open list move from B to V.
    QTest::keyClick(tipo->view(), Qt::Key_Down);
    QTest::keyClick(tipo->view(), Qt::Key_Down);
    // Tab both closes the list, keeping V, and moves on to the number field.
    QTest::keyClick(tipo->view(), Qt::Key_Tab);
    QTRY_VERIFY(!tipo->view()->isVisible());
    QCOMPARE(tipo->currentText(), QString("V"));
    QCOMPARE(focusName(), QString("DBEditN6"));
    // Enter on the closed combo moves on like Tab
    key(Qt::Key_Tab, Qt::ShiftModifier);
    QCOMPARE(focusName(), QString("dbTipo"));
    // Return on the closed combo moves to the number field like Tab.
    key(Qt::Key_Return);
    QCOMPARE(focusName(), QString("DBEditN6"));
}

// A grid cell takes what its table field holds and no more: the keys past it beep, and the row
// stores what the cell shows (on this row and on the next one, where the same cells move).
void PanelGridTest::cellsStopAtTheirWidth() {
    ChequeGrid g({"1111"});
    g.show();
    InputLimit::BeepCounter beep;
    QCOMPARE(focusName(), QString("DBEditN2"));
    // The limits follow the fields' widths: four characters for ABI, twelve for the number.
    QCOMPARE(g.abi->maxLength(), 4);
    QCOMPARE(g.numero->maxLength(), 12);
    // Selecting all makes the typing replace 1111; the fifth digit is refused and beeps once.
    g.abi->selectAll();
    type("30691");
    QCOMPARE(g.abi->text(), QString("3069"));
    QCOMPARE(beep.count, 1);
    key(Qt::Key_Tab);
    // Thirteen digits into twelve places: the last one beeps, making two.
    type("1234567890123");
    QCOMPARE(g.numero->text(), QString("123456789012"));
    QCOMPARE(beep.count, 2);
    // The edit of the only row is posted, so the count stays 1.
    key(Qt::Key_Down); // the row is stored, a new one opens
    QCOMPARE(g.stored(), 1);
    g.t.first();
    QCOMPARE(g.t["ABI"].asString(), QString("3069"));
    QCOMPARE(g.t["NumeroAssegno"].asString(), QString("123456789012"));
}

QTEST_MAIN(PanelGridTest)
#include "tst_panelgrid.moc"
