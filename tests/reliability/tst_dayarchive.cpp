// A day archive between the two engines: taken on one, it restores into an installation on the
// other, and the day's balances are the same; taken there, it restores back. On a server the
// restore waits for every workstation: refused while another one has the archive open, and no
// workstation opens it while the restore holds it; a workstation killed while holding an
// operation of the agency leaves no lock behind. Runs with the fixture on either engine; the
// other installation is on the other one, so both runs need the server of VELMORA_PG_CONNINFO.
#include "AdminRun.h"
#include "ClosingArchives.h"
#include "Fixture.h"
#include "Trials.h"

#include "foundation/Installation.h"
#include "store/AgencyLock.h"
#include "store/Aliases.h"
#include "store/Connection.h"
#include "store/ServerTables.h"
#include "store/Session.h"
#include "store/StoreError.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>
#include <QtTest>
#include <zip.h>

#include <cstdio>
#include <iostream>
#include <optional>
#include <string>

using namespace trials;

namespace {

const QDate kDay(2001, 12, 11);
const QStringList kSaldi{QStringLiteral("saldi"), QStringLiteral("--cassa"), QStringLiteral("1"),
                         QStringLiteral("--data"), QStringLiteral("11/12/2001")};

// Runs `body` with VELMORA_CONFIG_DIR set to `config`: this process as another workstation.
template <typename F> void asWorkstation(const QString& config, F body) {
    const QByteArray own = qgetenv("VELMORA_CONFIG_DIR");
    store::Connection::closeAll();
    qputenv("VELMORA_CONFIG_DIR", QFile::encodeName(config));
    body();
    store::Connection::closeAll();
    qputenv("VELMORA_CONFIG_DIR", own);
}

// A second installation of desk 1 under `under`, its archive on the other engine than the
// fixture's: its own configuration folder, its own Ledora.
struct OtherInstallation {
    QString root, config;
    bool server = false;

    explicit OtherInstallation(const QString& under) : server(!Fixture::onServer()) {
        root = under + QStringLiteral("/altra");
        config = root + QStringLiteral("/config");
        QDir().mkpath(config);
        asWorkstation(config, [this] {
            Installation::Options o;
            o.workingDate = kDay;
            if (server) {
                o.server = qEnvironmentVariable("VELMORA_PG_CONNINFO");
                o.schemaPrefix = QStringLiteral("a%1").arg(QRandomGenerator::global()->generate(),
                                                           8, 16, QLatin1Char('0'));
                o.replace = true;
            }
            Installation::create(root, o);
        });
    }
    ~OtherInstallation() {
        if (server)
            asWorkstation(config, [] {
                store::ServerTables::drop(store::kLedora);
                store::ServerTables::drop(store::kLedoraStorico);
            });
    }
    AdminRun admin(const QStringList& args) const {
        store::Connection::closeAll();
        return runAdmin(args, {{QStringLiteral("VELMORA_CONFIG_DIR"), config}});
    }
};

QStringList asideFolders(const QString& root) {
    return QDir(root).entryList({QStringLiteral("Ledora-prima-del-ripristino-*")}, QDir::Dirs);
}

QString archiveNamed(const QString& out) {
    // "Archivio PATH: N tabelle"
    const int colon = int(out.indexOf(QStringLiteral(": ")));
    return out.startsWith(QLatin1String("Archivio ")) && colon > 9 ? out.mid(9, colon - 9)
                                                                   : QString();
}

// The fixture's Ledora with three registrations of desk 1, and their day archive.
QString threeRegistrationsArchive(Fixture& fx) {
    fx.loadReferenceData();
    seed(store::kLedora, 1, kDay, 1, 3);
    const QString saved = fx.root() + QStringLiteral("/Salvataggi");
    QDir().mkpath(saved);
    Fixture::setHeader({{"NumRegCassa1", 3}, {"DirBackUp", saved}});
    store::Connection::closeAll();
    const ClosingArchives::EsitoSalvataggio taken = ClosingArchives::SalvataggioArchivi(1, kDay);
    if (!taken.riuscito)
        qWarning("%s", qPrintable(taken.errore));
    return taken.riuscito ? taken.archivio : QString();
}

// A child workstation of the fixture's installation: opens Ledora (--hold) or takes the
// agency's operation lock (--lock), says "R", and waits to be killed or told to end.
struct Child {
    QProcess p;
    explicit Child(const char* mode) {
        p.start(QCoreApplication::applicationFilePath(), {QLatin1String(mode)});
    }
    // Whether it said "R"; otherwise its error output.
    QString ready() {
        if (p.waitForReadyRead(60000) && p.readLine().trimmed() == "R")
            return {};
        p.waitForFinished(60000);
        return QString::fromUtf8(p.readAllStandardError());
    }
    ~Child() {
        p.kill();
        p.waitForFinished();
    }
};

int runChild(const QString& mode) {
    try {
        std::optional<store::AgencyLock> lock;
        if (mode == QLatin1String("--lock"))
            lock.emplace(QStringLiteral("fusione"));
        else
            store::Session::forAlias(store::kLedora);
        std::puts("R");
        std::fflush(stdout);
        std::string line;
        std::getline(std::cin, line);
        return 0;
    } catch (const store::StoreError& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
}

} // namespace

class TstDayArchive : public QObject {
    Q_OBJECT
private slots:
    void init();
    void dayArchiveCrossesEngines();
    void refusedArchiveLeavesTheArchive();
    void restoreOnServerHasTheArchiveAlone();
    void killedHolderLeavesNoLock();
    void restoreUnderServerFaults();
};

void TstDayArchive::init() {
    if (qEnvironmentVariableIsEmpty("VELMORA_PG_CONNINFO"))
        QSKIP("nessun server PostgreSQL: VELMORA_PG_CONNINFO");
}

void TstDayArchive::dayArchiveCrossesEngines() {
    Fixture fx;
    fx.loadReferenceData();
    seed(store::kLedora, 1, kDay, 1, 20);
    const QString saved = fx.root() + QStringLiteral("/Salvataggi");
    QDir().mkpath(saved);
    Fixture::setHeader({{"NumRegCassa1", 20}, {"DirBackUp", saved}});
    QString day;
    QCOMPARE(cassaAdmin(kSaldi, &day), 0);
    store::Connection::closeAll();
    const ClosingArchives::EsitoSalvataggio taken = ClosingArchives::SalvataggioArchivi(1, kDay);
    QVERIFY2(taken.riuscito, qPrintable(taken.errore));
    const QString first = saved + QStringLiteral("/preso-qui.zip");
    QVERIFY(QFile::rename(taken.archivio, first));

    // into the other engine: the same day
    OtherInstallation other(fx.root());
    AdminRun r = other.admin({QStringLiteral("restore"), first});
    QVERIFY2(r.code == 0, qPrintable(r.out + r.err));
    r = other.admin(kSaldi);
    QCOMPARE(r.code, 0);
    QCOMPARE(r.out, day);
    r = other.admin({QStringLiteral("backup"), QStringLiteral("--cassa"), QStringLiteral("1")});
    QVERIFY2(r.code == 0, qPrintable(r.out + r.err));
    const QString back = archiveNamed(r.out);
    QVERIFY2(QFileInfo(back).isFile(), qPrintable(r.out));

    // the fixture's archive moves on, then takes the other's archive back
    seed(store::kLedora, 1, kDay, 21, 10);
    Fixture::setHeader({{"NumRegCassa1", 30}});
    QString later;
    QCOMPARE(cassaAdmin(kSaldi, &later), 0);
    QVERIFY(later != day);
    QString out;
    store::Connection::closeAll(); // this workstation's sessions too: the restore waits for all
    QCOMPARE(cassaAdmin({QStringLiteral("restore"), back}, &out), 0);
    QCOMPARE(cassaAdmin(kSaldi, &later), 0);
    QCOMPARE(later, day);
    const Check c = checkRegistrations(store::kLedora);
    QVERIFY2(c.halfWritten == 0, qPrintable(c.faults.join('\n')));
    QCOMPARE(c.registrations, 20);
    QCOMPARE(Fixture::header(QStringLiteral("NumRegCassa1")).toInt(), 20);
    QCOMPARE(cassaAdmin({QStringLiteral("check")}, &out), 0);
    // what the restore replaced is kept as table files: the 30 registrations
    const QStringList aside = asideFolders(fx.root());
    QCOMPARE(aside.size(), 1);
    QCOMPARE(
        scalarIn(fx.root() + '/' + aside.first(), QStringLiteral("Select Count(*) From Movimenti")),
        qint64(30));
    store::Connection::closeAll();
    std::printf("DAYARCHIVE %s -> %s -> %s: balances of the day equal, 20 registrations whole\n",
                Fixture::onServer() ? "server" : "folder", other.server ? "server" : "folder",
                Fixture::onServer() ? "server" : "folder");
}

void TstDayArchive::refusedArchiveLeavesTheArchive() {
    Fixture fx;
    const QString archive = threeRegistrationsArchive(fx);
    QVERIFY(!archive.isEmpty());
    // a table taken out of the archive
    int code = 0;
    zip_t* za = zip_open(QFile::encodeName(archive).constData(), 0, &code);
    QVERIFY(za);
    const zip_int64_t colonne = zip_name_locate(za, "Colonne.db", ZIP_FL_NOCASE);
    QVERIFY(colonne >= 0);
    QVERIFY(zip_delete(za, zip_uint64_t(colonne)) == 0);
    QVERIFY(zip_close(za) == 0);
    seed(store::kLedora, 1, kDay, 4, 2);
    store::Connection::closeAll();
    QString out;
    QCOMPARE(cassaAdmin({QStringLiteral("restore"), archive}, &out), 1);
    QVERIFY2(out.contains(QStringLiteral("tabella mancante")), qPrintable(out));
    QVERIFY2(out.contains(QStringLiteral("Ledora non è stata modificata")), qPrintable(out));
    QCOMPARE(rowCount(store::kLedora, QStringLiteral("Movimenti")), qint64(5));
    QVERIFY(asideFolders(fx.root()).isEmpty());
    QVERIFY(QDir(fx.root()).entryList({QStringLiteral("Ripristino-*")}, QDir::Dirs).isEmpty());
}

void TstDayArchive::restoreOnServerHasTheArchiveAlone() {
    if (!Fixture::onServer())
        QSKIP("il ripristino su una cartella è provato a parte");
    Fixture fx;
    const QString archive = threeRegistrationsArchive(fx);
    QVERIFY(!archive.isEmpty());
    seed(store::kLedora, 1, kDay, 4, 2);
    store::Connection::closeAll();
    QString out;
    {
        Child other("--hold"); // another workstation has Ledora open
        QCOMPARE(other.ready(), QString());
        QCOMPARE(cassaAdmin({QStringLiteral("restore"), archive}, &out), 1);
        QVERIFY2(out.contains(QStringLiteral("è aperto da un programma della suite")),
                 qPrintable(out));
        QCOMPARE(rowCount(store::kLedora, QStringLiteral("Movimenti")), qint64(5));
        QVERIFY(asideFolders(fx.root()).isEmpty());
        store::Connection::closeAll();
    }
    // while a restore holds the archive, no workstation opens it, and it is told who holds it
    {
        store::AgencyLock restoring(QStringLiteral("ripristino"),
                                    store::AgencyLock::Scope::Archive);
        Child other("--hold");
        const QString refused = other.ready();
        QVERIFY2(
            refused.contains(QStringLiteral("non si può aprire ora: è in corso «ripristino» sulla "
                                            "postazione ")),
            qPrintable(refused));
    }
    store::Connection::closeAll();
    QCOMPARE(cassaAdmin({QStringLiteral("restore"), archive}, &out), 0);
    QCOMPARE(rowCount(store::kLedora, QStringLiteral("Movimenti")), qint64(3));
    QCOMPARE(asideFolders(fx.root()).size(), 1);
    Child after("--hold");
    QCOMPARE(after.ready(), QString());
}

void TstDayArchive::killedHolderLeavesNoLock() {
    if (!Fixture::onServer())
        QSKIP("i blocchi di una cartella sono provati a parte");
    Fixture fx;
    store::Connection::closeAll();
    Child merging("--lock");
    QCOMPARE(merging.ready(), QString());
    try {
        store::AgencyLock mine(QStringLiteral("chiusura della cassa 1"),
                               store::AgencyLock::Scope::Desk, 1);
        QFAIL("the lock of a live holder was taken");
    } catch (const store::StoreError& e) {
        QVERIFY2(e.message().contains(QStringLiteral("è in corso «fusione» sulla postazione ")),
                 qPrintable(e.message()));
    }
    merging.p.kill(); // SIGKILL: the server ends its session, and its lock with it
    merging.p.waitForFinished();
    QTRY_VERIFY_WITH_TIMEOUT(
        [] {
            try {
                store::AgencyLock mine(QStringLiteral("chiusura della cassa 1"),
                                       store::AgencyLock::Scope::Desk, 1);
                return true;
            } catch (const store::StoreError&) {
                return false;
            }
        }(),
        10000);
}

// The server fails under a restore at a random moment: its sessions ended, or (one trial in
// ten) the server stopped at once and started again. Ledora is then wholly the old tables or
// wholly the archive's, the counter agrees with the registrations, nothing is left beside
// the installation, and the next restore is not refused by a lock of the dead one.
// VELMORA_RESTORE_FAULTS sets the trials (100 by default).
void TstDayArchive::restoreUnderServerFaults() {
    if (!Fixture::onServer())
        QSKIP("i guasti del server valgono per un archivio sul server");
    Fixture fx;
    fx.loadReferenceData();
    const QString saved = fx.root() + QStringLiteral("/Salvataggi");
    QDir().mkpath(saved);
    QString archive[2]; // 3 registrations, then 5
    for (int k = 0; k < 2; ++k) {
        seed(store::kLedora, 1, kDay, k == 0 ? 1 : 4, k == 0 ? 3 : 2);
        Fixture::setHeader({{"NumRegCassa1", k == 0 ? 3 : 5}, {"DirBackUp", saved}});
        store::Connection::closeAll();
        const ClosingArchives::EsitoSalvataggio e = ClosingArchives::SalvataggioArchivi(1, kDay);
        QVERIFY2(e.riuscito, qPrintable(e.errore));
        archive[k] = saved + QStringLiteral("/giorno%1.zip").arg(k);
        QVERIFY(QFile::rename(e.archivio, archive[k]));
    }
    const qint64 rowsOf[2] = {3, 5};
    int trials = qEnvironmentVariableIntValue("VELMORA_RESTORE_FAULTS");
    if (trials <= 0)
        trials = 100;
    int faultsHit = 0, done = 0, stops = 0, ended = 0;
    QStringList faults;
    qint64 fullMs = -1;
    for (int i = 0; i < trials + 1; ++i) {
        store::Connection::closeAll();
        const qint64 before = rowCount(store::kLedora, QStringLiteral("Movimenti"));
        const int target = before == rowsOf[0] ? 1 : 0;
        store::Connection::closeAll();
        QProcess p;
        p.start(programPath(QStringLiteral("cassa-admin")),
                {QStringLiteral("restore"), archive[target]});
        QVERIFY(p.waitForStarted());
        QElapsedTimer timer;
        timer.start();
        bool hit = false;
        if (fullMs >= 0 &&
            !p.waitForFinished(int(QRandomGenerator::global()->bounded(fullMs * 11 / 10 + 1)))) {
            hit = true;
            if (QRandomGenerator::global()->bounded(10) == 0) {
                stopServerAtOnce();
                QThread::msleep(100 + QRandomGenerator::global()->bounded(400));
                startServer();
                ++stops;
            } else {
                endServerSessionsOf(p.processId());
                ++ended;
            }
        }
        if (p.state() != QProcess::NotRunning && !p.waitForFinished(120000)) {
            p.kill();
            p.waitForFinished();
            faults << QStringLiteral("prova %1: il ripristino è rimasto bloccato").arg(i);
            continue;
        }
        if (fullMs < 0)
            fullMs = timer.elapsed();
        const QString out = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
        const bool ok = p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
        faultsHit += hit ? 1 : 0;
        done += ok ? 1 : 0;
        if (!ok && !hit)
            faults << QStringLiteral("prova %1: ripristino non riuscito senza guasti: %2")
                          .arg(i)
                          .arg(out);
        if (!ok && !out.contains(QStringLiteral("perduta")) &&
            !out.contains(QStringLiteral("collegarsi")) &&
            !out.contains(QStringLiteral("non si può aprire")))
            faults << QStringLiteral("prova %1: %2").arg(i).arg(out.trimmed());
        store::Connection::closeAll();
        const qint64 now = rowCount(store::kLedora, QStringLiteral("Movimenti"));
        const Check c = checkRegistrations(store::kLedora);
        const int counter = Fixture::header(QStringLiteral("NumRegCassa1")).toInt();
        if ((now != before && now != rowsOf[target]) || (ok && now != rowsOf[target]) ||
            c.halfWritten != 0 || counter != now)
            faults << QStringLiteral("prova %1: %2 registrazioni (prima %3, archivio %4), "
                                     "contatore %5, incomplete %6")
                          .arg(i)
                          .arg(now)
                          .arg(before)
                          .arg(rowsOf[target])
                          .arg(counter)
                          .arg(c.halfWritten);
        store::Connection::closeAll();
        if (!QDir(fx.root()).entryList({QStringLiteral("Ripristino-*")}, QDir::Dirs).isEmpty())
            faults << QStringLiteral("prova %1: cartella di lavoro rimasta").arg(i);
        for (const QString& d : asideFolders(fx.root()))
            QDir(fx.root() + '/' + d).removeRecursively();
    }
    // the last run had no fault: no lock of a dead restore was in its way
    std::printf("RESTORE server faults: %d trials, %d hit by a fault (sessions ended %d, server "
                "stopped %d), %d restored, faults %lld\n",
                trials, faultsHit, ended, stops, done, static_cast<long long>(faults.size()));
    QVERIFY2(faults.isEmpty(), qPrintable(faults.mid(0, 10).join('\n')));
}

int main(int argc, char** argv) {
    if (argc > 1 && (qstrcmp(argv[1], "--hold") == 0 || qstrcmp(argv[1], "--lock") == 0)) {
        QCoreApplication app(argc, argv);
        return runChild(QString::fromLatin1(argv[1]));
    }
    QCoreApplication app(argc, argv);
    TstDayArchive t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_dayarchive.moc"
