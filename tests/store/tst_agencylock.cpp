// The agency lock: operations exclude each other, the closing of a desk excludes postings on
// it, a restore excludes every open session, and a dead holder lets go.
#include "Fixture.h"
#include "StoreMessage.h"

#include "store/AgencyLock.h"
#include "store/Connection.h"
#include "store/StoreError.h"

#include <QCoreApplication>
#include <QProcess>
#include <QtTest>

#include <cstdio>
#include <cstring>
#include <functional>

using namespace store;

class AgencyLockTest : public QObject {
    Q_OBJECT
private slots:
    // Lock waits are cut to 200 so that each refused lock below comes back quickly; cleanup puts
    // 10000 back after every test.
    void init() { Connection::setLockTimeout(200); }
    // Closing every connection after each test keeps a session left open by one test from blocking
    // the Archive lock that a later test takes.
    void cleanup() {
        Connection::closeAll();
        Connection::setLockTimeout(10000);
    }

    // Each row names two scopes, and the second lock must be refused while the first is held.
    // Scopes travel as int, so they are cast back with AgencyLock::Scope(...). The rows cover two
    // merges, a desk closing against a merge both ways round, and two restores.
    void operationsExcludeEachOther_data() {
        QTest::addColumn<int>("first");  // AgencyLock::Scope
        QTest::addColumn<int>("second"); // AgencyLock::Scope
        QTest::newRow("fusione / fusione")
            << int(AgencyLock::Scope::Operation) << int(AgencyLock::Scope::Operation);
        QTest::newRow("chiusura / fusione")
            << int(AgencyLock::Scope::Desk) << int(AgencyLock::Scope::Operation);
        QTest::newRow("fusione / chiusura")
            << int(AgencyLock::Scope::Operation) << int(AgencyLock::Scope::Desk);
        QTest::newRow("ripristino / ripristino")
            << int(AgencyLock::Scope::Archive) << int(AgencyLock::Scope::Archive);
    }
    void operationsExcludeEachOther() {
        QFETCH(int, first);
        QFETCH(int, second);
        Fixture fx;
        // Every session is closed first, so in the restore row the second lock is refused because
        // of the first lock and not because a session is still open.
        Connection::closeAll();
        {
            // Both locks name desk 2 as their third argument.
            AgencyLock held(QStringLiteral("prima operazione"), AgencyLock::Scope(first), 2);
            QVERIFY(AgencyLock::holder(fx.ledora()).contains(QLatin1String("prima operazione")));
            const QString why = messageOf(
                [&] { AgencyLock(QStringLiteral("seconda"), AgencyLock::Scope(second), 2); });
            // The refusal names the holder's label and, since the holder is this same process,
            // this process's pid.
            QVERIFY2(why.contains(QStringLiteral("«prima operazione» sulla postazione")),
                     qPrintable(why));
            QVERIFY2(why.contains(QString::number(QCoreApplication::applicationPid())),
                     qPrintable(why));
        }
        // Leaving the block drops the lock. No holder is left, and a lock given only a label goes
        // through.
        QVERIFY(AgencyLock::holder(fx.ledora()).isEmpty());
        QVERIFY(messageOf([] { AgencyLock(QStringLiteral("seconda")); }).isEmpty());
    }

    // The closing of desk 2 stops postings on desk 2 only, and waits for one under way.
    void closingExcludesPostingsOnItsDesk() {
        Fixture fx;
        {
            AgencyLock closing(QStringLiteral("chiusura della cassa 2"), AgencyLock::Scope::Desk,
                               2);
            const QString why = messageOf([] { DeskPostingLock posting(2); });
            QVERIFY2(why.contains(QStringLiteral("La cassa 2 è in chiusura")), qPrintable(why));
            QVERIFY2(why.contains(QLatin1String("chiusura della cassa 2")), qPrintable(why));
            // A closing of desk 2 leaves postings on desk 1 free.
            QVERIFY(messageOf([] { DeskPostingLock posting(1); }).isEmpty());
        }
        {
            AgencyLock merge(QStringLiteral("fusione"));
            QVERIFY(messageOf([] { DeskPostingLock posting(1); }).isEmpty());
        }
        // This posting on desk 2 is held to the end of the test. The closing of desk 2 that
        // follows is refused with the posting named, and the refused attempt leaves no holder
        // behind.
        DeskPostingLock posting(2);
        const QString why = messageOf([] {
            AgencyLock(QStringLiteral("chiusura della cassa 2"), AgencyLock::Scope::Desk, 2);
        });
        QVERIFY2(why.contains(QLatin1String("registrazione sulla cassa 2")), qPrintable(why));
        QVERIFY(AgencyLock::holder(fx.ledora()).isEmpty());
    }

    // A restore needs the archive closed everywhere, and keeps new sessions out while it runs.
    void restoreExcludesSessions() {
        Fixture fx;
        // An open connection on the Ledora alias counts as an open session, so the restore is
        // refused and no holder is recorded.
        Connection::forAlias(QStringLiteral("Ledora"));
        const QString why =
            messageOf([] { AgencyLock(QStringLiteral("ripristino"), AgencyLock::Scope::Archive); });
        QVERIFY2(why.contains(QStringLiteral("è aperto da un programma")), qPrintable(why));
        QVERIFY(AgencyLock::holder(fx.ledora()).isEmpty());

        Connection::closeAll();
        AgencyLock restore(QStringLiteral("ripristino"), AgencyLock::Scope::Archive);
        const QString opening = messageOf([] { Connection::forAlias(QStringLiteral("Ledora")); });
        QVERIFY2(opening.contains(QStringLiteral("«ripristino»")), qPrintable(opening));
        // other folders open as ever
        QVERIFY(messageOf([] { Connection::forAlias(QStringLiteral("LedoraLocale")); }).isEmpty());
    }

    // A holder killed outright lets the lock go with its process.
    void deadHolderLetsGo() {
        Fixture fx;
        Connection::closeAll();
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The child is this same executable started in its --hold mode (see main) on the Ledora
        // folder. It prints "held" once it owns a restore lock.
        child.start(QCoreApplication::applicationFilePath(), {"--hold", fx.ledora()});
        QVERIFY(child.waitForReadyRead(10000));
        QCOMPARE(child.readLine().trimmed(), QByteArray("held"));
        // While the child holds the lock, a merge here is refused, and the refusal names the
        // child's label.
        QVERIFY(messageOf([] {
                    AgencyLock(QStringLiteral("fusione"));
                }).contains(QStringLiteral("«ripristino»")));
        // The child is killed outright, with no clean shutdown. Once it has finished, a restore
        // gets the lock, so the lock went with the process.
        child.kill();
        QVERIFY(child.waitForFinished(10000));
        QVERIFY(messageOf([] {
                    AgencyLock(QStringLiteral("ripristino"), AgencyLock::Scope::Archive);
                }).isEmpty());
    }
};

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // In --hold mode the lock is taken straight on a folder through forDirectory. The process then
    // says "held" and sleeps forever, so only being killed releases the lock.
    if (argc >= 3 && std::strcmp(argv[1], "--hold") == 0) {
        AgencyLock lock =
            AgencyLock::forDirectory(QString::fromLocal8Bit(argv[2]), QStringLiteral("ripristino"),
                                     AgencyLock::Scope::Archive);
        std::puts("held");
        std::fflush(stdout);
        for (;;)
            QThread::sleep(1);
    }
    AgencyLockTest t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_agencylock.moc"
