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
#include <QtTest>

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
};

void SearchListTest::title() {
    QCOMPARE(
        SearchListDialog::searchTitle("Causali Mastrino", 23),
        QString("Ricerca Causali Mastrino                       (INVIO Conferma - ESC Abbandona)"));
    SearchListDialog d("Codici Piano Conti", 23);
    QCOMPARE(d.windowTitle(), SearchListDialog::searchTitle("Codici Piano Conti", 23));
    QCOMPARE(d.palette().color(QPalette::Window), QColor(46, 109, 156));
}

void SearchListTest::choosingAndLeaving_data() {
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<bool>("chosen");
    QTest::addColumn<QString>("current");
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
    d.setDataSource(&t, {{"Causale", {}, 0}, {"Descrizione", {}, 404}});
    QCOMPARE(d.grid()->rowCount(), 3);
    QCOMPARE(d.grid()->horizontalHeaderItem(0)->text(), QString("Causale"));
    QCOMPARE(d.grid()->columnWidth(1), 404);
    QCOMPARE(d.grid()->item(2, 1)->text(), QString("VERSAMENTO IN BANCA"));
    QCOMPARE(t["Causale"].asString(), QString("GIRO")); // loading leaves the cursor where it was
    int confirmed = 0;
    connect(&d, &SearchListDialog::rowConfirmed, [&] { ++confirmed; });
    answerModal(keys);
    const int result = d.exec();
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
    const QRect cell = d.grid()->visualItemRect(d.grid()->item(2, 0));
    QTest::mouseClick(vp, Qt::LeftButton, Qt::NoModifier, cell.center());
    QVERIFY(!d.chosen()); // a single click only selects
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
    const QPoint at = SearchListDialog::belowPosition(code, body);
    QCOMPARE(at, QPoint(bodyTop.x() + 120, bodyTop.y() + 30 + 21 + 15));
    SearchListDialog d("Causali Mastrino", 23, &w);
    d.placeBelow(code, body);
    QCOMPARE(d.pos(), at);
}

void SearchListTest::focusPanelChoice() {
    QWidget w;
    auto* lay = new QHBoxLayout(&w);
    QStringList events;
    QList<TFocusPanel*> panels;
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
    events.clear();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), panels[1]);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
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
    for (int i = 10; i < 24; ++i)
        Fixture::addRow("Ledora", "CausaliMastrino",
                        {{"Causale", QString("C%1").arg(i)}, {"Descrizione", "PROVA"}});
    store::Table t("Ledora", "CausaliMastrino");
    t.open();
    SearchListDialog d("Causali Mastrino", 23);
    d.setDataSource(&t, {{"Causale", "Part./CtrPart.", 30}, {"Descrizione", {}, 360}});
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

QTEST_MAIN(SearchListTest)
#include "tst_searchlist.moc"
