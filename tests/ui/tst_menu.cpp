/*
 * Checks that a MenuWindow takes the program lock on the menu title for as long as it exists, so
 * MenuIsLoaded answers true without raising a message and a second window gets no lock. The lock
 * is gone once the windows are destroyed. It also checks that buttons are enabled for programs
 * present in the bin folder and disabled for the others tested. Clicks go through the window's
 * replaceable launcher, which here records the path and arguments instead of starting anything.
 */
#include "MenuWindow.h"
#include "foundation/MessageService.h"
#include "foundation/NemboLib.h"
#include "foundation/StartupGuard.h"

#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

class MenuTest : public QObject {
    Q_OBJECT
private slots:
    void holdsTheMenuTitleWhileOpen();
    void buttonsStartTheProgramsOfTheBinFolder();
};

void MenuTest::holdsTheMenuTitleWhileOpen() {
    ScopedMessageRecorder rec;
    QVERIFY(!MenuIsLoaded());
    {
        QTemporaryDir bin;
        MenuWindow menu(bin.path());
        QCOMPARE(menu.windowTitle(), QString("Velmora - Menu Generale"));
        QVERIFY(menu.ownsLock());
        QVERIFY(ProgramLock::isHeld("Velmora - Menu Generale"));
        // Clearing first makes the empty check two lines down cover only what MenuIsLoaded itself
        // reports.
        rec.recorder.clear();
        QVERIFY(MenuIsLoaded());
        QVERIFY(rec.recorder.records.isEmpty());
        // a second menu does not get the title
        MenuWindow second(bin.path());
        QVERIFY(!second.ownsLock());
    }
    // Leaving the block destroys both windows; only the first held the lock, and by now it is
    // released.
    QVERIFY(!ProgramLock::isHeld("Velmora - Menu Generale"));
}

void MenuTest::buttonsStartTheProgramsOfTheBinFolder() {
    QTemporaryDir bin;
    // Only these two programs exist, so the closing and merge buttons stay disabled; both
    // column-print buttons use the same file "stampacolonne".
    for (const char* name : {"giroconto", "stampacolonne"}) {
        QFile f(bin.filePath(QString::fromLatin1(name)));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\n");
        f.close();
        f.setPermissions(f.permissions() | QFile::ExeOwner);
    }
    MenuWindow menu(bin.path());
    QList<QPair<QString, QStringList>> started;
    // Replacing the launcher keeps the test from running the scripts; returning true reports a
    // successful start.
    menu.launcher = [&started](const QString& p, const QStringList& a) {
        started.append({p, a});
        return true;
    };
    auto button = [&menu](const char* name) {
        return menu.findChild<QPushButton*>(QString::fromLatin1(name));
    };
    QVERIFY(button("btGiroconto")->isEnabled());
    QVERIFY(button("btStampaColonne")->isEnabled());
    QVERIFY(button("btStampaColonneStorico")->isEnabled());
    QVERIFY(!button("btChiusura")->isEnabled());
    QVERIFY(!button("btFusione")->isEnabled());
    button("btGiroconto")->click();
    button("btStampaColonneStorico")->click();
    button("btChiusura")->click(); // disabled: nothing starts
    QCOMPARE(started.size(), 2);
    QCOMPARE(started[0].first, bin.filePath("giroconto"));
    QCOMPARE(started[0].second, QStringList());
    QCOMPARE(started[1].first, bin.filePath("stampacolonne"));
    // The historic column print starts the same program with the single argument "S", while the
    // plain one passes none.
    QCOMPARE(started[1].second, QStringList({"S"}));
}

QTEST_MAIN(MenuTest)
#include "tst_menu.moc"
