// The giro entry window driven with the keyboard: modes, the causale field, the imbalance,
// registering with and without the imbalance dialog, and what each answer of the dialog
// leaves in the archives. The drawer dialog is replaced by a step that fills the drawer and
// bank work tables directly and then does what its F2 does.
#include "DmGiroContoFinanziario.h"
#include "Fixture.h"
#include "FrmConfermaReg.h"
#include "FrmGiroContoFinanziario.h"
#include "GuiTest.h"

#include "DBEditN.h"
#include "EditN.h"
#include "FocusPanel.h"
#include "InputLimit.h"

#include "foundation/Clock.h"
#include "foundation/MessageService.h"
#include "store/Query.h"
#include "store/Table.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QtTest>
#include <functional>
#include <memory>

namespace {

// Drives the giro entry window with the keyboard on a fixture installation with a fixed clock.
// Each test checks what a path leaves on screen, in the LedoraLocale work tables and in the Ledora
// archive tables. Session builds a TDmGiroContoFinanziario and the window, collects messages and
// the calls made through AccountingLink, and replaces DrawerDialog with a step that runs the
// test's fillDrawer, then ShowImbalance and EnterReviewMode. The helpers drawer, bankLine and
// setColumn write work rows directly, so their values decide the imbalance a test meets at F9.
// ModalAnswer answers the TFrmConfermaReg dialog when it shows, and archive reads one posted value
// back.
const QDate kWorkingDay(2001, 12, 11);
// Each Session sets this as the clock's now and clears it in its destructor; the registration
// dates the tests expect are kWorkingDay, the day before.
const QDateTime kNow(QDate(2001, 12, 12), QTime(10, 30, 0));

using guitest::focusName;
using guitest::key;
using guitest::type;

// Runs `answer` on the imbalance dialog as soon as it is shown; records whether it was.
struct ModalAnswer {
    // Set only when the dialog actually showed; tests check it after F9 to tell whether the
    // imbalance dialog came up at all.
    bool seen = false;
    // The dialog's window title, which carries the imbalance amount.
    QString caption;
    std::function<void(TFrmConfermaReg*)> answer;
    // Its callback captures this, so a ModalAnswer must stay alive until the key press that opens
    // the dialog has been handled.
    guitest::ModalDriver driver;
    explicit ModalAnswer(std::function<void(TFrmConfermaReg*)> a)
        : answer(std::move(a)), driver(
                                    guitest::isA<TFrmConfermaReg>(),
                                    [this](QWidget* w) {
                                        seen = true;
                                        caption = w->windowTitle();
                                        answer(static_cast<TFrmConfermaReg*>(w));
                                    },
                                    guitest::ModalDriver::Ready) {}
};

// Runs "Select field from table where" on the Ledora archive and returns the first column of the
// first row, or a null QVariant when no row matches. The field, table and where clause are pasted
// into the SQL text as given.
QVariant archive(const QString& table, const QString& field, const QString& where = QString()) {
    store::Query q(QStringLiteral("Ledora"),
                   QStringLiteral("Select %1 from %2 %3").arg(field, table, where));
    q.open();
    const QVariant v = q.eof() ? QVariant() : q.fields(0).value();
    q.close();
    return v;
}

// One run of the entry window on a fixture installation.
struct Session {
    Fixture fx;
    // Collects the messages shown during the session; tests read them through msgs.recorder.
    ScopedMessageRecorder msgs;
    std::unique_ptr<TDmGiroContoFinanziario> dm;
    std::unique_ptr<TFrmGiroContoFinanziario> w;
    std::function<void()> fillDrawer; // what the user would type in the drawer dialog
    // Each CogeCall passed to AccountingLink, in the order made.
    QVector<CogeCall> coge;

    // Sets the clock and the header before building TDmGiroContoFinanziario, hooks AccountingLink
    // and DrawerDialog before the window is shown, and waits until focus reaches DbCM so the first
    // typed key lands in the reason field.
    explicit Session(const QVariantMap& header = {}) {
        Clock::setNow(kNow);
        fx.loadReferenceData();
        if (!header.isEmpty())
            Fixture::setHeader(header);
        dm = std::make_unique<TDmGiroContoFinanziario>();
        dm->AccountingLink = [this](const CogeCall& c) { coge.append(c); };
        w = std::make_unique<TFrmGiroContoFinanziario>(dm.get());
        // When fillDrawer is unset, the work tables stay empty and the imbalance comes from the
        // columns alone.
        w->DrawerDialog = [this] {
            if (fillDrawer)
                fillDrawer();
            w->ShowImbalance();
            w->EnterReviewMode();
        };
        w->show();
        w->activateWindow();
        if (!QTest::qWaitForWindowActive(w.get()))
            qWarning("window not active");
        QTRY_COMPARE(focusName(), QStringLiteral("DbCM"));
    }
    // Destroys the window before the data object it was built on, then clears the fixed time.
    ~Session() {
        w.reset();
        dm.reset();
        Clock::setNow(QDateTime());
    }

    // causale, Enter, description, Enter: the drawer step runs and review mode begins
    void enter(const QString& causale, const QString& description) {
        type(causale);
        key(Qt::Key_Return);
        // A valid reason moves focus to the description; the second Return then runs the drawer
        // step.
        QCOMPARE(focusName(), QStringLiteral("dbDsOperazione"));
        type(description);
        key(Qt::Key_Return);
    }
};

// Adds one drawer row from the given fields with Cassa set to 1, overriding any Cassa passed in
// values.
void drawer(const QVariantMap& values) {
    QVariantMap v = values;
    v.insert(QStringLiteral("Cassa"), 1);
    Fixture::addRow(QStringLiteral("LedoraLocale"), QStringLiteral("CassettoTmp"), v);
}

// Adds a bank line on account 000000012345 with ABICAB 306901600 and Ragioneria 1. A negative
// amount offsets drawer cash of the same size: drawer 100 with bankLine(-100) shows 0,00.
void bankLine(double euro, const QDate& valuta = QDate(2001, 12, 10)) {
    Fixture::addRow(QStringLiteral("LedoraLocale"), QStringLiteral("FinanziarioTmp"),
                    {{"ABICAB", "306901600"},
                     {"NumeroCC", "000000012345"},
                     {"Ragioneria", 1},
                     {"DataValuta", valuta},
                     {"DataEC", valuta},
                     {"ContanteEuro", euro}});
}

// Sets both ColonnaEntrata and SaldoColonna on every ColonneTmp row whose Colonna matches; a code
// with no row changes nothing.
void setColumn(const QString& colonna, double entrata) {
    store::Table t(QStringLiteral("LedoraLocale"), QStringLiteral("ColonneTmp"));
    t.open();
    for (t.first(); !t.eof(); t.next())
        if (t["Colonna"].asString() == colonna) {
            t.edit();
            t["ColonnaEntrata"].setAsFloat(entrata);
            t["SaldoColonna"].setAsFloat(entrata);
            t.post();
        }
    t.close();
}

// Fails on the first visible top-level widget and names it by objectName; unlike a QTRY check, it
// does not wait.
void noWindowLeft() {
    for (QWidget* w : QApplication::topLevelWidgets())
        QVERIFY2(!w->isVisible(), qPrintable(w->objectName()));
}

} // namespace

class TstEntry : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { noWindowLeft(); }
    void startsInEntryModeWithNewRegistration();
    void causaleField_data();
    void causaleField();
    void carryForwardRefusedHoweverLeft_data();
    void carryForwardRefusedHoweverLeft();
    void carryForwardNeverReachesThePosting_data();
    void carryForwardNeverReachesThePosting();
    void descriptionStopsAtItsWidth();
    void f9InEntryModeDoesNothing();
    void escInReviewModeOpensSameNumber();
    void f3GoesBackToEntryKeepingRegistration();
    void balancedRegistrationPostsWithoutDialog_data();
    void balancedRegistrationPostsWithoutDialog();
    void dialogChoices_data();
    void dialogChoices();
    void escInDialogDoesNothing();
    void storeFailureKeepsRegistrationForRetry();
    void failedPostingTakesBackTheAdjustment_data();
    void failedPostingTakesBackTheAdjustment();
};

// A fresh session offers registration 00001 on the working day, shows the entry legend and the F4
// hint, and has three column rows ready in ColonneTmp.
void TstEntry::startsInEntryModeWithNewRegistration() {
    Session s;
    QCOMPARE(s.w->LbNumero->text(), QStringLiteral("00001"));
    QCOMPARE(s.w->LbData->text(), QStringLiteral("11/12/2001"));
    QCOMPARE(s.w->Legenda->text(),
             QStringLiteral("F2 = Termina - ESC = Abbandona - ALT+U = Uscita"));
    QVERIFY(s.w->htCausale->isVisible());
    QCOMPARE(s.w->htCausale->text(), QStringLiteral("Digita F4 per attivare la ricerca"));
    QCOMPARE(Fixture::count("LedoraLocale", "ColonneTmp"), 3);
    QCOMPARE(s.w->windowTitle().left(21), QStringLiteral("GiroConto Finanziario"));
    // the first key hides the hint
    type(QStringLiteral("g"));
    QVERIFY(!s.w->htCausale->isVisible());
    QCOMPARE(s.w->DbCM->text(), QStringLiteral("G"));
}

// Lower case is upper-cased on lookup, and unknown or empty codes both get the uncoded description
// without a warning. Only the carry-forward code MO01 is refused with a warning, and focus stays
// on DbCM.
void TstEntry::causaleField_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("focusAfter");
    QTest::addColumn<bool>("warned");
    QTest::newRow("known") << "GIRO"
                           << "GIROCONTO BANCA"
                           << "dbDsOperazione" << false;
    QTest::newRow("lower case typed") << "vers"
                                      << "VERSAMENTO IN BANCA"
                                      << "dbDsOperazione" << false;
    QTest::newRow("unknown") << "ZZ99"
                             << "MOVIMENTO NON CODIFICATO!"
                             << "dbDsOperazione" << false;
    QTest::newRow("empty") << ""
                           << "MOVIMENTO NON CODIFICATO!"
                           << "dbDsOperazione" << false;
    QTest::newRow("carry-forward refused") << "MO01"
                                           << ""
                                           << "DbCM" << true;
}

void TstEntry::causaleField() {
    QFETCH(QString, code);
    QFETCH(QString, description);
    QFETCH(QString, focusAfter);
    QFETCH(bool, warned);
    Session s;
    type(code);
    key(Qt::Key_Return);
    // Lets any queued focus change or message settle before the checks.
    QTest::qWait(20);
    QCOMPARE(focusName(), focusAfter);
    QCOMPARE(s.w->edCM->text(), description);
    if (warned) {
        QCOMPARE(s.msgs.recorder.records.size(), 1);
        QCOMPARE(s.msgs.recorder.records[0].kind, MsgKind::Warning);
        QCOMPARE(
            s.msgs.recorder.records[0].text,
            QStringLiteral(
                "Impossibile effettuare una registrazione di Riporto Saldi con questo Programma!\r"
                "Utilizzare il programma 'Operazioni sulle Colonne'."));
    } else {
        QVERIFY(s.msgs.recorder.records.isEmpty());
    }
}

// How the reason field is left after "mo01" was typed (or chosen from the search list).
enum class LeftBy { Enter, Tab, ShiftTab, F2, F9, ClickOnDescription, ListThenF2 };
// Registers LeftBy with the meta-type system so it can be a QFETCH column.
Q_DECLARE_METATYPE(LeftBy)

void TstEntry::carryForwardRefusedHoweverLeft_data() {
    QTest::addColumn<LeftBy>("way");
    QTest::newRow("Enter") << LeftBy::Enter;
    QTest::newRow("Tab") << LeftBy::Tab;
    QTest::newRow("Shift+Tab") << LeftBy::ShiftTab;
    QTest::newRow("F2") << LeftBy::F2;
    QTest::newRow("F9") << LeftBy::F9;
    QTest::newRow("click on the description") << LeftBy::ClickOnDescription;
    QTest::newRow("chosen in the search list, then F2") << LeftBy::ListThenF2;
}

// However the reason field is left with the carry-forward's reason, the warning comes once, the
// keyboard stays in the field with the code selected, and neither the drawer nor the review is
// reached; the next reason typed over it goes on as usual.
void TstEntry::carryForwardRefusedHoweverLeft() {
    QFETCH(LeftBy, way);
    Session s;
    int drawerOpened = 0;
    s.fillDrawer = [&] { ++drawerOpened; };
    // F4 opens the reason search list; its script, registered first, picks MO01, and focus returns
    // to DbCM with the code filled in.
    if (way == LeftBy::ListThenF2) {
        guitest::whenModal(QStringLiteral("FrmRicercaCausaliMastrinoDaGCF"), [](QWidget*) {
            key(Qt::Key_Down); // GIRO, MO01, VERS
            key(Qt::Key_Return);
        });
        key(Qt::Key_F4);
        QTRY_COMPARE(focusName(), QStringLiteral("DbCM"));
        QCOMPARE(s.w->DbCM->text(), QStringLiteral("MO01"));
    } else {
        type(QStringLiteral("mo01"));
    }
    switch (way) {
    case LeftBy::Enter:
        key(Qt::Key_Return);
        break;
    case LeftBy::Tab:
        key(Qt::Key_Tab);
        break;
    case LeftBy::ShiftTab:
        // Shift+Tab arrives as Key_Backtab with Shift held.
        key(Qt::Key_Backtab, Qt::ShiftModifier);
        break;
    case LeftBy::F2:
    case LeftBy::ListThenF2:
        key(Qt::Key_F2);
        break;
    case LeftBy::F9:
        key(Qt::Key_F9);
        break;
    case LeftBy::ClickOnDescription:
        QTest::mouseClick(s.w->dbDsOperazione, Qt::LeftButton);
        break;
    }
    // QTRY waits for focus to come back; the second check after a short wait confirms that focus
    // stays there and is not moved later.
    QTRY_COMPARE(focusName(), QStringLiteral("DbCM"));
    QTest::qWait(20);
    QCOMPARE(focusName(), QStringLiteral("DbCM"));
    QCOMPARE(s.msgs.recorder.records.size(), 1);
    QCOMPARE(s.msgs.recorder.records[0].kind, MsgKind::Warning);
    QCOMPARE(s.msgs.recorder.records[0].text, TDmGiroContoFinanziario::CarryForwardRefusal());
    QCOMPARE(s.w->DbCM->selectedText(), QStringLiteral("MO01"));
    QCOMPARE(s.w->edCM->text(), QString());
    QCOMPARE(drawerOpened, 0);
    QVERIFY(s.w->EntryMode);
    QCOMPARE(s.w->Legenda->text(), TFrmGiroContoFinanziario::legendEntry());
    QCOMPARE(Fixture::count("Ledora", "Movimenti"), 0);

    // typed over: the entry goes on
    type(QStringLiteral("giro"));
    key(Qt::Key_Return);
    QCOMPARE(focusName(), QStringLiteral("dbDsOperazione"));
    QCOMPARE(s.w->edCM->text(), QStringLiteral("GIROCONTO BANCA"));
    type(QStringLiteral("VERSAMENTO"));
    key(Qt::Key_F2);
    QCOMPARE(drawerOpened, 1);
    QVERIFY(!s.w->EntryMode);
    // Still only one message: the accepted reason adds no warning.
    QCOMPARE(s.msgs.recorder.records.size(), 1);
}

void TstEntry::carryForwardNeverReachesThePosting_data() {
    QTest::addColumn<double>("bank"); // the drawer holds 20,00
    // The imbalanced row sets up a Forza answer that must never be used, because the dialog must
    // not show.
    QTest::newRow("balanced") << -20.0;
    QTest::newRow("imbalanced: no dialog, no Forza") << -12.5;
}

// The carry-forward's reason found in the header row at F9 (however it got there): the warning,
// no imbalance dialog, nothing posted, and the reason field to correct it.
void TstEntry::carryForwardNeverReachesThePosting() {
    QFETCH(double, bank);
    Session s;
    // Captures bank by value, because the lambda runs later inside the drawer step.
    s.fillDrawer = [bank] {
        drawer({{"ContanteEuro", 20.0}});
        bankLine(bank);
    };
    s.enter(QStringLiteral("GIRO"), QStringLiteral("RIPORTO A MANO"));
    QCOMPARE(focusName(), QStringLiteral("TF8"));
    store::Table& m = *s.dm->TbMovimentiTmp;
    // Writes the refused code straight into the movement row after review mode has begun, past the
    // reason field's own check.
    m.edit();
    m["CausaleMastrino"].setAsString(QStringLiteral("MO01"));
    m.post();
    ModalAnswer answer([](TFrmConfermaReg* d) { d->Choose(TFrmConfermaReg::Forza); });
    key(Qt::Key_F9);
    // The refusal needs no modal, so a short fixed wait gives the imbalance dialog time to appear
    // before the check that it did not.
    QTest::qWait(50);
    QVERIFY(!answer.seen);
    QCOMPARE(s.msgs.recorder.texts(), QStringList{TDmGiroContoFinanziario::CarryForwardRefusal()});
    for (const char* t : {"Movimenti", "Colonne", "Finanziario"})
        QCOMPARE(Fixture::count("Ledora", t), 0);
    // The registration counter in the header was not advanced.
    QCOMPARE(Fixture::header("NumRegCassa1").toInt(), 0);
    QTRY_COMPARE(focusName(), QStringLiteral("DbCM"));
    QVERIFY(s.w->EntryMode);
    QCOMPARE(s.w->DbCM->selectedText(), QStringLiteral("MO01"));
    // The drawer row is kept for the corrected entry.
    QCOMPARE(Fixture::count("LedoraLocale", "CassettoTmp"), 1);
}

// A description of 33 characters: the field takes 30 and beeps at each of the other three;
// what is on screen is what is posted.
void TstEntry::descriptionStopsAtItsWidth() {
    Session s;
    s.fillDrawer = [] {
        drawer({{"ContanteEuro", 20.0}});
        bankLine(-20);
    };
    // Counts the beeps given for each rejected character while this object lives.
    InputLimit::BeepCounter beep;
    const QString typed = QStringLiteral("PAGAMENTO ARRETRATI DI DICEMBRE X"); // 33
    type(QStringLiteral("GIRO"));
    key(Qt::Key_Return);
    type(typed);
    QCOMPARE(s.w->dbDsOperazione->text(), typed.left(30));
    QCOMPARE(beep.count, 3);
    key(Qt::Key_Return);
    QCOMPARE(focusName(), QStringLiteral("TF8"));
    key(Qt::Key_F9);
    // What is posted is the 30 characters that were on screen.
    QCOMPARE(archive("Movimenti", "DescrizioneOperazione").toString(), typed.left(30));
}

// F9 does nothing in the reason field or in the description, and F3 in entry mode leaves focus on
// the description.
void TstEntry::f9InEntryModeDoesNothing() {
    Session s;
    type(QStringLiteral("GIRO"));
    key(Qt::Key_F9);
    key(Qt::Key_Return);
    key(Qt::Key_F9);
    key(Qt::Key_F3);
    QCOMPARE(focusName(), QStringLiteral("dbDsOperazione"));
    QVERIFY(s.w->EntryMode);
    QCOMPARE(Fixture::count("Ledora", "Movimenti"), 0);
    QCOMPARE(s.w->Legenda->text(), TFrmGiroContoFinanziario::legendEntry());
}

// Escape in review mode abandons the registration: fields and imbalance are cleared, the drawer
// and bank work rows are deleted and nothing is posted. The counter is unused, so 00001 is offered
// again.
void TstEntry::escInReviewModeOpensSameNumber() {
    Session s;
    s.fillDrawer = [] {
        drawer({{"ContanteEuro", 100.0}});
        bankLine(-100);
    };
    s.enter(QStringLiteral("GIRO"), QStringLiteral("VERSAMENTO"));
    QCOMPARE(focusName(), QStringLiteral("TF8"));
    QCOMPARE(s.w->Legenda->text(),
             QStringLiteral("F3 = Modifica - F9 = Registra - ESC = Abbandona - ALT+U = Uscita"));
    QCOMPARE(s.w->edSquadratura->text(), QStringLiteral("0,00"));
    key(Qt::Key_Escape);
    QCOMPARE(focusName(), QStringLiteral("DbCM"));
    QVERIFY(s.w->EntryMode);
    QCOMPARE(s.w->LbNumero->text(), QStringLiteral("00001"));
    QCOMPARE(s.w->DbCM->text(), QString());
    QCOMPARE(s.w->dbDsOperazione->text(), QString());
    QCOMPARE(s.w->edSquadratura->text(), QString());
    QCOMPARE(Fixture::count("LedoraLocale", "CassettoTmp"), 0);
    QCOMPARE(Fixture::count("LedoraLocale", "FinanziarioTmp"), 0);
    QCOMPARE(Fixture::count("Ledora", "Movimenti"), 0);
    QCOMPARE(Fixture::header("NumRegCassa1").toInt(), 0);
}

// Without fillDrawer the drawer step writes nothing. F3 from review mode returns to DbCM with the
// typed reason and description kept.
void TstEntry::f3GoesBackToEntryKeepingRegistration() {
    Session s;
    s.enter(QStringLiteral("GIRO"), QStringLiteral("PRIMA"));
    QCOMPARE(focusName(), QStringLiteral("TF8"));
    key(Qt::Key_F3);
    QCOMPARE(focusName(), QStringLiteral("DbCM"));
    QVERIFY(s.w->EntryMode);
    QCOMPARE(s.w->DbCM->text(), QStringLiteral("GIRO"));
    QCOMPARE(s.w->dbDsOperazione->text(), QStringLiteral("PRIMA"));
}

// The Session header sets ValoreEuro to 1936,27 to convert the Lire rows. Cash of 100.004 against
// -100 leaves 0.004, which rounds to 0,00 and so needs no dialog.
void TstEntry::balancedRegistrationPostsWithoutDialog_data() {
    QTest::addColumn<QVariantMap>("cassetto");
    QTest::addColumn<double>("bank");
    QTest::newRow("cash against bank") << QVariantMap{{"ContanteEuro", 100.0}} << -100.0;
    // 1.936.270 Lire at 1936,27 are 1.000,00 Euro
    QTest::newRow("Lire cash") << QVariantMap{{"ContanteLire", 1936270.0}} << -1000.0;
    QTest::newRow("Lire cheques") << QVariantMap{{"AssegnoLire", 1936270.0}, {"AssegnoEuro", 0.0}}
                                  << -1000.0;
    QTest::newRow("0,004 rounds to 0,00") << QVariantMap{{"ContanteEuro", 100.004}} << -100.0;
}

void TstEntry::balancedRegistrationPostsWithoutDialog() {
    QFETCH(QVariantMap, cassetto);
    QFETCH(double, bank);
    Session s({{"ValoreEuro", 1936.27}});
    s.fillDrawer = [&] {
        drawer(cassetto);
        bankLine(bank);
    };
    s.enter(QStringLiteral("GIRO"), QStringLiteral("VERSAMENTO"));
    QCOMPARE(s.w->edSquadratura->text(), QStringLiteral("0,00"));
    // Would answer Torna, but with the imbalance at 0,00 it must never be seen.
    ModalAnswer watch([](TFrmConfermaReg* d) { d->Choose(TFrmConfermaReg::Torna); });
    key(Qt::Key_F9);
    QVERIFY(!watch.seen);
    QCOMPARE(Fixture::count("Ledora", "Movimenti"), 1);
    // Two Finanziario rows: the bank line and the drawer's own row.
    QCOMPARE(Fixture::count("Ledora", "Finanziario"), 2);
    QCOMPARE(Fixture::header("NumRegCassa1").toInt(), 1);
    // After posting, the counter is at 1, and the window offers 00002 in entry mode with its
    // fields cleared.
    QCOMPARE(s.w->LbNumero->text(), QStringLiteral("00002"));
    QCOMPARE(s.w->LbData->text(), QStringLiteral("11/12/2001"));
    QCOMPARE(focusName(), QStringLiteral("DbCM"));
    QVERIFY(s.w->EntryMode);
    QCOMPARE(s.w->edSquadratura->text(), QString());
    QCOMPARE(s.w->edCM->text(), QString());
}

// How the answer is given: a letter, Right arrows then Enter, or a click.
enum class Way { Letter, Enter, Click };
// Registers Way with the meta-type system so it can be a QFETCH column.
Q_DECLARE_METATYPE(Way)

void TstEntry::dialogChoices_data() {
    QTest::addColumn<int>("choice");
    QTest::addColumn<Way>("way");
    QTest::addColumn<QString>("letter");
    const struct {
        int choice;
        const char *name, *letter;
    } choices[] = {{TFrmConfermaReg::Torna, "Torna", "t"},
                   {TFrmConfermaReg::Resto, "Resto", "r"},
                   {TFrmConfermaReg::Compensa, "Compensa", "c"},
                   {TFrmConfermaReg::Forza, "Forza", "f"}};
    for (const auto& c : choices) {
        const QString l = QString::fromLatin1(c.letter);
        QTest::addRow("%s by %s", c.name, c.letter) << c.choice << Way::Letter << l;
        QTest::addRow("%s by %s", c.name, qPrintable(l.toUpper()))
            << c.choice << Way::Letter << l.toUpper();
        QTest::addRow("%s by Enter", c.name) << c.choice << Way::Enter << QString();
        QTest::addRow("%s by click", c.name) << c.choice << Way::Click << QString();
    }
}

void TstEntry::dialogChoices() {
    QFETCH(int, choice);
    QFETCH(Way, way);
    QFETCH(QString, letter);
    // FlagCoge is SI in the header; of the four answers, only Compensa then produces a CogeCall.
    Session s({{"FlagCoge", "SI"}});
    // column CASS takes 50,00 in, the drawer 37,50: 12,50 are left over
    setColumn(QStringLiteral("CASS"), 50);
    s.fillDrawer = [] { drawer({{"ContanteEuro", 37.5}}); };
    const QString description = QStringLiteral("PAGAMENTO ARRETRATI DI DICEMBRE"); // 31 characters
    // The field takes 30 of the 31 characters, so only those are typed.
    s.enter(QStringLiteral("GIRO"), description.left(30));
    QCOMPARE(s.w->edSquadratura->text(), QStringLiteral("12,50"));

    ModalAnswer answer([&](TFrmConfermaReg* d) {
        // The dialog opens with the Torna panel focused.
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(d->pnTorna));
        if (way == Way::Letter) {
            QTest::keyClicks(QApplication::focusWidget(), letter);
        } else {
            QWidget* panels[] = {d->pnTorna, d->pnResto, d->pnCompensa, d->pnForza};
            if (way == Way::Enter) {
                for (int i = 0; i < choice; ++i)
                    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
                QCOMPARE(QApplication::focusWidget(), panels[choice]);
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            } else {
                QTest::mouseClick(panels[choice], Qt::LeftButton);
            }
        }
    });
    key(Qt::Key_F9);
    QVERIFY(answer.seen);
    // The caption carries the imbalance: 50 in the column minus 37,50 in the drawer is 12,5.
    QCOMPARE(answer.caption, QStringLiteral("€uro 12,5"));
    QTRY_COMPARE(focusName(), QStringLiteral("DbCM"));
    QVERIFY(s.w->EntryMode);

    const QString reg = QStringLiteral("where NumeroRegistrazione = 1");
    // Torna posts nothing. The registration stays at 00001 with its reason and drawer row, the
    // imbalance is still 12,5 and no accounting call is made.
    if (choice == TFrmConfermaReg::Torna) {
        QCOMPARE(Fixture::count("Ledora", "Movimenti"), 0);
        QCOMPARE(s.w->LbNumero->text(), QStringLiteral("00001"));
        QCOMPARE(s.w->DbCM->text(), QStringLiteral("GIRO"));
        QCOMPARE(Fixture::count("LedoraLocale", "CassettoTmp"), 1);
        QCOMPARE(s.w->ComputeImbalance(), 12.5);
        QVERIFY(s.coge.isEmpty());
        return;
    }
    QCOMPARE(s.w->LbNumero->text(), QStringLiteral("00002"));
    QCOMPARE(Fixture::header("NumRegCassa1").toInt(), 1);
    QCOMPARE(Fixture::count("Ledora", "Movimenti"), 1);
    // the operation total is the columns' net before any compensation
    QCOMPARE(archive("Movimenti", "TotaleOperazione", reg).toDouble(), 50.0);
    QCOMPARE(archive("Colonne", "ColonnaEntrata", reg + " and Colonna = 'CASS'").toDouble(), 50.0);
    // The drawer's own Finanziario row is the one with ABICAB 000000001.
    const double drawerEuro =
        archive("Finanziario", "ContanteEuro", reg + " and ABICAB = '000000001'").toDouble();

    switch (choice) {
    // Resto raises the drawer's posted cash to 50 to match the column and adds no column row.
    case TFrmConfermaReg::Resto:
        QCOMPARE(drawerEuro, 50.0);
        QCOMPARE(Fixture::count("Ledora", "Colonne"), 1);
        QVERIFY(s.coge.isEmpty());
        break;
    // Compensa keeps the drawer at 37,50, adds an AGEN row paying out 12,50 and makes one
    // accounting call for that amount on the working day. The description is cut to 21 characters
    // so that, with (Acc/Add) appended, it fills 30.
    case TFrmConfermaReg::Compensa: {
        QCOMPARE(drawerEuro, 37.5);
        QCOMPARE(Fixture::count("Ledora", "Colonne"), 2);
        const QString comp = reg + " and Colonna = 'AGEN'";
        QCOMPARE(archive("Colonne", "ColonnaUscita", comp).toDouble(), 12.5);
        QCOMPARE(archive("Colonne", "ColonnaEntrata", comp).toDouble(), 0.0);
        QCOMPARE(archive("Colonne", "DescrizioneOperazione", comp).toString(),
                 QStringLiteral("PAGAMENTO ARRETRATI D(Acc/Add)"));
        QCOMPARE(archive("Colonne", "Polizza", comp).toString(), QStringLiteral("99999999"));
        QCOMPARE(archive("Colonne", "Quietanza", comp).toString(), QStringLiteral("9999999999"));
        QCOMPARE(archive("Colonne", "CausaleMastrino", comp).toString(), QStringLiteral("GIRO"));
        QCOMPARE(s.coge.size(), 1);
        QCOMPARE(s.coge[0].ImportoUscita, 12.5);
        QCOMPARE(s.coge[0].ImportoEntrata, 0.0);
        QCOMPARE(s.coge[0].AgentCode, QString());
        QCOMPARE(s.coge[0].NumeroRegistrazione, 1);
        QCOMPARE(s.coge[0].DataRegistrazione, kWorkingDay);
        break;
    }
    // Forza posts the registration as it stands, imbalance included.
    case TFrmConfermaReg::Forza:
        QCOMPARE(drawerEuro, 37.5);
        QCOMPARE(Fixture::count("Ledora", "Colonne"), 1);
        QVERIFY(s.coge.isEmpty());
        break;
    }
}

// Escape to the focused panel, Escape to the dialog and close() all leave it open and modal. The
// letter t then answers Torna so the test can finish, and nothing is posted.
void TstEntry::escInDialogDoesNothing() {
    Session s;
    s.fillDrawer = [] { bankLine(-12.5); };
    s.enter(QStringLiteral("GIRO"), QStringLiteral("X"));
    bool stillOpen = false;
    ModalAnswer answer([&](TFrmConfermaReg* d) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTest::keyClick(d, Qt::Key_Escape);
        d->close();
        QCoreApplication::processEvents();
        stillOpen = d->isVisible() && QApplication::activeModalWidget() == d;
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_T);
    });
    key(Qt::Key_F9);
    QVERIFY(answer.seen);
    QVERIFY(stillOpen);
    QCOMPARE(Fixture::count("Ledora", "Movimenti"), 0);
}

// A trigger on Assegni aborts every insert, so F9 reports one error carrying the trigger's text
// and writes none of the four archive tables or the counter. The registration stays in review mode
// with its work rows, so a second F9 after the trigger is dropped posts it.
void TstEntry::storeFailureKeepsRegistrationForRetry() {
    Session s;
    s.fillDrawer = [] {
        drawer({{"ContanteEuro", 20.0}});
        bankLine(-20);
        // A cheque row, so that posting reaches Assegni.
        Fixture::addRow(
            QStringLiteral("LedoraLocale"), QStringLiteral("AssegniTmp"),
            {{"ABI", "3069"}, {"CAB", "01600"}, {"NumeroAssegno", "1"}, {"ImportoEuro", 20.0}});
    };
    // the last archive table refuses every row
    store::Query trig(QStringLiteral("Ledora"),
                      QStringLiteral("CREATE TRIGGER Assegni.Guasto BEFORE INSERT ON Assegni "
                                     "BEGIN SELECT RAISE(ABORT, 'disco pieno'); END"));
    trig.execSQL();
    s.enter(QStringLiteral("GIRO"), QStringLiteral("DA RIPROVARE"));
    key(Qt::Key_F9);
    QCOMPARE(s.msgs.recorder.records.size(), 1);
    QCOMPARE(s.msgs.recorder.records[0].kind, MsgKind::Error);
    QVERIFY(s.msgs.recorder.records[0].text.contains(QStringLiteral("disco pieno")));
    for (const char* t : {"Movimenti", "Colonne", "Finanziario", "Assegni"})
        QCOMPARE(Fixture::count("Ledora", t), 0);
    QCOMPARE(Fixture::header("NumRegCassa1").toInt(), 0);
    // still on screen, in review mode
    QCOMPARE(focusName(), QStringLiteral("TF8"));
    QVERIFY(!s.w->EntryMode);
    QCOMPARE(s.w->LbNumero->text(), QStringLiteral("00001"));
    QCOMPARE(s.w->DbCM->text(), QStringLiteral("GIRO"));
    // The work rows survive the failure, and the retry posts them.
    QCOMPARE(Fixture::count("LedoraLocale", "AssegniTmp"), 1);
    QCOMPARE(Fixture::count("LedoraLocale", "FinanziarioTmp"), 1);

    store::Query drop(QStringLiteral("Ledora"), QStringLiteral("DROP TRIGGER Assegni.Guasto"));
    drop.execSQL();
    key(Qt::Key_F9);
    QCOMPARE(Fixture::count("Ledora", "Movimenti"), 1);
    QCOMPARE(Fixture::count("Ledora", "Assegni"), 1);
    QCOMPARE(Fixture::count("Ledora", "Finanziario"), 2);
    QCOMPARE(Fixture::header("NumRegCassa1").toInt(), 1);
    QCOMPARE(s.w->LbNumero->text(), QStringLiteral("00002"));
}

// The two answers that adjust the registration before posting.
void TstEntry::failedPostingTakesBackTheAdjustment_data() {
    QTest::addColumn<int>("choice");
    QTest::newRow("Resto") << int(TFrmConfermaReg::Resto);
    QTest::newRow("Compensa") << int(TFrmConfermaReg::Compensa);
}

// A trigger on Movimenti makes the posting fail after Resto or Compensa has made its adjustment.
// Afterwards ColumnsNet, the three column rows and the 12,50 imbalance are as they were before F9.
// Once the trigger is dropped, the same answer posts a total of 50, with a second column row only
// for Compensa.
void TstEntry::failedPostingTakesBackTheAdjustment() {
    QFETCH(int, choice);
    Session s;
    setColumn(QStringLiteral("CASS"), 50);
    s.fillDrawer = [] { drawer({{"ContanteEuro", 37.5}}); };
    s.enter(QStringLiteral("GIRO"), QStringLiteral("RIPROVA"));
    store::Query trig(QStringLiteral("Ledora"),
                      QStringLiteral("CREATE TRIGGER Movimenti.Guasto BEFORE INSERT ON "
                                     "Movimenti BEGIN SELECT RAISE(ABORT, 'bloccata'); END"));
    trig.execSQL();
    ModalAnswer answer([choice](TFrmConfermaReg* d) { d->Choose(choice); });
    key(Qt::Key_F9);
    QVERIFY(answer.seen);
    QCOMPARE(Fixture::count("Ledora", "Movimenti"), 0);
    // the registration is back as it was before F9: the same imbalance, the same rows
    QCOMPARE(s.w->ComputeImbalance(), 12.5);
    QCOMPARE(s.dm->ColumnsNet, 50.0);
    QCOMPARE(Fixture::count("LedoraLocale", "ColonneTmp"), 3);
    QCOMPARE(s.w->edSquadratura->text(), QStringLiteral("12,50"));
    QTRY_COMPARE(focusName(), QStringLiteral("TF8"));

    store::Query drop(QStringLiteral("Ledora"), QStringLiteral("DROP TRIGGER Movimenti.Guasto"));
    drop.execSQL();
    ModalAnswer again([choice](TFrmConfermaReg* d) { d->Choose(choice); });
    key(Qt::Key_F9);
    QVERIFY(again.seen);
    QCOMPARE(archive("Movimenti", "TotaleOperazione").toDouble(), 50.0);
    QCOMPARE(Fixture::count("Ledora", "Colonne"), choice == TFrmConfermaReg::Compensa ? 2 : 1);
}

// Provides the main that creates the QApplication and runs the TstEntry slots.
QTEST_MAIN(TstEntry)
#include "tst_entry.moc"
