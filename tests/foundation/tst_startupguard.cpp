// The start-up guard: the menu must be running, and neither another instance nor a sibling
// program may be. "Running" is a lock held on the title's file.
#include "MessageService.h"
#include "NemboLib.h"
#include "StartupGuard.h"

#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

namespace {
const QString kMenu = QStringLiteral("Velmora - Menu Generale");
const QString kGiro = QStringLiteral("Giro/Conto Finanziario");
} // namespace

class StartupGuardTest : public QObject {
    Q_OBJECT
private slots:
    void menuMustBeLoaded();
    void ownInstanceRunning();
    void siblingsRunning_data();
    void siblingsRunning();
    void lockOfAnotherProcessAndItsEnd();
};

void StartupGuardTest::menuMustBeLoaded() {
    ScopedMessageRecorder rec;
    QVERIFY(!MenuIsLoaded());
    QCOMPARE(rec.recorder.records.size(), 1);
    QCOMPARE(rec.recorder.records[0].kind, MsgKind::StartError);
    QCOMPARE(rec.recorder.records[0].caption, QStringLiteral("Errore apertura programma"));
    QCOMPARE(rec.recorder.records[0].text,
             QString::fromUtf8("Il menu VelMORA non è stato caricato!"));

    rec.recorder.clear();
    ProgramLock menu(kMenu);
    QVERIFY(menu.acquire());
    QVERIFY(MenuIsLoaded());
    QVERIFY(rec.recorder.records.isEmpty());

    menu.release();
    QVERIFY(!MenuIsLoaded());
}

void StartupGuardTest::ownInstanceRunning() {
    ScopedMessageRecorder rec;
    ProgramLock other(kGiro);
    QVERIFY(other.acquire());
    ProgramLock sibling(QStringLiteral("Evidenzia")); // not reached: the answer comes at once
    QVERIFY(sibling.acquire());
    QVERIFY(OtherProgramRunning(kGiro));
    QCOMPARE(rec.recorder.texts(),
             QStringList{QString::fromUtf8("Programma già esistente in memoria")});
    // a second lock on the same title is refused while the first is held
    ProgramLock second(kGiro);
    QVERIFY(!second.acquire());
}

void StartupGuardTest::siblingsRunning_data() {
    QTest::addColumn<QStringList>("running"); // acquired in this order
    QTest::addColumn<QStringList>("reported");
    QTest::newRow("none") << QStringList{} << QStringList{};
    QTest::newRow("one") << QStringList{"Saldo anticipi"} << QStringList{"Saldo anticipi"};
    QTest::newRow("two, reported in the listed order")
        << QStringList{"Evidenzia", "Incasso con Rendiconto"}
        << QStringList{"Incasso con Rendiconto", "Evidenzia"};
    QTest::newRow("the title with a slash")
        << QStringList{"Incasso con C/C Postale", "Operazioni su Colonne"}
        << QStringList{"Operazioni su Colonne", "Incasso con C/C Postale"};
    QTest::newRow("the menu is no sibling")
        << QStringList{"Velmora - Menu Generale"} << QStringList{};
}

void StartupGuardTest::siblingsRunning() {
    QFETCH(QStringList, running);
    QFETCH(QStringList, reported);
    std::vector<std::unique_ptr<ProgramLock>> locks;
    for (const QString& t : running) {
        locks.push_back(std::make_unique<ProgramLock>(t));
        QVERIFY(locks.back()->acquire());
    }
    ScopedMessageRecorder rec;
    QCOMPARE(OtherProgramRunning(kGiro), !reported.isEmpty());
    QStringList expected;
    for (const QString& t : reported)
        expected << QString::fromUtf8("Non posso aprire Giro/Conto Finanziario. Il programma '") +
                        t + QString::fromUtf8("' è presente in memoria");
    QCOMPARE(rec.recorder.texts(), expected);
    for (const MessageRecord& r : rec.recorder.records)
        QCOMPARE(r.kind, MsgKind::StartError);
}

void StartupGuardTest::lockOfAnotherProcessAndItsEnd() {
    const QString flock = QStandardPaths::findExecutable(QStringLiteral("flock"));
    if (flock.isEmpty())
        QSKIP("the flock command is not installed");
    // another process holds the menu's lock, as the menu program does while it runs
    QProcess holder;
    // --no-fork: the process we kill is the one holding the lock
    holder.start(flock,
                 {QStringLiteral("--no-fork"), ProgramLock::lockPath(kMenu), QStringLiteral("sh"),
                  QStringLiteral("-c"), QStringLiteral("echo held; exec sleep 60")});
    QVERIFY(holder.waitForReadyRead(10000));
    ScopedMessageRecorder rec;
    QVERIFY(MenuIsLoaded());
    // a crash releases it
    holder.kill();
    QVERIFY(holder.waitForFinished(10000));
    QVERIFY(!MenuIsLoaded());
    QCOMPARE(rec.recorder.records.size(), 1);
}

QTEST_MAIN(StartupGuardTest)
#include "tst_startupguard.moc"
