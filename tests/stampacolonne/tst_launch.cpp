// The menu's two column-report buttons start the real program, the second with "S" (history
// mode); the program holds its title while it runs.
#include "ColonneFixture.h"

#include "MenuWindow.h"

#include "foundation/StartupGuard.h"

#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QtTest>

class TestLaunch : public QObject {
    Q_OBJECT
private slots:
    void buttonsStartTheProgram_data();
    void buttonsStartTheProgram();
};

// Each row pairs a button's objectName with the arguments expected after the program name. Only
// the history button adds "S".
void TestLaunch::buttonsStartTheProgram_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("current archives") << "btStampaColonne" << QStringList();
    QTest::newRow("history") << "btStampaColonneStorico" << QStringList{"S"};
}

void TestLaunch::buttonsStartTheProgram() {
    QFETCH(QString, button);
    QFETCH(QStringList, arguments);
    Fixture fx;
    colonne_fixture::load(fx);
    // VELMORA_TEST_BIN names the folder of the built programs. stampacolonne has to be an
    // executable there.
    const QString bin = qEnvironmentVariable("VELMORA_TEST_BIN");
    QVERIFY(QFileInfo(bin + QStringLiteral("/stampacolonne")).isExecutable());
    MenuWindow menu(bin);
    QProcess program;
    QStringList started;
    // The launcher is replaced so the test records the program's file name and arguments. It
    // starts the program in its own QProcess, to watch and terminate it, and reports whether it
    // started.
    menu.launcher = [&](const QString& path, const QStringList& args) {
        started = QStringList{QFileInfo(path).fileName()} + args;
        program.start(path, args);
        return program.waitForStarted();
    };
    auto* b = menu.findChild<QPushButton*>(button);
    QVERIFY(b);
    QVERIFY(b->isEnabled());
    // The "Stampa colonne" lock must be free before the click and held within 20 s. Once the
    // program is terminated it must be free again.
    QVERIFY(!ProgramLock::isHeld(QStringLiteral("Stampa colonne")));
    b->click();
    QCOMPARE(started, QStringList{QStringLiteral("stampacolonne")} + arguments);
    QTRY_VERIFY_WITH_TIMEOUT(ProgramLock::isHeld(QStringLiteral("Stampa colonne")), 20000);
    QCOMPARE(program.state(), QProcess::Running); // up, with its window
    program.terminate();
    QVERIFY(program.waitForFinished(10000));
    QTRY_VERIFY(!ProgramLock::isHeld(QStringLiteral("Stampa colonne")));
}

QTEST_MAIN(TestLaunch)
#include "tst_launch.moc"
