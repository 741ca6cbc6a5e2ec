// The suite's menu offers the merge once the program is built, and its button starts it.
#include "MenuWindow.h"

#include <QDir>
#include <QPushButton>
#include <QtTest>

class TstMenuFusione : public QObject {
    Q_OBJECT
private slots:
    void mergeButtonStartsFusione();
};

void TstMenuFusione::mergeButtonStartsFusione() {
    const QString bin = qEnvironmentVariable("VELMORA_TEST_BIN");
    // Requires the built fusione program, executable, in the directory the environment names.
    QVERIFY(QFileInfo(QDir(bin).absoluteFilePath("fusione")).isExecutable());
    MenuWindow menu(bin);
    QStringList started;
    // Replaces the real launch: records each call as 'program|arguments' and returns true as a
    // started program.
    menu.launcher = [&started](const QString& program, const QStringList& args) {
        started << program + '|' + args.join(' ');
        return true;
    };
    auto* button = menu.findChild<QPushButton*>("btFusione");
    QVERIFY(button);
    QVERIFY(button->isEnabled());
    menu.show();
    button->setFocus();
    // Space on the focused button presses it; the expected entry is the absolute path followed by
    // '|' and nothing, meaning no arguments were passed.
    QTest::keyClick(button, Qt::Key_Space);
    QCOMPARE(started, QStringList({QDir(bin).absoluteFilePath("fusione") + '|'}));
}

QTEST_MAIN(TstMenuFusione)
#include "tst_menu.moc"
