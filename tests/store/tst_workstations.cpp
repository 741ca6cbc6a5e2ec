// Two workstations on one shared folder, each with its own configuration folder. A writer on
// workstation A is killed in the middle of its commits over five table files; workstation B,
// which cannot see A's configuration folder, is the first to open the tables afterwards; also
// with the shared folder named through a symbolic link, which SQLite resolves in the names it
// writes into its journals.
#include "Fixture.h"

#include "NemboLib.h"

#include "store/AliasRegistry.h"
#include "store/Connection.h"
#include "store/Query.h"
#include "store/StoreError.h"
#include "store/Table.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QtTest>

#include <csignal>
#include <cstdio>
#include <cstring>

using namespace store;

namespace {

const QString L = QStringLiteral("Ledora");
const QDate kDay(2001, 12, 11);

// Workstation A: registrations one after the other, each with its lines and the desk's
// counter in one transaction, until it is killed.
int postForever() {
    Table header(L, QStringLiteral("IntestazioneAgenzia"));
    for (bool first = true;; first = false) {
        Transaction tx(L, {QStringLiteral("Movimenti"), QStringLiteral("Colonne"),
                           QStringLiteral("Finanziario"), QStringLiteral("Assegni"),
                           QStringLiteral("IntestazioneAgenzia")});
        const int numero = NextRegistrationNumber(header, 1);
        const QVariantMap key{
            {"Cassa", 1}, {"NumeroRegistrazione", numero}, {"DataRegistrazione", kDay}};
        auto add = [&](const QString& table, const QVariantMap& more) {
            Table t(L, table);
            t.open();
            t.append();
            for (auto it = key.begin(); it != key.end(); ++it)
                t.fieldByName(it.key()).setValue(it.value());
            for (auto it = more.begin(); it != more.end(); ++it)
                t.fieldByName(it.key()).setValue(it.value());
            t.post();
            t.close();
        };
        add(QStringLiteral("Movimenti"),
            {{"CausaleMastrino", "GIRO"}, {"TotaleOperazione", 100.0}});
        add(QStringLiteral("Colonne"), {{"Colonna", "AGEN"}, {"ColonnaEntrata", 100.0}});
        add(QStringLiteral("Colonne"), {{"Colonna", "CASS"}, {"ColonnaUscita", 100.0}});
        add(QStringLiteral("Finanziario"),
            {{"ABICAB", "000000001"}, {"NumeroCC", "0"}, {"ContanteEuro", 100.0}});
        add(QStringLiteral("Assegni"),
            {{"Riga", 1}, {"NumeroAssegno", "0012345678"}, {"ImportoEuro", 0.0}});
        AdvanceRegistrationCounter(header, 1);
        tx.commit();
        if (first) {
            std::fputs("ready\n", stdout);
            std::fflush(stdout);
        }
    }
}

int countOf(const QString& sql) {
    Query q(L, sql);
    q.open();
    const int n = q.fields(0).asInteger();
    q.close();
    return n;
}

QStringList superJournals(const QString& dir) {
    return QDir(dir).entryList({QStringLiteral("*-mj*")}, QDir::Files | QDir::Hidden);
}

} // namespace

class WorkstationsTest : public QObject {
    Q_OBJECT
private slots:
    void crashOnAIsRecoveredByB_data();
    void crashOnAIsRecoveredByB();
    void deadSessionWithoutJournalsIsRemoved();
};

void WorkstationsTest::crashOnAIsRecoveredByB_data() {
    QTest::addColumn<bool>("throughLink");
    QTest::newRow("the shared folder by its own path") << false;
    QTest::newRow("the shared folder through a link") << true;
}

void WorkstationsTest::crashOnAIsRecoveredByB() {
    QFETCH(bool, throughLink);
    Fixture fx;
    // workstation A: the same aliases in a configuration folder of its own
    QTemporaryDir other;
    if (throughLink) {
        const QString link = other.filePath(QStringLiteral("collegamento"));
        QVERIFY(QFile::link(fx.ledora(), link));
        AliasRegistry::add(L, QStringLiteral("PARADOX"), {QStringLiteral("PATH=") + link});
    }
    const QString configA = other.filePath(QStringLiteral("configA"));
    const QString awayA = other.filePath(QStringLiteral("configA-away"));
    QVERIFY(QDir().mkpath(configA));
    QVERIFY(QFile::copy(AliasRegistry::registryPath(),
                        QDir(configA).absoluteFilePath(QStringLiteral("aliases.ini"))));

    const int rounds = qEnvironmentVariableIsSet("VELMORA_CRASH_ROUNDS")
                           ? qEnvironmentVariableIntValue("VELMORA_CRASH_ROUNDS")
                           : 40;
    int committed = 0, leftSuperJournal = 0, leftJournal = 0;
    for (int round = 0; round < rounds; ++round) {
        QProcess a;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VELMORA_CONFIG_DIR"), configA);
        a.setProcessEnvironment(env);
        a.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        a.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--workstation-a")});
        QVERIFY2(a.waitForStarted(), qPrintable(a.errorString()));
        QVERIFY2(a.waitForReadyRead(60000), "workstation A never committed");
        QThread::msleep(QRandomGenerator::global()->bounded(1, 60));
        ::kill(pid_t(a.processId()), SIGKILL);
        QVERIFY(a.waitForFinished(30000));
        QCOMPARE(a.exitStatus(), QProcess::CrashExit);

        // A's own folder is out of reach from now on
        QVERIFY(QDir().rename(configA, awayA));
        leftSuperJournal += superJournals(fx.ledora()).isEmpty() ? 0 : 1;
        leftJournal +=
            QDir(fx.ledora()).entryList({QStringLiteral("*-journal")}, QDir::Files).isEmpty() ? 0
                                                                                              : 1;

        // workstation B (this process, its own configuration folder) opens the tables first
        Connection::closeAll();
        const int mov = countOf(QStringLiteral("Select count(*) From Movimenti"));
        QVERIFY2(mov >= committed, "committed registrations were lost");
        QCOMPARE(countOf(QStringLiteral("Select count(*) From Colonne")), 2 * mov);
        QCOMPARE(countOf(QStringLiteral("Select count(*) From Finanziario")), mov);
        QCOMPARE(countOf(QStringLiteral("Select count(*) From Assegni")), mov);
        QCOMPARE(
            countOf(QStringLiteral("Select count(*) From Movimenti m, Finanziario f, Assegni a "
                                   "Where m.NumeroRegistrazione = f.NumeroRegistrazione "
                                   "And m.NumeroRegistrazione = a.NumeroRegistrazione")),
            mov);
        // the counter and the numbers agree
        QCOMPARE(countOf(QStringLiteral("Select max(NumeroRegistrazione) From Movimenti")), mov);
        QCOMPARE(countOf(QStringLiteral("Select NumRegCassa1 From IntestazioneAgenzia")), mov);
        // nothing of the dead process is left once the tables were opened again
        QVERIFY2(superJournals(fx.ledora()).isEmpty(),
                 qPrintable(QDir(fx.ledora()).entryList(QDir::Files | QDir::Hidden).join(' ')));
        // a journal left is empty or its header was never completed: nothing to roll back
        for (const QString& j :
             QDir(fx.ledora()).entryList({QStringLiteral("*-journal")}, QDir::Files)) {
            QFile jf(QDir(fx.ledora()).absoluteFilePath(j));
            QVERIFY(jf.open(QIODevice::ReadOnly));
            const QByteArray head = jf.read(8);
            QVERIFY2(head.isEmpty() || head == QByteArray(8, '\0'), qPrintable(j));
        }
        const QString own = QFileInfo(Connection::forAlias(L).sessionFile()).completeBaseName();
        for (const QString& f :
             QDir(fx.ledora())
                 .entryList({QStringLiteral(".velmora-*")}, QDir::Files | QDir::Hidden))
            QVERIFY2(f.startsWith(own + '.'),
                     qPrintable(QStringLiteral("left by a dead process: ") + f));
        committed = mov;
        QVERIFY(QDir().rename(awayA, configA));
    }
    QVERIFY(committed >= rounds);
    qInfo("%d registrations committed; of %d kills %d left a super-journal and %d a journal",
          committed, rounds, leftSuperJournal, leftJournal);
}

// A super-journal that no journal names any more (its process died between writing it and
// naming it in the journals) goes with the dead session; a live session's files stay.
void WorkstationsTest::deadSessionWithoutJournalsIsRemoved() {
    Fixture fx;
    QDir d(fx.ledora());
    const QString dead = QStringLiteral(".velmora-elsewhere-999999-1");
    for (const QString& f : {dead + ".lock", dead + ".session", dead + ".session-mj1A2B3C94F"}) {
        QFile file(d.absoluteFilePath(f));
        QVERIFY(file.open(QIODevice::WriteOnly));
        if (f.contains(QLatin1String("-mj")))
            file.write(d.absoluteFilePath(QStringLiteral("Movimenti.db-journal")).toUtf8() + '\0');
    }
    Connection::closeAll();
    const Connection& live = Connection::forDirectory(fx.ledora());
    QCOMPARE(QFileInfo(live.sessionFile()).absolutePath(), fx.ledora());
    QCOMPARE(d.entryList({dead + '*'}, QDir::Files | QDir::Hidden), QStringList());

    // another process's live session is left alone
    QProcess a;
    a.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    a.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--workstation-a")});
    QVERIFY(a.waitForReadyRead(60000));
    const QString own = QFileInfo(live.sessionFile()).completeBaseName().section('-', 0, -2);
    QStringList others;
    for (const QString& f :
         d.entryList({QStringLiteral(".velmora-*.lock")}, QDir::Files | QDir::Hidden))
        if (!f.startsWith(own + '-'))
            others << f;
    QCOMPARE(others.size(), 1);
    Connection::closeAll();
    Connection::forDirectory(fx.ledora());
    QVERIFY(QFileInfo::exists(d.absoluteFilePath(others.first())));
    ::kill(pid_t(a.processId()), SIGKILL);
    QVERIFY(a.waitForFinished(30000));
}

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "--workstation-a") == 0) {
        QCoreApplication app(argc, argv);
        try {
            return postForever();
        } catch (const StoreError& e) {
            std::fprintf(stderr, "%s\n", e.message().toUtf8().constData());
            return 1;
        }
    }
    QCoreApplication app(argc, argv);
    WorkstationsTest t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_workstations.moc"
