// The merge window: the start rule, the directory choice, the merge with its animation and
// blinking text, the texts shown, the second choice after a refusal, "&Annulla" and "&Uscita".
#include "CopyAnimation.h"
#include "DmFusione.h"
#include "Fixture.h"
#include "FrmFusione.h"
#include "MergeSupport.h"

#include "CommandButton.h"
#include "FrmSceltaDrive.h"
#include "GuiTest.h"

#include "foundation/MessageService.h"
#include "store/AgencyLock.h"
#include "store/AliasRegistry.h"

#include <QLabel>
#include <QtTest>

using namespace merge_test;

namespace {

// The registration date of every export in these tests; the faulty-row message prints it as
// 11/12/2001.
const QDate kDay(2001, 12, 11);

// The state of the window at the moment a message was shown.
struct Seen {
    // The message itself; the four flags below are read from the window by WatchingRecorder::show
    // at the moment the message is shown, so a test can tell whether the animation, the blinking
    // or the wait text were still on when the user saw it.
    MessageRecord message;
    bool animationRunning = false;
    bool blinking = false;
    bool waitTextShown = false;
    bool selezioneShown = false;
};

// Records the messages together with what the window showed meanwhile.
class WatchingRecorder : public RecordingMessageService {
public:
    // Set by Run once the window exists; while it is null, show records each message with all four
    // flags false.
    TFrmFusione* window = nullptr;
    QVector<Seen> seen;
    // Reads the window's state before passing the message on, so the flags describe the window
    // while the message is up, and the base class still fills records and texts().
    bool show(MsgKind kind, const QString& caption, const QString& text) override {
        Seen s{{kind, caption, text}, false, false, false, false};
        if (window) {
            s.animationRunning = window->Animate1->running();
            s.blinking = window->Timer1->isActive();
            s.waitTextShown = window->stAttesa->isVisible();
            s.selezioneShown = window->btSelezioneDir->isVisible();
        }
        seen.append(s);
        return RecordingMessageService::show(kind, caption, text);
    }
};

// Installs the recorder as the message service for as long as a test keeps the Scope, and
// uninstalls it on destruction so no later test sees it; declared after Fixture, it is torn down
// before the fixture.
class Scope {
public:
    Scope() { MessageService::install(&rec); }
    ~Scope() { MessageService::install(nullptr); }
    WatchingRecorder rec;
};

// A directory dialog that answers from a list: (directory, OK) in turn.
struct Chooser {
    // Consumed front to back, one pair per call: the first pair answers the first choice, the next
    // one the choice made again after a refusal.
    QList<QPair<QString, bool>> answers;
    // How many times the window asked for a directory, so a test can prove it asked once, twice or
    // never.
    int calls = 0;
    // Matches ScegliDirectory's signature and writes `dir` even when the answer is false, which
    // lets tests show the window keeps the directory on Cancel.
    bool operator()(QWidget*, QString& dir) {
        ++calls;
        const auto a = answers.takeFirst();
        dir = a.first;
        return a.second;
    }
};

struct Run {
    // Declared before the window because the window is built with a pointer to it; members are
    // destroyed in reverse order, so the window goes first and never outlives the module.
    std::unique_ptr<TDmFusione> dm = std::make_unique<TDmFusione>();
    std::unique_ptr<TFrmFusione> window;
    Chooser chooser;
    // Hooks the recorder to the window so every message carries its state and routes
    // ScegliDirectory to the chooser; the lambda captures this, so a Run must stay where it was
    // built.
    explicit Run(WatchingRecorder& rec) {
        window = std::make_unique<TFrmFusione>(dm.get());
        rec.window = window.get();
        window->ScegliDirectory = [this](QWidget* p, QString& d) { return chooser(p, d); };
    }
    // Showing the window is what leads to the first directory choice, so tests fill
    // chooser.answers before calling start.
    void start() {
        window->show();
        window->activateWindow();
    }
};

// Once the destination dialog is up with the focus: hands it to `look`, then types `keys`.
void answerDialog(const std::function<void(TFrmSceltaDrive&)>& look,
                  const QList<QKeyCombination>& keys) {
    // Arms a handler that fires once a TFrmSceltaDrive is modal and Ready; look and keys are
    // captured by value because the handler runs after answerDialog has returned, and callers arm
    // it before showing the window that opens the dialog.
    guitest::whenModal(
        guitest::isA<TFrmSceltaDrive>(),
        [look, keys](QWidget* d) {
            // The cast relies on isA having matched the dialog's type; look reads the dialog
            // before any key changes it.
            look(*static_cast<TFrmSceltaDrive*>(d));
            for (const QKeyCombination& k : keys)
                guitest::key(k);
        },
        guitest::ModalDriver::Ready);
}

} // namespace

class TstFrmFusione : public QObject {
    Q_OBJECT
private slots:
    // Each test must leave no top-level window visible, which catches a merge window or dialog
    // left open; this is why tests whose window waits for a second choice close it themselves.
    void cleanup() { QVERIFY(noVisibleTopLevel()); }
    void refusesToStartOffTheMainDesk_data();
    void refusesToStartOffTheMainDesk();
    void windowAsDesigned();
    void mergesAndEnds();
    void annullaEndsWithoutTouchingTheArchives();
    void refusedThenSecondChoiceReadsTheNewDirectory();
    void secondChoiceCancelledEnds();
    void uscitaWhileWaiting();
    void blinkingWaitText();
    void accountingOnWithoutCoge();
    void faultyRowNamedUnderTheProgramsWords();
    void refusedWhileAnotherOperationRuns();
    void destinationDialogChoosesTheFolder();
    void destinationDialogAnnulla();

private:
    static bool noVisibleTopLevel() {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible())
                return false;
        return true;
    }
};

// Desks other than the main one, which the warning names as '1'; each runs as its own row.
void TstFrmFusione::refusesToStartOffTheMainDesk_data() {
    QTest::addColumn<int>("cassa");
    for (int c : {2, 3, 4, 9})
        QTest::newRow(qPrintable(QString("cassa %1").arg(c))) << c;
}

void TstFrmFusione::refusesToStartOffTheMainDesk() {
    QFETCH(int, cassa);
    // Fixture(cassa) makes the given desk the operative one; AvvioRifiutato is already true after
    // construction, so without any show the chooser is never asked and no alias is made.
    Fixture fx(cassa);
    Scope s;
    Run run(s.rec);
    QVERIFY(run.window->AvvioRifiutato());
    // Exactly one message: the warning, with the desk number put into its text.
    QCOMPARE(s.rec.records.size(), 1);
    QCOMPARE(s.rec.records[0].kind, MsgKind::Warning);
    QCOMPARE(s.rec.records[0].caption, QStringLiteral("Attenzione"));
    QCOMPARE(
        s.rec.records[0].text,
        QStringLiteral(
            "Attenzione!!! N.ro Cassa Operativa '%1' !!!\rLa fusione con le casse secondarie è "
            "possibile solo se è operativa la Cassa Principale '1' !!!")
            .arg(cassa));
    QCOMPARE(run.chooser.calls, 0);
    QVERIFY(!store::AliasRegistry::exists("Fusione"));
}

void TstFrmFusione::windowAsDesigned() {
    Fixture fx;
    Scope s;
    Run run(s.rec);
    TFrmFusione& w = *run.window;
    // The default Fixture is desk 1, so the start is not refused.
    QVERIFY(!w.AvvioRifiutato());
    // The checks below pin the designed look: size, colours, fonts and texts, including
    // kTestoScelta, the prompt the directory dialog shows.
    QCOMPARE(w.windowTitle(), QStringLiteral("Fusione cassa principale con casse secondarie"));
    QCOMPARE(w.size(), QSize(544, 270));
    QCOMPARE(w.palette().color(QPalette::Window), QColor(0, 64, 128));
    auto* title = w.findChild<QLabel*>("lbTitolo");
    QVERIFY(title);
    QCOMPARE(title->text(), QStringLiteral("FUSIONE CASSA PRINCIPALE CON CASSE SECONDARIE"));
    QCOMPARE(title->font().pixelSize(), 13);
    QVERIFY(title->font().bold());
    QCOMPARE(w.stAttesa->text(), QStringLiteral("Attendere prego...operazione in corso..."));
    QCOMPARE(w.stAttesa->font().pixelSize(), 16);
    QCOMPARE(w.stAttesa->palette().color(QPalette::Window), QColor(255, 255, 128));
    QCOMPARE(w.stAttesa->palette().color(QPalette::WindowText), QColor(0, 0, 128));
    QCOMPARE(w.btSelezioneDir->text(), QStringLiteral("&Selezione Dir"));
    QCOMPARE(w.btUscita->text(), QStringLiteral("&Uscita"));
    // The blinking period in milliseconds; blinkingWaitText relies on it being well under its
    // one-second waits.
    QCOMPARE(w.Timer1->interval(), 300);
    QCOMPARE(w.findChild<QWidget*>("PanelCentrale")->palette().color(QPalette::Window),
             QColor(32, 142, 185));
    QCOMPARE(w.findChild<QWidget*>("PanelTitolo")->height(), 41);
    QCOMPARE(w.findChild<QWidget*>("PanelComandi")->height(), 41);
    QCOMPARE(
        TFrmFusione::kTestoScelta,
        QStringLiteral(
            "Selezionare la directory di residenza degli archivi della/e cassa/e secondaria/e"));
    // hidden at start: the animation, the wait text, "&Selezione Dir"
    run.chooser.answers = {{QString(), false}};
    // One cancelled answer: after the show the window asks once and closes on Cancel, so cleanup
    // finds nothing visible.
    run.start();
    QVERIFY(!w.Animate1->isVisible());
    QVERIFY(!w.stAttesa->isVisible());
    QVERIFY(!w.btSelezioneDir->isVisible());
    QTRY_VERIFY(!w.isVisible()); // the dialog was cancelled
}

void TstFrmFusione::mergesAndEnds() {
    Fixture fx;
    // Snapshot of the aliases, to show the merge adds none for the folder it reads.
    const QStringList registry = store::AliasRegistry::aliases();
    Export ex;
    // Two registrations of desk 2, whose rows the merge must copy into the main archives.
    ex.addRegistration(2, 1, kDay, 20);
    ex.addRegistration(2, 2, kDay, 30);
    Scope s;
    Run run(s.rec);
    run.chooser.answers = {{ex.path(), true}};
    run.start();
    QTRY_VERIFY(!run.window->isVisible());
    QCOMPARE(run.chooser.calls, 1);
    // A single message, the success; its Seen shows animation, blinking and wait text already
    // stopped when it appeared.
    QCOMPARE(s.rec.seen.size(), 1);
    const Seen& done = s.rec.seen[0];
    QCOMPARE(done.message.kind, MsgKind::Plain);
    QCOMPARE(done.message.text, QStringLiteral("Fusione effettuta!"));
    // stopped before the message
    QVERIFY(!done.animationRunning);
    QVERIFY(!done.blinking);
    QVERIFY(!done.waitTextShown);
    // Whole-table dumps are equal, so after the merge each of the five main tables holds exactly
    // the export's rows.
    for (const char* t : {"Movimenti", "Colonne", "Finanziario", "Titoli", "Assegni"})
        QCOMPARE(dump(fx.ledora(), t), dump(ex.path(), t));
    // the folder is read by its own path: the registry is not touched
    QCOMPARE(store::AliasRegistry::aliases(), registry);
    QVERIFY(!store::AliasRegistry::exists("Fusione"));
}

void TstFrmFusione::annullaEndsWithoutTouchingTheArchives() {
    Fixture fx;
    Export ex;
    ex.addRegistration(2, 1, kDay, 20);
    // Hash of the main archives' files before the window opens anything.
    const QByteArray before = folderHash(fx.ledora());
    Scope s;
    Run run(s.rec);
    // false means Cancel, while the export's path is still handed back.
    run.chooser.answers = {{ex.path(), false}};
    run.start();
    QTRY_VERIFY(!run.window->isVisible());
    QVERIFY(run.window->Annullato());
    QCOMPARE(run.window->Directory(), ex.path()); // taken also on Cancel
    // Cancel shows no message at all.
    QVERIFY(s.rec.records.isEmpty());
    QVERIFY(!store::AliasRegistry::exists("Fusione"));
    // Window, module and every store connection are released before hashing, so nothing of the
    // test still holds the files when they are read.
    run.window.reset();
    run.dm.reset();
    store::Connection::closeAll();
    QCOMPARE(folderHash(fx.ledora()), before);
}

void TstFrmFusione::refusedThenSecondChoiceReadsTheNewDirectory() {
    Fixture fx;
    Export first, second;
    first.addRegistration(2, 1, kDay, 20);
    // The first export lacks Movimenti and is refused; the second holds desk 3's registration 5,
    // so the final dumps can match only it.
    store::TableFiles::remove(first.path(), "Movimenti");
    second.addRegistration(3, 5, kDay, 55);
    Scope s;
    Run run(s.rec);
    TFrmFusione& w = *run.window;
    // Two answers: the second is consumed when the choice is made again after the refusal.
    run.chooser.answers = {{first.path(), true}, {second.path(), true}};
    run.start();
    // The refusal ends with &Selezione Dir shown, the signal that the window waits for a new
    // choice.
    QTRY_VERIFY(w.btSelezioneDir->isVisible());
    QCOMPARE(s.rec.seen.size(), 1);
    const Seen& refused = s.rec.seen[0];
    QCOMPARE(refused.message.kind, MsgKind::Plain);
    // the program's words, then why
    const QStringList lines = refused.message.text.split('\n');
    QCOMPARE(lines.first(), QStringLiteral("In questa directory non ci sono archivi da fondere!"));
    QCOMPARE(lines.size(), 2);
    QVERIFY2(lines[1].startsWith("Tabella inesistente: Movimenti"), qPrintable(lines[1]));
    // the message comes while the animation still plays; then everything stops
    QVERIFY(refused.animationRunning);
    QVERIFY(refused.blinking);
    QVERIFY(!refused.selezioneShown);
    QVERIFY(!w.Animate1->running());
    QVERIFY(!w.Animate1->isVisible()); // no still folders left on the window
    QVERIFY(!w.Timer1->isActive());
    QVERIFY(!w.stAttesa->isVisible());
    QVERIFY(w.isVisible());
    QCOMPARE(QApplication::focusWidget(), w.btSelezioneDir);
    // None of the first export's Colonne rows were appended, although its Colonne table exists.
    QCOMPARE(count(fx.ledora(), "Colonne"), 0);

    // Alt+S is the mnemonic of &Selezione Dir; sent to the focused widget it asks for the second
    // directory.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::AltModifier);
    QTRY_VERIFY(!w.isVisible());
    QCOMPARE(run.chooser.calls, 2);
    // The last message is the success, and the dumps then equal the second export, with no row of
    // the first.
    QCOMPARE(s.rec.texts().last(), QStringLiteral("Fusione effettuta!"));
    for (const char* t : {"Movimenti", "Colonne", "Finanziario", "Titoli", "Assegni"})
        QCOMPARE(dump(fx.ledora(), t), dump(second.path(), t));
}

void TstFrmFusione::secondChoiceCancelledEnds() {
    Fixture fx;
    Export empty;
    // The same refused folder is offered twice, the second time answered with Cancel, so the
    // window closes after the one refusal message.
    store::TableFiles::remove(empty.path(), "Movimenti");
    Scope s;
    Run run(s.rec);
    run.chooser.answers = {{empty.path(), true}, {empty.path(), false}};
    run.start();
    QTRY_VERIFY(run.window->btSelezioneDir->isVisible());
    // Clicks the button itself rather than using its mnemonic.
    run.window->btSelezioneDir->click();
    QTRY_VERIFY(!run.window->isVisible());
    QCOMPARE(s.rec.texts().size(), 1);
    QVERIFY(s.rec.texts().first().startsWith(
        "In questa directory non ci sono archivi da fondere!\nTabella inesistente: Movimenti"));
}

void TstFrmFusione::uscitaWhileWaiting() {
    Fixture fx;
    Export empty;
    store::TableFiles::remove(empty.path(), "Movimenti");
    Scope s;
    Run run(s.rec);
    run.chooser.answers = {{empty.path(), true}};
    run.start();
    QTRY_VERIFY(run.window->btSelezioneDir->isVisible());
    // Alt+U, the mnemonic of &Uscita, while the window waits for a second choice: it closes
    // without asking again.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_U, Qt::AltModifier);
    QTRY_VERIFY(!run.window->isVisible());
    QCOMPARE(run.chooser.calls, 1);
    // The alias check runs after window and module are destroyed, so nothing they do at teardown
    // escapes it.
    run.window.reset();
    run.dm.reset();
    QVERIFY(!store::AliasRegistry::exists("Fusione"));
}

void TstFrmFusione::blinkingWaitText() {
    Fixture fx;
    Scope s;
    Run run(s.rec);
    TFrmFusione& w = *run.window;
    // The window is never shown, so the test checks isHidden, the wait text's own hidden flag,
    // since isVisible would stay false throughout.
    w.stAttesa->show();
    w.Timer1->start();
    // Timer1 fires every 300 ms, so a second is enough to see the text hidden and then shown
    // again.
    QTRY_VERIFY_WITH_TIMEOUT(w.stAttesa->isHidden(), 1000);
    QTRY_VERIFY_WITH_TIMEOUT(!w.stAttesa->isHidden(), 1000);
    // Stopped before the test ends so the timer is not left running.
    w.Timer1->stop();
}

void TstFrmFusione::accountingOnWithoutCoge() {
    Fixture fx;
    // Accounting on in the header, while the export carries no Coge table.
    Fixture::setHeader({{"FlagCoge", "SI"}});
    Export ex; // a desk without the accounting link exports no Coge
    ex.addRegistration(2, 1, kDay, 20);
    Scope s;
    Run run(s.rec);
    run.chooser.answers = {{ex.path(), true}};
    run.start();
    QTRY_VERIFY(run.window->btSelezioneDir->isVisible());
    // One message names the missing Coge table with the export's path, yet the five other tables
    // were merged; the window still ends as after a refusal, offering a second choice.
    QCOMPARE(s.rec.texts(),
             QStringList({"In questa directory non ci sono archivi da fondere!\nNella cartella «" +
                          ex.path() + "» manca la tabella Coge."}));
    for (const char* t : {"Movimenti", "Colonne", "Finanziario", "Titoli", "Assegni"})
        QCOMPARE(dump(fx.ledora(), t), dump(ex.path(), t));
    QCOMPARE(count(fx.ledora(), "Coge"), 0);
    // Closed by hand because the window stays open for a second choice and cleanup requires no
    // visible window.
    run.window->close();
}

void TstFrmFusione::faultyRowNamedUnderTheProgramsWords() {
    Fixture fx;
    Export ex;
    ex.addRegistration(2, 1, kDay, 20);
    ex.addRegistration(2, 2, kDay, 30);
    tamper(
        ex.path(), "Colonne",
        "Update Colonne Set ColonnaEntrata = 'testo' Where NumeroRegistrazione = 2 And Riga = 1");
    Scope s;
    Run run(s.rec);
    run.chooser.answers = {{ex.path(), true}};
    run.start();
    QTRY_VERIFY(run.window->btSelezioneDir->isVisible());
    // The reason names the row by its key, with the date as day/month/year from kDay, then the
    // field and the text found in it.
    QCOMPARE(s.rec.texts(),
             QStringList({"In questa directory non ci sono archivi da fondere!\nTabella Colonne, "
                          "riga con Cassa 2, NumeroRegistrazione 2, DataRegistrazione 11/12/2001, "
                          "Riga 1: il campo ColonnaEntrata contiene il testo «testo» invece di un "
                          "numero."}));
    // Registration 1 had no fault, yet none of its rows are appended: the whole merge is undone.
    for (const char* t : {"Movimenti", "Colonne", "Finanziario", "Titoli", "Assegni"})
        QCOMPARE(count(fx.ledora(), t), 0);
    run.window->close();
}

void TstFrmFusione::refusedWhileAnotherOperationRuns() {
    Fixture fx;
    Export ex;
    ex.addRegistration(2, 1, kDay, 20);
    // A desk-scope lock on desk 1 held by another operation, kept in a unique_ptr so it can be
    // released in mid-test.
    auto closing = std::make_unique<store::AgencyLock>(QStringLiteral("chiusura della cassa 1"),
                                                       store::AgencyLock::Scope::Desk, 1);
    Scope s;
    Run run(s.rec);
    TFrmFusione& w = *run.window;
    // Same folder twice: the first attempt is blocked, the second follows the release.
    run.chooser.answers = {{ex.path(), true}, {ex.path(), true}};
    run.start();
    QTRY_VERIFY(w.btSelezioneDir->isVisible());
    QCOMPARE(s.rec.seen.size(), 1);
    const Seen& refused = s.rec.seen[0];
    // Being blocked is a Warning rather than the Plain refusal, and the animation never started.
    QCOMPARE(refused.message.kind, MsgKind::Warning);
    QVERIFY2(refused.message.text.startsWith("«fusione» non è possibile ora: è in corso «chiusura "
                                             "della cassa 1» sulla postazione"),
             qPrintable(refused.message.text));
    QVERIFY(!refused.animationRunning);
    QCOMPARE(QApplication::focusWidget(), w.btSelezioneDir);
    QCOMPARE(count(fx.ledora(), "Movimenti"), 0);

    // once the closing is over the same folder merges
    closing.reset();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::AltModifier);
    QTRY_VERIFY(!w.isVisible());
    QCOMPARE(s.rec.texts().last(), QStringLiteral("Fusione effettuta!"));
    QCOMPARE(count(fx.ledora(), "Movimenti"), 1);
}

void TstFrmFusione::destinationDialogChoosesTheFolder() {
    Fixture fx;
    QTemporaryDir disk;
    Export ex(false, disk.path());
    ex.addRegistration(2, 1, kDay, 20);
    // The dialog gets its drives from this provider: a with no path and c on the temporary disk,
    // under which the export was written.
    TFrmSceltaDrive::setDriveProvider([&disk] {
        return QVector<TFrmSceltaDrive::Unita>{{"a", QString(), "Dischetto"},
                                               {"c", disk.path(), "Chiavetta"}};
    });
    Scope s;
    // No Run here: ScegliDirectory is not replaced, so the window opens the real TFrmSceltaDrive.
    TDmFusione dm;
    TFrmFusione w(&dm);
    s.rec.window = &w;
    QString text, startDir;
    // Tab to the folder list, down to the export's folder, Enter opens it, Alt+O
    answerDialog(
        [&](TFrmSceltaDrive& d) {
            text = d.messaggio();
            startDir = d.Directory();
        },
        {Qt::Key_Tab, Qt::Key_Down, Qt::Key_Return, Qt::AltModifier | Qt::Key_O});
    // The handler was armed before this show, which opens the dialog.
    w.show();
    QTRY_VERIFY(!w.isVisible());
    // Cleared so later tests do not inherit this provider.
    TFrmSceltaDrive::setDriveProvider({});
    QCOMPARE(text, TFrmFusione::kTestoScelta);
    QCOMPARE(startDir, disk.path()); // no disk in A: drive C
    // The folder reached by the keys is the export's, and it is the one merged.
    QCOMPARE(w.Directory(), ex.path());
    QCOMPARE(s.rec.texts(), QStringList({"Fusione effettuta!"}));
    QCOMPARE(dump(fx.ledora(), "Movimenti"), dump(ex.path(), "Movimenti"));
}

void TstFrmFusione::destinationDialogAnnulla() {
    Fixture fx;
    QTemporaryDir disk;
    Export ex(false, disk.path());
    ex.addRegistration(2, 1, kDay, 20);
    const QByteArray before = folderHash(fx.ledora());
    // Only drive c this time, so the dialog opens on the temporary disk.
    TFrmSceltaDrive::setDriveProvider([&disk] {
        return QVector<TFrmSceltaDrive::Unita>{{"c", disk.path(), "Chiavetta"}};
    });
    Scope s;
    {
        // Module and window live in this block so both are gone before the connections close and
        // the files are hashed.
        TDmFusione dm;
        TFrmFusione w(&dm);
        // The same keys reach the export's folder, then Alt+A leaves the dialog with &Annulla.
        answerDialog([](TFrmSceltaDrive&) {},
                     {Qt::Key_Tab, Qt::Key_Down, Qt::Key_Return, Qt::AltModifier | Qt::Key_A});
        w.show();
        QTRY_VERIFY(!w.isVisible());
        // Cancel still keeps the folder navigated to.
        QVERIFY(w.Annullato());
        QCOMPARE(w.Directory(), ex.path());
    }
    TFrmSceltaDrive::setDriveProvider({});
    QVERIFY(s.rec.records.isEmpty());
    QVERIFY(!store::AliasRegistry::exists("Fusione"));
    store::Connection::closeAll();
    QCOMPARE(folderHash(fx.ledora()), before);
}

QTEST_MAIN(TstFrmFusione)
#include "tst_frmfusione.moc"
