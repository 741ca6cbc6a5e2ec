// The focus always in sight: every control that takes the focus and has no focus colours of its
// own (buttons, check boxes, drop-down lists, lists, plain boxes) shows the suite's focus frame
// while it has it; the edit fields keep showing it by their colours.
#include "CommandButton.h"
#include "EditN.h"
#include "FocusEdit.h"
#include "GuiTest.h"
#include "MenuWindow.h"
#include "ScreenStyle.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>

using guitest::focusName;
using guitest::key;

namespace {

// A window of every kind of control, in Tab order, on the body colour.
struct Controls {
    QWidget w;
    explicit Controls() {
        w.setObjectName("FrmControlli");
        ScreenStyle::setBackground(&w, ScreenStyle::bodyColour());
        auto* lay = new QVBoxLayout(&w);
        auto add = [&](QWidget* c, const char* name) {
            c->setObjectName(QLatin1String(name));
            lay->addWidget(c);
        };
        add(new TEditN(&w), "edCodice");
        add(new QCheckBox(QStringLiteral("Con limiti Data"), &w), "cbData");
        auto* combo = new QComboBox(&w);
        combo->addItems({"AGEN", "CASS", "TUTTE"});
        add(combo, "cbCol");
        auto* list = new QListWidget(&w);
        list->addItems({"/home", "Documenti"});
        list->setFixedHeight(60);
        add(list, "dl");
        add(new QLineEdit(&w), "edcassa");
        add(new FocusEdit(&w), "edImporto");
        add(new CommandButton(QStringLiteral("&Ok"), &w), "btOk");
        add(new QPushButton(QStringLiteral("&Annulla"), &w), "btAnnulla");
        w.resize(300, 320);
        ScreenStyle::showFocusFrames();
    }
    void show() {
        w.show();
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        w.findChild<QWidget*>("edCodice")->setFocus(Qt::TabFocusReason);
    }
};

// The colour the window shows at a point of a control (in the control's coordinates).
QColor shownAt(QWidget* control, const QPoint& at) {
    QWidget* window = control->window();
    return window->grab().toImage().pixelColor(control->mapTo(window, at));
}

} // namespace

class FocusFrameTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { guitest::homeWindow().clear(); }
    void everyControlShowsTheFocus_data();
    void everyControlShowsTheFocus();
    void menuButtons();
};

void FocusFrameTest::everyControlShowsTheFocus_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("tabs"); // from the first field
    QTest::addColumn<bool>("framed");
    QTest::newRow("edit field: its own colours") << "edCodice" << 0 << false;
    QTest::newRow("check box") << "cbData" << 1 << true;
    QTest::newRow("drop-down list") << "cbCol" << 2 << true;
    QTest::newRow("list box") << "dl" << 3 << true;
    QTest::newRow("plain box") << "edcassa" << 4 << true;
    QTest::newRow("amount field: its own colours") << "edImporto" << 5 << false;
    QTest::newRow("command button") << "btOk" << 6 << true;
    QTest::newRow("push button") << "btAnnulla" << 7 << true;
    QTest::newRow("Shift+Tab back to a button") << "btOk" << 8 << true;
}

// Tab through the window: the frame sits on the control that has the focus, over its edge,
// and is seen there in the focus colour; an edit field shows its colours and no frame.
void FocusFrameTest::everyControlShowsTheFocus() {
    QFETCH(QString, control);
    QFETCH(int, tabs);
    QFETCH(bool, framed);
    Controls c;
    c.show();
    for (int i = 0; i < qMin(tabs, 7); ++i)
        key(Qt::Key_Tab);
    if (tabs == 8)
        key(Qt::Key_Backtab); // from the last button back to the one before

    QCOMPARE(focusName(), control);
    QWidget* focused = QApplication::focusWidget();
    QWidget* frame = ScreenStyle::focusFrame();
    if (!framed) {
        QVERIFY(!frame);
        const QColor own = control == "edCodice" ? QColor(Qt::white) : ScreenStyle::aqua();
        QCOMPARE(focused->palette().color(QPalette::Base), own);
        return;
    }
    QVERIFY(frame);
    QCOMPARE(frame->objectName(), QString("FocusFrame"));
    QCOMPARE(frame->parentWidget(), focused->parentWidget());
    QCOMPARE(frame->geometry(), focused->geometry());
    QVERIFY(frame->testAttribute(Qt::WA_TransparentForMouseEvents));
    QCOMPARE(frame->focusPolicy(), Qt::NoFocus);
    // seen on all four edges
    const QRect r = focused->rect();
    for (const QPoint& p : {QPoint(r.center().x(), 0), QPoint(r.center().x(), r.height() - 1),
                            QPoint(0, r.center().y()), QPoint(r.width() - 1, r.center().y())})
        QCOMPARE(shownAt(focused, p), ScreenStyle::focusFrameColour());
    // back to the edit field: the frame goes
    c.w.findChild<QWidget*>("edCodice")->setFocus(Qt::TabFocusReason);
    QVERIFY(!ScreenStyle::focusFrame());
}

// The menu: Tab from button to button, the frame follows.
void FocusFrameTest::menuButtons() {
    QTemporaryDir bin; // the programs are there: their buttons are enabled
    for (const char* name : {"giroconto", "stampacolonne"}) {
        QFile f(bin.filePath(QString::fromLatin1(name)));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        f.setPermissions(f.permissions() | QFile::ExeOwner);
    }
    MenuWindow menu(bin.path());
    guitest::homeWindow() = menu.objectName();
    menu.show();
    menu.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&menu));
    menu.findChild<QWidget*>("btGiroconto")->setFocus(Qt::TabFocusReason);
    for (const char* next : {"btStampaColonne", "btStampaColonneStorico"}) {
        key(Qt::Key_Tab);
        QCOMPARE(focusName(), QString::fromLatin1(next));
        QWidget* frame = ScreenStyle::focusFrame();
        QVERIFY(frame);
        QCOMPARE(frame->geometry(), QApplication::focusWidget()->geometry());
        QCOMPARE(shownAt(QApplication::focusWidget(), QPoint(4, 0)),
                 ScreenStyle::focusFrameColour());
    }
}

QTEST_MAIN(FocusFrameTest)
#include "tst_focusframe.moc"
