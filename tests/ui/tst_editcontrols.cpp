/*
 * Tests the edit controls' keyboard rules, colours, focus signals and binding to table fields.
 * Each test builds its own Window, whose fields take the tab order in which they are added. The
 * guitest helpers press keys and type text, and focusName reports which field holds the focus.
 * Bound fields use tables of LedoraLocale opened under a Fixture. InputLimit::BeepCounter counts
 * beeps and ScopedMessageRecorder collects messages, while cleanup undoes the fixed Clock that the
 * date tests set.
 */
#include "DBEditN.h"
#include "EditN.h"
#include "Fixture.h"
#include "FocusDBDateEdit.h"
#include "FocusDBEdit.h"
#include "FocusEdit.h"
#include "GuiTest.h"
#include "InputLimit.h"
#include "foundation/Clock.h"
#include "foundation/MessageService.h"
#include "store/Table.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QtTest>

// A small window with the fields under test, shown and active.
struct Window {
    QWidget w;
    // The layout stacks the fields in the order added, which is also their construction order and
    // so Qt's default tab order.
    QVBoxLayout* lay = new QVBoxLayout(&w);
    // Creates the field as a child of w, so it goes with the window, and names it so focusName can
    // tell the fields apart.
    template <typename T> T* add(const QString& name) {
        auto* e = new T(&w);
        e->setObjectName(name);
        lay->addWidget(e);
        return e;
    }
    // The window must be active before focus is set. TabFocusReason makes the field behave as if
    // entered with Tab.
    void show(QWidget* first) {
        w.show();
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        first->setFocus(Qt::TabFocusReason);
        QCOMPARE(QApplication::focusWidget(), first);
    }
};

using guitest::focusName;
using guitest::key;
using guitest::type;

class EditControlsTest : public QObject {
    Q_OBJECT
private slots:
    // Clears the time fixed by the date tests, so it cannot carry over to the next test.
    void cleanup() { Clock::setNow({}); }
    void editNEscapeAndColours_data();
    void editNEscapeAndColours();
    void amountKeys_data();
    void amountKeys();
    void integerKindAndMinusWidth();
    void enterMovesOnAndCodesUpperCase();
    void searchHintFollowsTheField();
    void handlersRunAfterTheColours();
    void dataAwareFieldsWriteThroughSetText();
    void dateFieldCompletesOnLeaving_data();
    void dateFieldCompletesOnLeaving();
    void dateFieldPassedThroughKeepsItsValue();
    void boundedFieldStopsAtItsWidth_data();
    void boundedFieldStopsAtItsWidth();
    void pasteBeyondTheWidth();
};

void EditControlsTest::editNEscapeAndColours_data() {
    QTest::addColumn<QString>("typed");
    QTest::newRow("changed") << "XYZ";
    // The empty row checks that Escape also works when nothing was typed.
    QTest::newRow("unchanged") << "";
}

void EditControlsTest::editNEscapeAndColours() {
    QFETCH(QString, typed);
    Window win;
    auto* a = win.add<TEditN>("edA");
    auto* b = win.add<TEditN>("edB");
    a->setText("ABC");
    // Before it has the focus, a TEditN is grey with black text; once focused, it is white with
    // red text.
    QCOMPARE(a->palette().color(QPalette::Base), QColor(192, 192, 192));
    QCOMPARE(a->palette().color(QPalette::Text), QColor(Qt::black));
    win.show(a);
    QCOMPARE(a->palette().color(QPalette::Base), QColor(Qt::white));
    QCOMPARE(a->palette().color(QPalette::Text), QColor(Qt::red));
    key(Qt::Key_End);
    type(typed);
    QCOMPARE(a->text(), "ABC" + typed);
    // Escape puts back the text the field held when it was entered.
    key(Qt::Key_Escape);
    QCOMPARE(a->text(), QString("ABC"));
    key(Qt::Key_Tab);
    QCOMPARE(focusName(), QString("edB"));
    QCOMPARE(a->palette().color(QPalette::Base), QColor(192, 192, 192));
    // the text remembered is the one of the latest entry
    b->setFocus(Qt::TabFocusReason);
    // The text is set while another field has the focus. On entering again, NEW is remembered, so
    // Escape gives NEW rather than ABC.
    a->setText("NEW");
    a->setFocus(Qt::TabFocusReason);
    type("1");
    key(Qt::Key_Escape);
    QCOMPARE(a->text(), QString("NEW"));
}

void EditControlsTest::amountKeys_data() {
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("expected");
    // A point is turned into a comma, and only one separator is kept, so the second of ".," or
    // ",." is dropped.
    QTest::newRow("point then comma: one separator") << ""
                                                     << "12.,5"
                                                     << "12,5";
    QTest::newRow("comma then point") << ""
                                      << "1,.2"
                                      << "1,2";
    QTest::newRow("point becomes comma") << ""
                                         << "3.25"
                                         << "3,25";
    QTest::newRow("second minus discarded") << ""
                                            << "-1-2"
                                            << "-12";
    QTest::newRow("minus already in text") << "-5"
                                           << "-"
                                           << "-5";
    // Letters, blanks and "+" are all dropped, so there is no exponent form such as "2E+x".
    QTest::newRow("letters and blanks discarded") << ""
                                                  << "1a b2E+x"
                                                  << "12";
    QTest::newRow("separator already in text") << "1,5"
                                               << "."
                                               << "1,5";
}

void EditControlsTest::amountKeys() {
    QFETCH(QString, start);
    QFETCH(QString, keys);
    QFETCH(QString, expected);
    Window win;
    auto* amount = win.add<FocusEdit>("edImporto");
    amount->setInputKind(BaseEdit::InputKind::Real);
    auto* next = win.add<FocusEdit>("edNext");
    amount->setText(start);
    win.show(amount);
    // A focused FocusEdit is cyan, and grey again once it is left.
    QCOMPARE(amount->palette().color(QPalette::Base), QColor(0, 255, 255));
    key(Qt::Key_End);
    type(keys);
    QCOMPARE(amount->text(), expected);
    // Backspace removes just the last character of the filtered text.
    key(Qt::Key_Backspace);
    QCOMPARE(amount->text(), expected.left(expected.size() - 1));
    // Return moves on like Tab.
    key(Qt::Key_Return);
    QCOMPARE(focusName(), QString("edNext"));
    QCOMPARE(amount->palette().color(QPalette::Base), QColor(192, 192, 192));
    Q_UNUSED(next);
}

void EditControlsTest::integerKindAndMinusWidth() {
    Window win;
    auto* n = win.add<FocusEdit>("edNumero");
    n->setInputKind(BaseEdit::InputKind::Integer);
    auto* limited = win.add<FocusEdit>("edLimitato");
    limited->setInputKind(BaseEdit::InputKind::Integer);
    limited->setMaxLength(4);
    win.show(n);
    // In an integer field the comma is dropped, and a minus is dropped when it is not at the
    // start.
    type("12,5-"); // a minus only as the first character
    QCOMPARE(n->text(), QString("125"));
    // Without a minus, the width is Qt's default of 32767. Typing a leading minus sets it to 11.
    QCOMPARE(n->maxLength(), 32767);
    key(Qt::Key_Home);
    type("-");
    QCOMPARE(n->text(), QString("-125"));
    QCOMPARE(n->maxLength(), 11);
    key(Qt::Key_Tab);
    type("-123456");
    // The minus counts within a width the field already has: "-123456" in a field of 4 stops at
    // "-123".
    QCOMPARE(limited->text(), QString("-123"));
    QCOMPARE(limited->maxLength(), 4);
}

void EditControlsTest::enterMovesOnAndCodesUpperCase() {
    Window win;
    auto* code = win.add<TEditN>("edCau");
    code->setCharCase(BaseEdit::CharCaseKind::Upper);
    code->setMaxLength(4);
    auto* skipped = win.add<TEditN>("edCM");
    skipped->setTabStop(false);
    auto* star = win.add<TEditN>("edStar");
    star->setEditKeyByTab(QLatin1Char('*'));
    auto* last = win.add<TEditN>("edLast");
    win.show(code);
    // Upper case and width 4 together: "gi1rox" becomes "GI1R".
    type("gi1rox");
    QCOMPARE(code->text(), QString("GI1R"));
    // Enter moves on like Tab and skips edCM, whose tab stop is off.
    key(Qt::Key_Enter);
    QCOMPARE(focusName(), QString("edStar"));
    // In edStar, "*" works as Tab: it is not inserted and the focus moves to edLast.
    type("ab*");
    QCOMPARE(star->text(), QString("ab"));
    QCOMPARE(focusName(), QString("edLast"));
    key(Qt::Key_Tab, Qt::ShiftModifier);
    QCOMPARE(focusName(), QString("edStar"));
    Q_UNUSED(last);
}

void EditControlsTest::searchHintFollowsTheField() {
    Window win;
    auto* before = win.add<TEditN>("edPrima");
    auto* code = win.add<TEditN>("DbCM");
    // The hint is a label built on the window with its fixed text. It is shown only while the
    // field it is set on holds the focus.
    QLabel* hint = BaseEdit::makeSearchHint(&win.w, "htCausale");
    code->setSearchHint(hint);
    win.show(before);
    QCOMPARE(hint->text(), QString("Digita F4 per attivare la ricerca"));
    QVERIFY(!hint->isVisible());
    key(Qt::Key_Tab);
    QVERIFY(hint->isVisible());
    QCOMPARE(hint->palette().color(QPalette::Window), QColor(255, 255, 128));
    // The hint is placed below the field's bottom edge, in yellow.
    QVERIFY(hint->geometry().top() >= code->geometry().bottom());
    key(Qt::Key_Tab);
    QVERIFY(!hint->isVisible());
    key(Qt::Key_Tab);
    QVERIFY(hint->isVisible());
    // A key handler on the field hides the hint when F4 is pressed.
    code->OnKeyDown = [code](QKeyEvent* k) {
        if (k->key() == Qt::Key_F4) {
            code->hideSearchHint();
            return true;
        }
        return false;
    };
    key(Qt::Key_F4);
    QVERIFY(!hint->isVisible());
}

void EditControlsTest::handlersRunAfterTheColours() {
    Window win;
    auto* a = win.add<TDBEditN>("edA");
    auto* b = win.add<FocusEdit>("edB");
    QStringList seen;
    // Records the field's base colour at the moment the signal arrives, so the list shows the
    // colour already changed.
    auto note = [&seen](const QString& what, BaseEdit* e) {
        seen << what + " " + e->objectName() + " " + e->palette().color(QPalette::Base).name();
    };
    QObject::connect(a, &BaseEdit::entered, [&] { note("enter", a); });
    QObject::connect(a, &BaseEdit::exited, [&] { note("exit", a); });
    QObject::connect(b, &BaseEdit::entered, [&] { note("enter", b); });
    QObject::connect(b, &BaseEdit::exited, [&] { note("exit", b); });
    win.show(a);
    key(Qt::Key_Tab);
    // Each entered or exited signal comes after the colour change: white on entering edA, grey on
    // leaving it, cyan on entering edB.
    QCOMPARE(seen, QStringList({"enter edA #ffffff", "exit edA #c0c0c0", "enter edB #00ffff"}));
    // another window takes over; no field is left or entered by that
    seen.clear();
    QWidget other;
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    // Losing the active window emits neither signal.
    QVERIFY(seen.isEmpty());
    // the screen moves the focus while its window is inactive: both handlers still run
    a->setFocus(Qt::OtherFocusReason);
    other.close();
    win.w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&win.w));
    QCOMPARE(focusName(), QString("edA"));
    // The focus moved while the window was inactive; on activation edB is left and edA entered, in
    // that order.
    QCOMPARE(seen, QStringList({"exit edB #c0c0c0", "enter edA #ffffff"}));
}

void EditControlsTest::dataAwareFieldsWriteThroughSetText() {
    Fixture fx;
    store::Table t("LedoraLocale", "AssegniTmp");
    t.open();
    t.append();
    t["ABI"].setAsString("3069");
    t["ImportoEuro"].setAsFloat(10.0);
    t.post();
    QStringList seen;
    // The handler receives the text as typed and stores it padded to four characters with zeros:
    // "308" becomes "0308".
    t["ABI"].OnSetText = [&seen](store::Field& f, const QString& text) {
        seen << text;
        f.setAsString(text.rightJustified(4, '0'));
    };
    // The display format shows 10.0 as "10,00".
    t["ImportoEuro"].displayFormat = "#,##0.00";

    Window win;
    auto* abi = win.add<TDBEditN>("DBEditN2");
    abi->setDataSource(&t, "ABI");
    auto* euro = win.add<FocusDBEdit>("DBEditN5");
    euro->setDataSource(&t, "ImportoEuro");
    QCOMPARE(abi->text(), QString("3069"));
    QCOMPARE(euro->text(), QString("10,00"));
    // The input kind follows the float type of the bound field.
    QCOMPARE(euro->inputKind(), BaseEdit::InputKind::Real);
    win.show(abi);

    // Escape puts the stored value back and leaves the row as it was
    key(Qt::Key_End);
    type("9"); // the field holds four characters at most
    QCOMPARE(abi->text(), QString("3069"));
    key(Qt::Key_Backspace);
    type("1");
    QCOMPARE(abi->text(), QString("3061"));
    // Typing into a bound field puts the row into Edit.
    QCOMPARE(t.state(), store::Dataset::State::Edit);
    key(Qt::Key_Escape);
    QCOMPARE(abi->text(), QString("3069"));
    // The field's value was never changed by the typing, so Escape only restores the text shown.
    QCOMPARE(t["ABI"].asString(), QString("3069"));

    // typing then leaving writes through OnSetText
    key(Qt::Key_End);
    key(Qt::Key_Backspace);
    key(Qt::Key_Backspace);
    type("8");
    key(Qt::Key_Tab);
    // The handler runs once on leaving, with exactly the text shown.
    QCOMPARE(seen, QStringList({"308"}));
    QCOMPARE(t["ABI"].asString(), QString("0308"));
    QCOMPARE(abi->text(), QString("0308"));
    // a float field: the amount rule, then the value on posting
    QCOMPARE(euro->text(), QString("10"));
    euro->selectAll();
    // The point becomes a comma; the second point and the "x" are dropped.
    type("12.5.x");
    QCOMPARE(euro->text(), QString("12,5"));
    t.post(); // the pending text is written before the row is stored
    QCOMPARE(t["ImportoEuro"].asFloat(), 12.5);
    // After posting, the row is back to Browse.
    QCOMPARE(t.state(), store::Dataset::State::Browse);
    key(Qt::Key_Tab);
    // On leaving, the display format applies again.
    QCOMPARE(euro->text(), QString("12,50"));
    t.close();
    // Closing the table empties the bound field.
    QCOMPARE(euro->text(), QString());

    // bound before the table opens: the field's type and width still apply
    FocusDBEdit early;
    TDBEditN code;
    early.setDataSource(&t, "ImportoLire");
    code.setDataSource(&t, "CAB");
    QCOMPARE(early.inputKind(), BaseEdit::InputKind::Text);
    t.open();
    // Opening the table sets the kind from ImportoLire's type, and the width from CAB's 5
    // characters.
    QCOMPARE(early.inputKind(), BaseEdit::InputKind::Real);
    QCOMPARE(code.maxLength(), 5);
    t.close();
}

void EditControlsTest::dateFieldCompletesOnLeaving_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QDate>("stored");
    QTest::addColumn<QStringList>("messages");
    // Missing parts are taken from the fixed day, 11/12/2001: "5" gives 5 December 2001 and "1503"
    // gives 15 March 2001. "320101" has a day 32, so a message is shown and the fixed day itself
    // is stored.
    QTest::newRow("day only") << "5" << QDate(2001, 12, 5) << QStringList();
    QTest::newRow("day and month") << "1503" << QDate(2001, 3, 15) << QStringList();
    QTest::newRow("impossible date")
        << "320101" << QDate(2001, 12, 11) << QStringList({"Data non valida"});
}

void EditControlsTest::dateFieldCompletesOnLeaving() {
    QFETCH(QString, typed);
    QFETCH(QDate, stored);
    QFETCH(QStringList, messages);
    // Fixing the clock makes the completed dates the same on every run.
    Clock::setNow(QDateTime(QDate(2001, 12, 11), QTime(9, 0)));
    ScopedMessageRecorder rec;
    Fixture fx;
    store::Table t("LedoraLocale", "AssegniTmp");
    t.open();
    Window win;
    auto* date = win.add<FocusDBDateEdit>("DBDateEdit1");
    date->setDataSource(&t, "DataAssegno");
    win.add<FocusEdit>("edNext");
    QVERIFY(date->actions().size() == 1); // the calendar button
    win.show(date);
    type(typed);
    key(Qt::Key_Tab);
    QCOMPARE(focusName(), QString("edNext"));
    QCOMPARE(rec.recorder.texts(), messages);
    QCOMPARE(date->text(), stored.toString("dd/MM/yyyy"));
    // The table was only opened, not appended to; writing the date leaves it in Insert.
    QCOMPARE(t.state(), store::Dataset::State::Insert);
    QCOMPARE(t["DataAssegno"].asDate(), stored);
    t.cancel();
    t.close();
}

// A rule of the field before sends the focus back to it as the date box is reached (a refused
// cheque type): the date box, never entered, takes nothing (no date of today, no message).
void EditControlsTest::dateFieldPassedThroughKeepsItsValue() {
    Clock::setNow(QDateTime(QDate(2001, 12, 11), QTime(9, 0)));
    ScopedMessageRecorder rec;
    Fixture fx;
    store::Table t("LedoraLocale", "AssegniTmp");
    t.open();
    t.append();
    Window win;
    auto* tipo = win.add<TDBEditN>("dbTipo");
    tipo->setCharCase(BaseEdit::CharCaseKind::Upper);
    tipo->setDataSource(&t, "TipoPagamento");
    auto* date = win.add<FocusDBDateEdit>("DBDateEdit1");
    date->setDataSource(&t, "DataAssegno");
    bool sentBack = false;
    // Leaving the type field with the text "X" sends the focus straight back to it, before the
    // date box is entered.
    QObject::connect(tipo, &BaseEdit::exited, [&] {
        if (tipo->text() == "X") {
            sentBack = true;
            tipo->setFocus(Qt::OtherFocusReason);
        }
    });
    int completions = 0;
    QObject::connect(date, &FocusDBDateEdit::completed, [&] { ++completions; });
    win.show(tipo);
    // Typed lower case; upper case makes it "X".
    type("x");
    key(Qt::Key_Tab);
    QVERIFY(sentBack);
    QCOMPARE(focusName(), QString("dbTipo"));
    // The date box was never entered, so it shows no date and its field stays Null.
    QCOMPARE(date->text(), QString());
    QVERIFY(t["DataAssegno"].isNull());
    QCOMPARE(completions, 0);
    QVERIFY(rec.recorder.records.isEmpty());
    // entered for real, then left: completed as always
    type("b");
    key(Qt::Key_Tab);
    QCOMPARE(focusName(), QString("DBDateEdit1"));
    // "5" is completed from the fixed day to 5 December 2001.
    type("5");
    key(Qt::Key_Tab);
    QCOMPARE(completions, 1);
    QCOMPARE(t["DataAssegno"].asDate(), QDate(2001, 12, 5));
    t.cancel();
    t.close();
}

// What kind of field is typed into.
enum class Bounded { Code, BoundText, BoundTextWiderLength, IntegerBox, AmountBox };
// Declared so that Bounded can be a QTest column.
Q_DECLARE_METATYPE(Bounded)

void EditControlsTest::boundedFieldStopsAtItsWidth_data() {
    QTest::addColumn<Bounded>("kind");
    QTest::addColumn<QString>("before"); // the field's text, selected, when the typing starts
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("beeps");
    const QString d33 = "PAGAMENTO ARRETRATI DI DICEMBRE X"; // 33 characters
    QTest::newRow("code of 4: the fifth key beeps") << Bounded::Code << ""
                                                    << "girox"
                                                    << "GIRO" << 1;
    // Typing over a selection replaces it: four keys in a field of 4, no beep.
    QTest::newRow("code of 4 typed over its selection") << Bounded::Code << "VERS"
                                                        << "giro"
                                                        << "GIRO" << 0;
    QTest::newRow("description of 30: 33 keys, 3 beeps")
        << Bounded::BoundText << "" << d33 << d33.left(30) << 3;
    QTest::newRow("exactly the width: no beep")
        << Bounded::BoundText << "" << d33.left(30) << d33.left(30) << 0;
    // A width of 40 set before binding gives way to the table field's 30.
    QTest::newRow("a length above the table field's is the field's")
        << Bounded::BoundTextWiderLength << "" << d33 << d33.left(30) << 3;
    QTest::newRow("integer box of 2") << Bounded::IntegerBox << ""
                                      << "123"
                                      << "12" << 1;
    // The separator takes a place in the width: "123," fills the 4, and the "5" beeps.
    QTest::newRow("amount box of 4: the separator too") << Bounded::AmountBox << ""
                                                        << "123.5"
                                                        << "123," << 1;
    // The dropped "x" and "y" make no beep; only the "5" does, once.
    QTest::newRow("a discarded key makes no beep") << Bounded::AmountBox << ""
                                                   << "12x34y5"
                                                   << "1234" << 1;
}

void EditControlsTest::boundedFieldStopsAtItsWidth() {
    QFETCH(Bounded, kind);
    QFETCH(QString, before);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(int, beeps);
    Fixture fx;
    store::Table t("LedoraLocale", "MovimentiTmp");
    t.open();
    t.append();
    Window win;
    BaseEdit* field = nullptr;
    switch (kind) {
    case Bounded::Code: {
        auto* e = win.add<TEditN>("DbCM");
        e->setCharCase(BaseEdit::CharCaseKind::Upper);
        e->setMaxLength(4);
        field = e;
        break;
    }
    case Bounded::BoundText:
    case Bounded::BoundTextWiderLength: {
        auto* e = win.add<TDBEditN>("dbDsOperazione");
        e->setCharCase(BaseEdit::CharCaseKind::Upper);
        if (kind == Bounded::BoundTextWiderLength)
            e->setMaxLength(40);
        e->setDataSource(&t, "DescrizioneOperazione");
        // Once bound, the width is the table field's 30, whether or not a larger width was set
        // before.
        QCOMPARE(e->maxLength(), 30);
        field = e;
        break;
    }
    case Bounded::IntegerBox: {
        // This constructor takes the input kind directly, so the field is added to the layout by
        // hand.
        auto* e = new FocusEdit(&win.w, BaseEdit::InputKind::Integer);
        e->setObjectName("edMastroP");
        e->setMaxLength(2);
        win.lay->addWidget(e);
        field = e;
        break;
    }
    case Bounded::AmountBox: {
        auto* e = new FocusEdit(&win.w, BaseEdit::InputKind::Real);
        e->setObjectName("edImporto");
        e->setMaxLength(4);
        win.lay->addWidget(e);
        field = e;
        break;
    }
    }
    win.add<TEditN>("edNext");
    field->setText(before);
    // Counts the beeps from here on, before any key is typed.
    InputLimit::BeepCounter beep;
    win.show(field);
    // Everything is selected, so the typing replaces the text set from before.
    field->selectAll();
    type(typed);
    QCOMPARE(field->text(), shown);
    QCOMPARE(beep.count, beeps);
    key(Qt::Key_Tab);
    QCOMPARE(focusName(), QString("edNext"));
    if (field->dataset()) // what was shown is what is stored: nothing is cut on the way
        QCOMPARE(t["DescrizioneOperazione"].asString(), shown);
    // The appended row is dropped, so nothing is stored.
    t.cancel();
    t.close();
}

// A pasted text longer than the room left goes in as far as it fits, with the beep.
void EditControlsTest::pasteBeyondTheWidth() {
    Window win;
    auto* code = win.add<TEditN>("edCau");
    code->setCharCase(BaseEdit::CharCaseKind::Upper);
    code->setMaxLength(4);
    InputLimit::BeepCounter beep;
    win.show(code);
    QGuiApplication::clipboard()->setText("vers");
    type("g");
    // Sends the first key combination the platform uses for paste.
    key(QKeySequence(QKeySequence::Paste)[0]);
    // Only three of the four pasted characters fit after "G", upper-cased, with one beep.
    QCOMPARE(code->text(), QString("GVER"));
    QCOMPARE(beep.count, 1);
    code->selectAll();
    key(QKeySequence(QKeySequence::Paste)[0]);
    // Pasting over the whole selection fits exactly, so the beep count stays at 1.
    QCOMPARE(code->text(), QString("VERS"));
    QCOMPARE(beep.count, 1);
}

QTEST_MAIN(EditControlsTest)
#include "tst_editcontrols.moc"
