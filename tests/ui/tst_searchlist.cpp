/*
 * Tests SearchListDialog, the modal list that shows a table's rows in a QTableWidget for choosing.
 * setDataSource fills the grid from columns given as field, header and width, and the dialog then
 * runs with exec while helpers press keys or click. Confirming by Enter or double click accepts,
 * emits rowConfirmed and moves the table's cursor to the chosen row; Escape leaves the cursor
 * alone. Subclasses can bar rows through rowSelectable and send the focus elsewhere through
 * confirmed. Placement under a field, TFocusPanel's signals and the return of the keyboard to the
 * opening window are checked too.
 */
#include "EditN.h"
#include "Fixture.h"
#include "FocusPanel.h"
#include "GuiTest.h"
#include "SearchListDialog.h"
#include "store/Table.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

using guitest::answerModal;

class SearchListTest : public QObject {
    Q_OBJECT
private slots:
    void title();
    void choosingAndLeaving_data();
    void choosingAndLeaving();
    void doubleClickConfirms();
    void placedBelowTheField();
    void focusPanelChoice();
    void columnsRowNumbersAndScrollBar();
    void homeAndEndGoToFirstAndLastRow_data();
    void homeAndEndGoToFirstAndLastRow();
    void focusComesBackToTheOpener_data();
    void focusComesBackToTheOpener();
};

namespace {

// Five reasons in key order: C10, C11, GIRO, MO01, VERS.
void fiveReasons(Fixture& fx) {
    // The reference data holds GIRO, MO01 and VERS; the two added codes sort before them.
    fx.loadReferenceData();
    for (const char* c : {"C10", "C11"})
        Fixture::addRow("Ledora", "CausaliMastrino", {{"Causale", c}, {"Descrizione", "PROVA"}});
}

// A list whose first and last rows take no cursor (as the contra-account rows of a list).
class EdgesSkipped : public SearchListDialog {
public:
    EdgesSkipped() : SearchListDialog("Causali Mastrino", 23) {}

protected:
    // With five rows only rows 1 to 3 take the cursor: C11, GIRO and MO01.
    bool rowSelectable(int row) const override { return row > 0 && row < grid()->rowCount() - 1; }
};

// Confirming sends the focus on to another field of the window that opened the list.
class MovesOn : public SearchListDialog {
public:
    MovesOn(QWidget* parent, QWidget* next)
        : SearchListDialog("Causali Mastrino", 23, parent), next_(next) {}

protected:
    // Runs on confirmation, sending the focus to another field instead of the opener.
    void confirmed() override { next_->setFocus(Qt::OtherFocusReason); }

private:
    QWidget* next_;
};

} // namespace

void SearchListTest::title() {
    QCOMPARE(
        SearchListDialog::searchTitle("Causali Mastrino", 23),
        QString("Ricerca Causali Mastrino                       (INVIO Conferma - ESC Abbandona)"));
    SearchListDialog d("Codici Piano Conti", 23);
    QCOMPARE(d.windowTitle(), SearchListDialog::searchTitle("Codici Piano Conti", 23));
    // The window title is the text searchTitle builds.
    QCOMPARE(d.palette().color(QPalette::Window), QColor(46, 109, 156));
}

void SearchListTest::choosingAndLeaving_data() {
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<bool>("chosen");
    QTest::addColumn<QString>("current");
    // The list starts on GIRO, the table's current row: Down then Enter takes MO01, Escape keeps
    // GIRO, and keypad Enter takes the starting row.
    QTest::newRow("Enter on the second row")
        << QList<int>{Qt::Key_Down, Qt::Key_Return} << true << "MO01";
    QTest::newRow("Escape") << QList<int>{Qt::Key_Down, Qt::Key_Escape} << false << "GIRO";
    QTest::newRow("Enter at once") << QList<int>{Qt::Key_Enter} << true << "GIRO";
}

void SearchListTest::choosingAndLeaving() {
    QFETCH(QList<int>, keys);
    QFETCH(bool, chosen);
    QFETCH(QString, current);
    Fixture fx;
    fx.loadReferenceData();
    store::Table t("Ledora", "CausaliMastrino");
    t.open();
    SearchListDialog d("Causali Mastrino", 23);
    // An empty header shows the field name, as the header check below confirms.
    d.setDataSource(&t, {{"Causale", {}, 0}, {"Descrizione", {}, 404}});
    // Three reference rows; the third is VERS, whose description fills column 1.
    QCOMPARE(d.grid()->rowCount(), 3);
    QCOMPARE(d.grid()->horizontalHeaderItem(0)->text(), QString("Causale"));
    QCOMPARE(d.grid()->columnWidth(1), 404);
    QCOMPARE(d.grid()->item(2, 1)->text(), QString("VERSAMENTO IN BANCA"));
    QCOMPARE(t["Causale"].asString(), QString("GIRO")); // loading leaves the cursor where it was
    int confirmed = 0;
    connect(&d, &SearchListDialog::rowConfirmed, [&] { ++confirmed; });
    answerModal(keys);
    const int result = d.exec();
    // Accepted, chosen and one rowConfirmed go together; otherwise there are none of them.
    QCOMPARE(result == QDialog::Accepted, chosen);
    QCOMPARE(d.chosen(), chosen);
    QCOMPARE(confirmed, chosen ? 1 : 0);
    QCOMPARE(t["Causale"].asString(), current);
    t.close();
}

void SearchListTest::doubleClickConfirms() {
    Fixture fx;
    fx.loadReferenceData();
    store::Table t("Ledora", "CausaliMastrino");
    t.open();
    SearchListDialog d("Causali Mastrino", 23);
    d.setDataSource(&t, {{"Causale", {}, 0}, {"Descrizione", {}, 404}});
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    QWidget* vp = d.grid()->viewport();
    // Row 2 is VERS.
    const QRect cell = d.grid()->visualItemRect(d.grid()->item(2, 0));
    QTest::mouseClick(vp, Qt::LeftButton, Qt::NoModifier, cell.center());
    QVERIFY(!d.chosen()); // a single click only selects
    // The double click chooses, moves the cursor to VERS and closes the dialog.
    QTest::mouseDClick(vp, Qt::LeftButton, Qt::NoModifier, cell.center());
    QVERIFY(d.chosen());
    QCOMPARE(t["Causale"].asString(), QString("VERS"));
    QVERIFY(!d.isVisible());
    t.close();
}

void SearchListTest::placedBelowTheField() {
    QWidget w;
    auto* body = new QWidget(&w);
    body->setGeometry(0, 41, 800, 447);
    auto* code = new TEditN(body);
    code->setGeometry(120, 30, 60, 21);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const QPoint bodyTop = body->mapToGlobal(QPoint(0, 0));
    // Worked: 120 to the right of the body's origin, the field's left edge, and 30 + 21 + 15 = 66
    // below it, just under the field's bottom.
    const QPoint at = SearchListDialog::belowPosition(code, body);
    QCOMPARE(at, QPoint(bodyTop.x() + 120, bodyTop.y() + 30 + 21 + 15));
    SearchListDialog d("Causali Mastrino", 23, &w);
    // placeBelow moves the dialog to that same point.
    d.placeBelow(code, body);
    QCOMPARE(d.pos(), at);
}

void SearchListTest::focusPanelChoice() {
    QWidget w;
    auto* lay = new QHBoxLayout(&w);
    QStringList events;
    QList<TFocusPanel*> panels;
    // Each panel logs its signals with its name, so the order of all of them can be compared.
    for (const char* name : {"Torna", "Forza"}) {
        auto* p = new TFocusPanel(QString::fromLatin1(name), &w);
        p->setObjectName(QString::fromLatin1(name));
        lay->addWidget(p);
        panels << p;
        connect(p, &TFocusPanel::entered, [&events, p] { events << "enter " + p->objectName(); });
        connect(p, &TFocusPanel::exited, [&events, p] { events << "exit " + p->objectName(); });
        connect(p, &TFocusPanel::clicked, [&events, p] { events << "click " + p->objectName(); });
        connect(p, &TFocusPanel::keyPressed, [&events, p](int k) {
            events << QString("key %1 ").arg(k, 0, 16) + p->objectName();
        });
    }
    w.show();
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QCOMPARE(panels[0]->frameShadow(), QFrame::Raised);
    QCOMPARE(panels[0]->caption(), QString("Torna"));
    panels[0]->setFocus(Qt::TabFocusReason);
    // Clearing drops the events of the initial focus.
    events.clear();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), panels[1]);
    // Return on the focused panel emits keyPressed, logged as a hex key code.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // A right click neither takes the focus nor logs anything; the left click moves the focus
    // (exit Forza, enter Torna) and then emits clicked.
    QTest::mouseClick(panels[0], Qt::RightButton);
    QCOMPARE(QApplication::focusWidget(), panels[1]);
    QTest::mouseClick(panels[0], Qt::LeftButton);
    QCOMPARE(QApplication::focusWidget(), panels[0]);
    QCOMPARE(events, QStringList({"exit Torna", "enter Forza",
                                  QString("key %1 Forza").arg(Qt::Key_Return, 0, 16), "exit Forza",
                                  "enter Torna", "click Torna"}));
}

// Fourteen rows: the row numbers show two digits; a header wider than its column widens it; the
// columns that fit the list leave no horizontal scroll bar, also with a vertical one.
void SearchListTest::columnsRowNumbersAndScrollBar() {
    Fixture fx;
    fx.loadReferenceData();
    // Fourteen codes, C10 to C23, join the three reference rows.
    for (int i = 10; i < 24; ++i)
        Fixture::addRow("Ledora", "CausaliMastrino",
                        {{"Causale", QString("C%1").arg(i)}, {"Descrizione", "PROVA"}});
    store::Table t("Ledora", "CausaliMastrino");
    t.open();
    SearchListDialog d("Causali Mastrino", 23);
    // Width 30 is narrower than the header "Part./CtrPart.", so the column must widen to fit it.
    d.setDataSource(&t, {{"Causale", "Part./CtrPart.", 30}, {"Descrizione", {}, 360}});
    // Small enough that the rows need a vertical scroll bar; QTRY waits because the scroll bars
    // follow the layout.
    d.resize(440, 220);
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    QTableWidget* g = d.grid();
    QVERIFY(g->rowCount() >= 14);
    QHeaderView* rowsHeader = g->verticalHeader();
    QVERIFY(rowsHeader->width() >= QFontMetrics(rowsHeader->font()).horizontalAdvance("14"));
    QHeaderView* h = g->horizontalHeader();
    QVERIFY(h->sectionSize(0) >= QFontMetrics(h->font()).horizontalAdvance("Part./CtrPart."));
    QTRY_VERIFY(g->verticalScrollBar()->isVisible());
    QVERIFY(!g->horizontalScrollBar()->isVisible());
    t.close();
}

void SearchListTest::homeAndEndGoToFirstAndLastRow_data() {
    QTest::addColumn<bool>("edgesSkipped");
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<QString>("confirmed");
    // Rows are C10, C11, GIRO, MO01, VERS and the list starts on the first. End reaches VERS, Home
    // C10, and End then Up gives MO01. With the edge rows barred, End stops on MO01 and Home on
    // C11.
    QTest::newRow("End") << false << QList<int>{Qt::Key_End} << "VERS";
    QTest::newRow("Down, Down, Home")
        << false << QList<int>{Qt::Key_Down, Qt::Key_Down, Qt::Key_Home} << "C10";
    QTest::newRow("End, then Home") << false << QList<int>{Qt::Key_End, Qt::Key_Home} << "C10";
    QTest::newRow("End, Up") << false << QList<int>{Qt::Key_End, Qt::Key_Up} << "MO01";
    QTest::newRow("End with rows that take no cursor") << true << QList<int>{Qt::Key_End} << "MO01";
    QTest::newRow("Home with rows that take no cursor")
        << true << QList<int>{Qt::Key_End, Qt::Key_Home} << "C11";
}

// Home and End move along the rows, as Ctrl+Home and Ctrl+End do, onto rows the cursor may
// stand on; Enter then takes that row.
void SearchListTest::homeAndEndGoToFirstAndLastRow() {
    QFETCH(bool, edgesSkipped);
    QFETCH(QList<int>, keys);
    QFETCH(QString, confirmed);
    Fixture fx;
    fiveReasons(fx);
    store::Table t("Ledora", "CausaliMastrino");
    t.open();
    std::unique_ptr<SearchListDialog> d(
        edgesSkipped ? new EdgesSkipped : new SearchListDialog("Causali Mastrino", 23));
    d->setDataSource(&t, {{"Causale", {}, 0}, {"Descrizione", {}, 404}},
                     SearchListDialog::Start::First);
    // Row 0 cannot take the cursor there, so the start is set on row 1, the first row that can.
    if (edgesSkipped)
        d->grid()->setCurrentCell(1, 0);
    QCOMPARE(d->grid()->rowCount(), 5);
    QList<int> all = keys;
    // Enter confirms whatever row the keys reached.
    all << Qt::Key_Return;
    answerModal(all);
    QCOMPARE(d->exec(), int(QDialog::Accepted));
    QCOMPARE(t["Causale"].asString(), confirmed);
    t.close();
}

// The four ways the list is closed; declared as a metatype so it can be a QtTest data column.
enum class Leave { Enter, Escape, DoubleClick, EnterMovesOn };
Q_DECLARE_METATYPE(Leave)

void SearchListTest::focusComesBackToTheOpener_data() {
    QTest::addColumn<Leave>("leave");
    QTest::addColumn<QString>("focusAfter");
    QTest::newRow("Enter") << Leave::Enter << "edCau";
    QTest::newRow("Escape") << Leave::Escape << "edCau";
    QTest::newRow("double click") << Leave::DoubleClick << "edCau";
    QTest::newRow("Enter, the list sends the focus on") << Leave::EnterMovesOn << "edDopo";
}

// F4 in a field opens the list; however the list is closed, its window is active again with
// the keyboard on the field (or where the list sent it), with nobody else activating it (as
// without a window manager): the next keys land there.
void SearchListTest::focusComesBackToTheOpener() {
    QFETCH(Leave, leave);
    QFETCH(QString, focusAfter);
    Fixture fx;
    fiveReasons(fx);
    store::Table t("Ledora", "CausaliMastrino");
    t.open();
    QWidget w;
    w.setObjectName("FrmSelezione");
    auto* lay = new QVBoxLayout(&w);
    TEditN* fields[3] = {};
    const char* names[3] = {"edPrima", "edCau", "edDopo"};
    for (int i = 0; i < 3; ++i) {
        fields[i] = new TEditN(&w);
        fields[i]->setObjectName(names[i]);
        lay->addWidget(fields[i]);
    }
    bool listClosed = false;
    // Only F4 opens the list; returning true keeps F4 from going any further.
    fields[1]->OnKeyDown = [&](QKeyEvent* k) {
        if (k->key() != Qt::Key_F4)
            return false;
        // Parented to the window and deleted when the handler returns.
        std::unique_ptr<SearchListDialog> list(
            leave == Leave::EnterMovesOn ? new MovesOn(&w, fields[2])
                                         : new SearchListDialog("Causali Mastrino", 23, &w));
        list->setDataSource(&t, {{"Causale", {}, 0}, {"Descrizione", {}, 404}});
        // The driver runs once the list is modal, with the flags given below; its first key moves
        // the list down one row.
        guitest::whenModal(
            guitest::anyDialog(),
            [&](QWidget*) {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
                if (leave == Leave::Escape) {
                    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
                } else if (leave == Leave::DoubleClick) {
                    QWidget* vp = list->grid()->viewport();
                    // The double click lands on row 1.
                    const QRect cell = list->grid()->visualItemRect(list->grid()->item(1, 0));
                    QTest::mouseDClick(vp, Qt::LeftButton, Qt::NoModifier, cell.center());
                } else {
                    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
                }
            },
            guitest::ModalDriver::Activate | guitest::ModalDriver::CloseAfter);
        list->exec();
        // exec has returned, and the list must be hidden by then.
        listClosed = !list->isVisible();
        return true;
    };
    w.show();
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    fields[1]->setFocus(Qt::TabFocusReason);
    QTest::keyClick(fields[1], Qt::Key_F4);
    QVERIFY(listClosed);
    // no help from the test's own activation: the list gave the keyboard back by itself
    QTRY_COMPARE(QApplication::activeWindow(), &w);
    QVERIFY(QApplication::focusWidget());
    QCOMPARE(QApplication::focusWidget()->objectName(), focusAfter);
    QTest::keyClicks(QApplication::focusWidget(), "AB");
    // Checking only the last two characters ignores any text the field already held.
    QCOMPARE(w.findChild<TEditN*>(focusAfter)->text().right(2), QString("AB"));
    t.close();
}

QTEST_MAIN(SearchListTest)
#include "tst_searchlist.moc"
