// The programs' start-up routine: guard, lock, title, error handler, window. Each case runs
// RunProgram, which makes its own application object, so the test has a main of its own.
#include "ProgramStart.h"

#include "foundation/MessageService.h"
#include "foundation/NemboLib.h"
#include "foundation/StartupGuard.h"
#include "store/StoreError.h"

#include <QApplication>
#include <QTimer>
#include <QtTest>

namespace {

// The program's title, used for its lock, its application name and ApplicationTitle.
const QString kTitle = QStringLiteral("Giro/Conto Finanziario");
// The menu's title; holding its lock is what makes the menu count as loaded.
const QString kMenu = QStringLiteral("Velmora - Menu Generale");

// Calls RunProgram with the offscreen platform so its own application needs no display. The
// strings are writable char arrays because argv takes char*; argc counts the three strings, not
// the trailing null.
int run(const std::function<ProgramParts()>& build, const StartRules& rules = {}) {
    static char name[] = "tst_programstart";
    static char platform[] = "-platform";
    static char offscreen[] = "offscreen";
    char* argv[] = {name, platform, offscreen, nullptr};
    int argc = 3;
    return RunProgram(argc, argv, kTitle, build, rules);
}

} // namespace

class ProgramStartTest : public QObject {
    Q_OBJECT
private slots:
    void refusedStarts_data();
    void refusedStarts();
    void buildsShowsAndRuns();
    void anErrorWhileBuildingIsShown();
    void lighterStartRules_data();
    void lighterStartRules();
};

// Without the menu lock the start is refused for the missing menu; with it, but with the title
// already locked, it is refused as another instance.
void ProgramStartTest::refusedStarts_data() {
    QTest::addColumn<bool>("menu");
    QTest::addColumn<bool>("another");
    QTest::addColumn<QString>("message");
    QTest::newRow("no menu") << false << false
                             << QStringLiteral("Il menu VelMORA non è stato caricato!");
    QTest::newRow("another instance")
        << true << true << QStringLiteral("Programma già esistente in memoria");
}

void ProgramStartTest::refusedStarts() {
    QFETCH(bool, menu);
    QFETCH(bool, another);
    QFETCH(QString, message);
    ScopedMessageRecorder rec;
    // Each lock is taken only when its row asks for it.
    ProgramLock menuLock(kMenu), otherLock(kTitle);
    QVERIFY(!menu || menuLock.acquire());
    QVERIFY(!another || otherLock.acquire());
    bool built = false;
    // A refused start returns 0 without calling build and shows exactly the row's message.
    QCOMPARE(run([&] {
                 built = true;
                 return ProgramParts{};
             }),
             0);
    QVERIFY(!built);
    QCOMPARE(rec.recorder.texts(), QStringList{message});
}

void ProgramStartTest::buildsShowsAndRuns() {
    ScopedMessageRecorder rec;
    ProgramLock menu(kMenu);
    QVERIFY(menu.acquire());
    bool shown = false, dataModuleLast = false;
    QString appName;
    QPointer<QObject> dm;
    // The build makes a data module and a window; the zero timer it queues runs once the event
    // loop starts, while the window is up.
    const int rc = run([&] {
        ProgramParts p;
        p.dataModule = std::make_unique<QObject>();
        dm = p.dataModule.get();
        p.window = std::make_unique<QWidget>();
        // When the window is destroyed this records whether the data module still exists, so the
        // window must go first.
        QObject::connect(p.window.get(), &QObject::destroyed, [&] { dataModuleLast = dm; });
        QWidget* w = p.window.get();
        QTimer::singleShot(0, [&, w] {
            shown = w->isVisible();
            appName = QCoreApplication::applicationName();
            // the program lock is held while it runs
            QVERIFY(ProgramLock::isHeld(kTitle));
            // The loop's exit code comes back from RunProgram, so 7 proves the loop ran.
            QCoreApplication::exit(7);
        });
        return p;
    });
    QCOMPARE(rc, 7);
    QVERIFY(shown);
    QCOMPARE(appName, kTitle);
    QCOMPARE(ApplicationTitle(), kTitle);
    QVERIFY(dataModuleLast);
    // After the run the data module is gone too, and the program's lock is released.
    QVERIFY(!dm);
    QVERIFY(!ProgramLock::isHeld(kTitle));
    QVERIFY(rec.recorder.records.isEmpty());
    // The title is process-wide; resetting it keeps it out of the later cases.
    SetApplicationTitle(QString());
}

void ProgramStartTest::anErrorWhileBuildingIsShown() {
    ScopedMessageRecorder rec;
    ProgramLock menu(kMenu);
    QVERIFY(menu.acquire());
    // An exception from the build ends the run with 1 and one error message carrying its text.
    QCOMPARE(run([]() -> ProgramParts {
                 throw store::StoreError(QStringLiteral("Tabella Movimenti mancante."));
             }),
             1);
    QCOMPARE(rec.recorder.records.size(), 1);
    QCOMPARE(rec.recorder.records[0].kind, MsgKind::Error);
    QCOMPARE(rec.recorder.records[0].text, QStringLiteral("Tabella Movimenti mancante."));
    SetApplicationTitle(QString());
}

void ProgramStartTest::lighterStartRules_data() {
    QTest::addColumn<bool>("refuse");
    QTest::addColumn<bool>("titleAndHelp");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("runs beside another instance, without the menu") << false << true << 5;
    QTest::newRow("no title of its own") << false << false << 5;
    // When refused returns true, the run ends with 0 before the timer can report the window shown.
    QTest::newRow("refused after the build") << true << true << 0;
}

// Neither the menu nor the lock is asked for: the program runs although another instance
// holds the title, and a refusal after the build ends it quietly without showing the window.
void ProgramStartTest::lighterStartRules() {
    QFETCH(bool, refuse);
    QFETCH(bool, titleAndHelp);
    QFETCH(int, exitCode);
    ScopedMessageRecorder rec;
    ProgramLock otherLock(kTitle);
    QVERIFY(otherLock.acquire());
    // needsMenu false lets it start with no menu lock held; exclusive false lets it start although
    // otherLock holds the title.
    StartRules rules;
    rules.needsMenu = false;
    rules.exclusive = false;
    rules.titleAndHelp = titleAndHelp;
    QWidget* refusedWindow = nullptr;
    // Called with the built window; returning true refuses it.
    rules.refused = [&](QWidget* w) {
        refusedWindow = w;
        return refuse;
    };
    bool shown = false;
    const int rc = run(
        [&] {
            ProgramParts p;
            p.window = std::make_unique<QWidget>();
            QWidget* w = p.window.get();
            // The window is the timer's context, so Qt drops the timer if the window is destroyed
            // first; in the refused row shown stays false.
            QTimer::singleShot(0, w, [&, w] {
                shown = w->isVisible();
                QCoreApplication::exit(5);
            });
            return p;
        },
        rules);
    QCOMPARE(rc, exitCode);
    QVERIFY(refusedWindow);
    QCOMPARE(shown, !refuse);
    // The title is set only when titleAndHelp is on.
    QCOMPARE(ApplicationTitle(), titleAndHelp ? kTitle : QString());
    QVERIFY(rec.recorder.records.isEmpty());
    SetApplicationTitle(QString());
}

int main(int argc, char** argv) {
    ProgramStartTest t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_programstart.moc"
