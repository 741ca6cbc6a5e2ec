// cassa-admin restore: a day archive taken while another workstation posted comes back whole;
// archives that are damaged, incomplete or hold names leading out of the folder are refused
// and leave Ledora as it was; a running program of the suite blocks the restore, and so does
// another workstation that has Ledora open. A restore killed at any moment leaves Ledora, as
// the next opening sees it, wholly old or wholly new, and the next run leaves nothing behind;
// two workstations restoring at once never mix their archives.
// VELMORA_RESTORE_KILLS sets the kill trials (30 by default), VELMORA_RESTORE_RACES the
// trials of two restores at once (20 by default).
#include "AdminRun.h"
#include "ClosingArchives.h"
#include "Fixture.h"
#include "Trials.h"

#include "foundation/Clock.h"
#include "foundation/StartupGuard.h"
#include "store/AliasRegistry.h"
#include "store/Connection.h"
#include "store/Query.h"
#include "store/RestoreJournal.h"
#include "store/Snapshot.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>
#include <zip.h>

#include <csignal>
#include <cstdio>
#include <memory>
#include <unistd.h>

using namespace trials;

namespace {

const QString kLedora = QStringLiteral("Ledora");
const QDate kDay(2001, 12, 11);

QStringList asideFolders(const Fixture& fx) {
    return QDir(QFileInfo(fx.ledora()).absolutePath())
        .entryList({QStringLiteral("Ledora-prima-del-ripristino-*")}, QDir::Dirs);
}

// An archive of the tables of `dir` after `spoil` changed a copy of them.
QString archiveOf(const QString& dir, const QString& into,
                  const std::function<void(const QString&)>& spoil) {
    const QString copy = into + QStringLiteral("/copia");
    QDir().mkpath(copy);
    for (const QString& f :
         QDir(dir).entryList({QStringLiteral("*.db"), QStringLiteral("*.DB")}, QDir::Files))
        QFile::copy(dir + '/' + f, copy + '/' + f);
    spoil(copy);
    store::Connection::closeAll();
    const QString zip = into + QStringLiteral("/archivio.zip");
    QString errore;
    const QStringList files = QDir(copy).entryList(QDir::Files);
    if (!ClosingArchives::ScriviZip(zip, copy, files, {}, &errore))
        qFatal("%s", qPrintable(errore));
    return zip;
}

// The table files of a folder by name, each with the SHA-256 of its bytes.
using Tables = QMap<QString, QByteArray>;
Tables tablesIn(const QString& dir) {
    Tables t;
    for (const QString& f : QDir(dir).entryList({QStringLiteral("*.db")}, QDir::Files)) {
        QFile file(QDir(dir).absoluteFilePath(f));
        if (file.open(QIODevice::ReadOnly))
            t.insert(f, QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256));
    }
    return t;
}

// A workstation of its own under `root`: its configuration folder (returned), Ledora shared,
// work tables of its own.
QString workstation(const QString& root, const QString& name, const QString& ledora) {
    const QString config = root + '/' + name + QStringLiteral("/config");
    const QString local = root + '/' + name + QStringLiteral("/local");
    QDir().mkpath(config);
    QDir().mkpath(local);
    const QByteArray own = qgetenv("VELMORA_CONFIG_DIR");
    qputenv("VELMORA_CONFIG_DIR", QFile::encodeName(config));
    joinAsWorkstation(ledora, local);
    store::Connection::closeAll();
    qputenv("VELMORA_CONFIG_DIR", own);
    return config;
}

QProcess* startRestore(const QString& archive, const QString& config = {}) {
    auto* p = new QProcess;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!config.isEmpty())
        env.insert(QStringLiteral("VELMORA_CONFIG_DIR"), config);
    p->setProcessEnvironment(env);
    p->start(programPath(QStringLiteral("cassa-admin")), {QStringLiteral("restore"), archive});
    return p;
}

// Beside Ledora after a run: no work folder, and every set-aside folder a whole copy of one
// of `states` (the copies are then removed, to keep the next look short). Gives the faults.
QStringList leftovers(const QString& ledora, const QList<Tables>& states) {
    QStringList faults;
    const QDir parent(QFileInfo(ledora).absolutePath());
    for (const QString& d : parent.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
        const QString path = parent.absoluteFilePath(d);
        if (d.startsWith(QLatin1String("Ripristino-")))
            faults << QStringLiteral("cartella di lavoro rimasta: %1").arg(d);
        if (!d.startsWith(QLatin1String("Ledora-prima-del-ripristino-")))
            continue;
        if (!states.contains(tablesIn(path)))
            faults << QStringLiteral("cartella %1 con %2 tabelle, non una copia intera")
                          .arg(d)
                          .arg(tablesIn(path).size());
        QDir(path).removeRecursively();
    }
    if (store::RestoreJournal::pending(ledora))
        faults << QStringLiteral("giornale del ripristino rimasto in Ledora");
    return faults;
}

int trialsFrom(const char* variable, int otherwise) {
    const int n = qEnvironmentVariableIntValue(variable);
    return n > 0 ? n : otherwise;
}

// Two archives of Ledora: its tables now, then with `more` further registrations.
struct TwoDays {
    QString archive[2];
    Tables tables[2];
};
TwoDays twoDays(const Fixture& fx, const QString& into, int more) {
    TwoDays t;
    for (int k = 0; k < 2; ++k) {
        if (k == 1) {
            seed(kLedora, 1, kDay, 100, more);
            Fixture::setHeader({{"NumRegCassa1", 100 + more - 1}});
        }
        store::Connection::closeAll();
        const QString dir = into + QStringLiteral("/giorno%1").arg(k);
        t.archive[k] = archiveOf(fx.ledora(), dir, [](const QString&) {});
        t.tables[k] = tablesIn(dir + QStringLiteral("/copia"));
    }
    return t;
}

} // namespace

class TstRestore : public QObject {
    Q_OBJECT
private slots:
    void backupTakenWhilePostingRestoresWhole();
    void refusedArchives_data();
    void refusedArchives();
    void refusedWhileAProgramRuns();
    void refusedWhileAnotherWorkstationHasLedoraOpen();
    void killedRestoreLeavesLedoraOldOrNew();
    void twoWorkstationsRestoreAtOnce();
};

void TstRestore::backupTakenWhilePostingRestoresWhole() {
    Fixture fx;
    fx.loadReferenceData();
    const QString dir = fx.root() + QStringLiteral("/Salvataggi");
    QDir().mkpath(dir);
    Fixture::setHeader({{"DirBackUp", dir}});
    QProcess poster;
    poster.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    poster.start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--post"), fx.ledora(),
                  fx.root() + QStringLiteral("/altra/config"),
                  fx.root() + QStringLiteral("/altra/local")});
    // the archive is taken once the other workstation has posted a few
    QTRY_VERIFY_WITH_TIMEOUT(rowCount(kLedora, QStringLiteral("Movimenti")) >= 5, 120000);
    store::Connection::closeAll();
    const ClosingArchives::EsitoSalvataggio e = ClosingArchives::SalvataggioArchivi(1, kDay);
    QVERIFY2(e.riuscito, qPrintable(e.errore));
    QTRY_VERIFY_WITH_TIMEOUT(rowCount(kLedora, QStringLiteral("Movimenti")) >= 15, 120000);
    poster.kill();
    poster.waitForFinished();
    store::Connection::closeAll();
    const qint64 postedInAll = rowCount(kLedora, QStringLiteral("Movimenti"));
    store::Connection::closeAll(); // nothing of the old files stays open across the restore

    QString out;
    QCOMPARE(cassaAdmin({QStringLiteral("restore"), e.archivio}, &out), 0);
    QVERIFY2(out.contains(QStringLiteral("Ripristino completato")), qPrintable(out));
    // the archive's day: every registration whole, the counter at the last one taken
    const Check c = checkRegistrations(kLedora);
    QVERIFY2(c.halfWritten == 0, qPrintable(c.faults.join('\n')));
    QVERIFY(c.registrations >= 5);
    QVERIFY(c.registrations < postedInAll);
    QCOMPARE(Fixture::header(QStringLiteral("NumRegCassa1")).toInt(), c.registrations);
    QCOMPARE(scalar(kLedora, QStringLiteral("Select Max(NumeroRegistrazione) From Movimenti")),
             qint64(c.registrations));
    QCOMPARE(cassaAdmin({QStringLiteral("check")}, &out), 0);
    // the replaced files are kept aside, the later registrations with them
    const QStringList aside = asideFolders(fx);
    QCOMPARE(aside.size(), 1);
    const QString keep = QFileInfo(fx.ledora()).absolutePath() + '/' + aside.first();
    QCOMPARE(scalarIn(keep, QStringLiteral("Select Count(*) From Movimenti")), postedInAll);
    store::Connection::closeAll();
    std::printf("RESTORE registrations in the archive %d (of %lld posted), whole; check clean\n",
                c.registrations, static_cast<long long>(postedInAll));
}

void TstRestore::refusedArchives_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("message");
    QTest::newRow("header without its row") << 0 << "l'intestazione dell'agenzia non ha una riga";
    QTest::newRow("damaged table") << 1 << "Movimenti";
    QTest::newRow("table missing") << 2 << "tabella mancante";
    QTest::newRow("name out of the folder") << 3 << "nome non ammesso";
    QTest::newRow("not an archive") << 4 << "non si apre";
}

void TstRestore::refusedArchives() {
    QFETCH(int, kind);
    QFETCH(QString, message);
    Fixture fx;
    fx.loadReferenceData();
    seed(kLedora, 1, kDay, 1, 3);
    Fixture::setHeader({{"NumRegCassa1", 3}});
    store::Connection::closeAll();
    QTemporaryDir work;
    QString zip;
    if (kind == 4) {
        zip = work.path() + QStringLiteral("/falso.zip");
        QFile f(zip);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("non sono un archivio");
    } else if (kind == 3) {
        zip = archiveOf(fx.ledora(), work.path(), [](const QString&) {});
        // rename an entry to lead one folder up
        int code = 0;
        zip_t* za = zip_open(QFile::encodeName(zip).constData(), 0, &code);
        QVERIFY(za);
        QVERIFY(zip_rename(za, 0, "../fuori.db") == 0);
        QVERIFY(zip_close(za) == 0);
    } else {
        zip = archiveOf(fx.ledora(), work.path(), [kind](const QString& dir) {
            if (kind == 0) {
                store::Query q;
                q.setDirectory(dir);
                q.setSQL(QStringLiteral("Delete From IntestazioneAgenzia"));
                q.execSQL();
            } else if (kind == 1) {
                QFile f(dir + QStringLiteral("/Movimenti.db"));
                QVERIFY(f.open(QIODevice::ReadWrite));
                f.seek(100);
                f.write(QByteArray(4096, 'x'));
            } else {
                QFile::remove(dir + QStringLiteral("/Colonne.db"));
            }
        });
    }
    QString out;
    QCOMPARE(cassaAdmin({QStringLiteral("restore"), zip}, &out), 1);
    QVERIFY2(out.contains(message), qPrintable(out));
    QVERIFY2(out.contains(QStringLiteral("Ledora non è stata modificata")), qPrintable(out));
    QVERIFY(asideFolders(fx).isEmpty());
    QCOMPARE(rowCount(kLedora, QStringLiteral("Movimenti")), qint64(3));
    QVERIFY(
        !QFileInfo::exists(QFileInfo(fx.ledora()).absolutePath() + QStringLiteral("/fuori.db")));
    QCOMPARE(cassaAdmin({QStringLiteral("check")}), 0);
}

void TstRestore::refusedWhileAProgramRuns() {
    Fixture fx;
    fx.loadReferenceData();
    const QString dir = fx.root() + QStringLiteral("/Salvataggi");
    QDir().mkpath(dir);
    Fixture::setHeader({{"DirBackUp", dir}});
    store::Connection::closeAll();
    const ClosingArchives::EsitoSalvataggio e = ClosingArchives::SalvataggioArchivi(1, kDay);
    QVERIFY(e.riuscito);
    QString out;
    {
        ProgramLock giro(QStringLiteral("Giro/Conto Finanziario"));
        QVERIFY(giro.acquire());
        QCOMPARE(cassaAdmin({QStringLiteral("restore"), e.archivio}, &out), 1);
        QCOMPARE(out,
                 QStringLiteral("Il programma \"Giro/Conto Finanziario\" è in esecuzione su questa "
                                "postazione: chiuderlo prima del ripristino.\n"));
    }
    QVERIFY(asideFolders(fx).isEmpty());
    QCOMPARE(cassaAdmin({QStringLiteral("restore")}, &out), 2);
    // this process had Ledora open for the backup: a session, which a restore waits out too
    QCOMPARE(cassaAdmin({QStringLiteral("restore"), e.archivio}, &out), 1);
    QVERIFY2(out.contains(QStringLiteral("è aperto da un programma della suite")), qPrintable(out));
    store::Connection::closeAll();
    QCOMPARE(cassaAdmin({QStringLiteral("restore"), e.archivio}, &out), 0);
    QCOMPARE(asideFolders(fx).size(), 1);
}

// Another workstation with its own configuration has Ledora open (a program holding its
// connection, or one posting): the restore is refused and Ledora stays as it was; once that
// program ends, the restore runs.
void TstRestore::refusedWhileAnotherWorkstationHasLedoraOpen() {
    Fixture fx;
    fx.loadReferenceData();
    const QString dir = fx.root() + QStringLiteral("/Salvataggi");
    QDir().mkpath(dir);
    Fixture::setHeader({{"DirBackUp", dir}});
    store::Connection::closeAll();
    const ClosingArchives::EsitoSalvataggio e = ClosingArchives::SalvataggioArchivi(1, kDay);
    QVERIFY(e.riuscito);
    store::Connection::closeAll();
    for (const char* mode : {"--hold", "--post"}) {
        const QString other = fx.root() + QStringLiteral("/altra") + QLatin1String(mode + 2);
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(),
                    {QLatin1String(mode), fx.ledora(), other + QStringLiteral("/config"),
                     other + QStringLiteral("/local")});
        QVERIFY(child.waitForReadyRead(60000));
        QCOMPARE(child.readLine().trimmed(), QByteArray("R"));
        store::Connection::closeAll();
        const QMap<QString, QByteArray> before = tablesIn(fx.ledora());
        const QByteArray beforeRows = QByteArray::number(
            scalarIn(fx.ledora(), QStringLiteral("Select Count(*) From Movimenti")));
        store::Connection::closeAll();
        QString out;
        QCOMPARE(cassaAdmin({QStringLiteral("restore"), e.archivio}, &out), 1);
        QVERIFY2(out.contains(QStringLiteral("è aperto da un programma della suite")),
                 qPrintable(out));
        QVERIFY2(out.contains(QStringLiteral("Ledora non è stata modificata")), qPrintable(out));
        if (qstrcmp(mode, "--hold") == 0)
            QCOMPARE(tablesIn(fx.ledora()), before);
        QVERIFY(asideFolders(fx).isEmpty());
        child.kill();
        QVERIFY(child.waitForFinished(60000));
        if (qstrcmp(mode, "--post") == 0) // the posting went on meanwhile
            QVERIFY(scalarIn(fx.ledora(), QStringLiteral("Select Count(*) From Movimenti")) >=
                    beforeRows.toLongLong());
        store::Connection::closeAll();
        QCOMPARE(cassaAdmin({QStringLiteral("restore"), e.archivio}, &out), 0);
        QVERIFY2(out.contains(QStringLiteral("Ripristino completato")), qPrintable(out));
        const Check c = checkRegistrations(kLedora);
        QVERIFY2(c.halfWritten == 0, qPrintable(c.faults.join('\n')));
        store::Connection::closeAll();
        for (const QString& a : asideFolders(fx))
            QDir(QFileInfo(fx.ledora()).absolutePath() + '/' + a).removeRecursively();
    }
}

// Kill trials: a restore killed (SIGKILL) at a random moment of its run, or at a random moment
// once its exchange has begun. Whoever opens Ledora next (a connection of this process, or
// another program) finds it wholly old or wholly new; otherwise the next restore finishes the
// exchange. After the next run nothing is left beside Ledora but whole set-aside copies.
void TstRestore::killedRestoreLeavesLedoraOldOrNew() {
    Fixture fx;
    fx.loadReferenceData();
    seed(kLedora, 1, kDay, 1, 3);
    Fixture::setHeader({{"NumRegCassa1", 3}});
    QTemporaryDir work;
    const TwoDays days = twoDays(fx, work.path(), 6);
    const QList<Tables> states{days.tables[0], days.tables[1]};
    const QString ledora = fx.ledora();

    // a complete run first: Ledora at the first day, and how long a run lasts
    QElapsedTimer timer;
    timer.start();
    QString out;
    QCOMPARE(cassaAdmin({QStringLiteral("restore"), days.archive[0]}, &out), 0);
    const qint64 full = qMax<qint64>(timer.elapsed(), 20);
    QCOMPARE(tablesIn(ledora), days.tables[0]);
    leftovers(ledora, states);

    const int trials = trialsFrom("VELMORA_RESTORE_KILLS", 30);
    int kills = 0, duringExchange = 0, seenOld = 0, seenNew = 0, byOpening = 0, byRerun = 0;
    QStringList faults;
    int current = 0;
    for (int i = 0; i < trials; ++i) {
        const int target = 1 - current;
        store::Connection::closeAll();
        std::unique_ptr<QProcess> p(startRestore(days.archive[target]));
        QVERIFY(p->waitForStarted(60000));
        if (i % 2 == 0) {
            QThread::usleep(quint64(QRandomGenerator::global()->bounded(int(full * 1100))));
        } else {
            // once the exchange has begun, a moment into it
            // (waitForFinished(0) notices a restore that ended before the exchange was seen:
            // without an event loop the process's state would stay "running")
            while (!p->waitForFinished(0) && !store::RestoreJournal::pending(ledora))
                QThread::usleep(50);
            QThread::usleep(quint64(QRandomGenerator::global()->bounded(2000)));
        }
        if (p->state() == QProcess::Running) {
            ::kill(pid_t(p->processId()), SIGKILL);
            ++kills;
        }
        p->waitForFinished(60000);
        if (store::RestoreJournal::pending(ledora))
            ++duringExchange;

        // the next opening of Ledora
        const int how = i % 3;
        if (how == 0) {
            store::Connection::forDirectory(ledora);
            store::Connection::closeAll();
        } else if (how == 1) {
            QString shown;
            if (cassaAdmin({QStringLiteral("header"), QStringLiteral("show")}, &shown) != 0)
                faults << QStringLiteral("prova %1: header show dopo l'interruzione: %2")
                              .arg(i)
                              .arg(shown);
        }
        if (how != 2) {
            const Tables seen = tablesIn(ledora);
            if (seen == days.tables[current])
                ++seenOld;
            else if (seen == days.tables[target])
                ++seenNew;
            else
                faults << QStringLiteral("prova %1: Ledora mescolata (%2 tabelle: %3 dell'archivio "
                                         "nuovo)")
                              .arg(i)
                              .arg(seen.size())
                              .arg([&] {
                                  int n = 0;
                                  for (auto it = seen.cbegin(); it != seen.cend(); ++it)
                                      n += days.tables[target].value(it.key()) == it.value();
                                  return n;
                              }());
            if (store::RestoreJournal::pending(ledora))
                faults << QStringLiteral("prova %1: giornale rimasto dopo l'apertura").arg(i);
            ++byOpening;
        } else {
            ++byRerun;
        }

        // the next run completes, and leaves nothing behind
        const int again = int(QRandomGenerator::global()->bounded(2));
        if (cassaAdmin({QStringLiteral("restore"), days.archive[again]}, &out) != 0)
            faults << QStringLiteral("prova %1: il ripristino seguente non riesce: %2")
                          .arg(i)
                          .arg(out);
        if (tablesIn(ledora) != days.tables[again])
            faults << QStringLiteral("prova %1: dopo il ripristino seguente Ledora non è il suo "
                                     "archivio")
                          .arg(i);
        for (const QString& f : leftovers(ledora, states))
            faults << QStringLiteral("prova %1: %2").arg(i).arg(f);
        current = again;
    }
    const Check c = checkRegistrations(kLedora);
    store::Connection::closeAll();
    QCOMPARE(cassaAdmin({QStringLiteral("check")}, &out), 0);
    std::printf("RELIABILITY restore  trials=%d kills=%d during_exchange=%d seen_old=%d "
                "seen_new=%d mixed_or_left=%d finished_by_opening=%d by_next_run=%d "
                "registrations_checked=%d half_written=%d\n",
                trials, kills, duringExchange, seenOld, seenNew, int(faults.size()), byOpening,
                byRerun, c.registrations, c.halfWritten);
    for (const QString& f : faults.mid(0, 20))
        std::printf("  %s\n", qPrintable(f));
    std::fflush(stdout);
    QVERIFY(faults.isEmpty());
    QCOMPARE(c.halfWritten, 0);
    QVERIFY(kills > 0);
}

// Two workstations, each with its own configuration folder, restore two different archives
// into the one Ledora at the same moment: Ledora is one archive whole, never a mix; when the
// runs overlap the second is refused, naming the restore under way.
void TstRestore::twoWorkstationsRestoreAtOnce() {
    Fixture fx;
    fx.loadReferenceData();
    seed(kLedora, 1, kDay, 1, 3);
    Fixture::setHeader({{"NumRegCassa1", 3}});
    QTemporaryDir work;
    const TwoDays days = twoDays(fx, work.path(), 6);
    const QList<Tables> states{days.tables[0], days.tables[1]};
    const QString config[2] = {workstation(fx.root(), QStringLiteral("postazione1"), fx.ledora()),
                               workstation(fx.root(), QStringLiteral("postazione2"), fx.ledora())};
    const int trials = trialsFrom("VELMORA_RESTORE_RACES", 20);
    int oneRefused = 0, inTurn = 0;
    QStringList faults;
    for (int i = 0; i < trials; ++i) {
        store::Connection::closeAll();
        std::unique_ptr<QProcess> p[2] = {
            std::unique_ptr<QProcess>(startRestore(days.archive[0], config[0])),
            std::unique_ptr<QProcess>(startRestore(days.archive[1], config[1]))};
        int code[2];
        QString err[2];
        for (int k = 0; k < 2; ++k) {
            p[k]->waitForFinished(120000);
            code[k] = p[k]->exitStatus() == QProcess::NormalExit ? p[k]->exitCode() : -1;
            err[k] = QString::fromUtf8(p[k]->readAllStandardError());
        }
        store::Connection::forDirectory(fx.ledora()); // as the next program would
        store::Connection::closeAll();
        const Tables seen = tablesIn(fx.ledora());
        const int whole = seen == days.tables[0] ? 0 : seen == days.tables[1] ? 1 : -1;
        if (whole < 0)
            faults << QStringLiteral("prova %1: Ledora mescola i due archivi").arg(i);
        if (code[0] == 0 && code[1] == 0) {
            ++inTurn; // one after the other
        } else if (code[0] == 0 || code[1] == 0) {
            const int winner = code[0] == 0 ? 0 : 1, loser = 1 - winner;
            ++oneRefused;
            if (whole != winner)
                faults << QStringLiteral("prova %1: Ledora non è l'archivio del ripristino "
                                         "riuscito")
                              .arg(i);
            if (code[loser] != 1 ||
                !err[loser].contains(QStringLiteral("è in corso «ripristino» "
                                                    "sulla postazione")) ||
                !err[loser].contains(QStringLiteral("Ledora non è stata modificata")))
                faults << QStringLiteral("prova %1: il secondo ripristino (uscita %2) dice: %3")
                              .arg(i)
                              .arg(code[loser])
                              .arg(err[loser]);
        } else {
            faults << QStringLiteral("prova %1: entrambi rifiutati: %2 / %3")
                          .arg(i)
                          .arg(err[0], err[1]);
        }
        for (const QString& f : leftovers(fx.ledora(), states))
            faults << QStringLiteral("prova %1: %2").arg(i).arg(f);
    }
    const Check c = checkRegistrations(kLedora);
    std::printf("RELIABILITY restore2 trials=%d one_refused=%d one_after_the_other=%d "
                "mixed_or_unclear=%d half_written=%d\n",
                trials, oneRefused, inTurn, int(faults.size()), c.halfWritten);
    for (const QString& f : faults.mid(0, 20))
        std::printf("  %s\n", qPrintable(f));
    std::fflush(stdout);
    QVERIFY(faults.isEmpty());
    QCOMPARE(c.halfWritten, 0);
}

int main(int argc, char** argv) {
    // a second workstation: --post posts for ever, --hold keeps Ledora open; the folders of
    // its configuration and work tables are given (else made and removed here)
    if (argc > 2 && (qstrcmp(argv[1], "--post") == 0 || qstrcmp(argv[1], "--hold") == 0)) {
        QCoreApplication app(argc, argv);
        Clock::setNow(QDateTime(QDate(2001, 12, 12), QTime(10, 0)));
        // killed by the test: its folders lie in the installation, not in the temporary folder
        std::unique_ptr<ChildWorkstation> own;
        if (argc > 4) {
            const QString configDir = QString::fromLocal8Bit(argv[3]);
            const QString localDir = QString::fromLocal8Bit(argv[4]);
            QDir().mkpath(configDir);
            QDir().mkpath(localDir);
            qputenv("VELMORA_CONFIG_DIR", QFile::encodeName(configDir));
            joinAsWorkstation(QString::fromLocal8Bit(argv[2]), localDir);
        } else {
            own = std::make_unique<ChildWorkstation>(QString::fromLocal8Bit(argv[2]));
        }
        if (qstrcmp(argv[1], "--post") == 0) {
            postRegistrations(-1, [] {
                std::puts("R");
                std::fflush(stdout);
            });
            return 0;
        }
        store::Connection::forAlias(QStringLiteral("Ledora"));
        std::puts("R");
        std::fflush(stdout);
        for (;;)
            QThread::sleep(1);
    }
    // the trials run longer than QTest's default watchdog allows one test function
    if (qEnvironmentVariableIsEmpty("QTEST_FUNCTION_TIMEOUT"))
        qputenv("QTEST_FUNCTION_TIMEOUT", "3600000");
    QCoreApplication app(argc, argv);
    TstRestore t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_restore.moc"
