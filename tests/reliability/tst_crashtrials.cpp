// Crash trials: every writer of the archives runs in a child process and is killed with
// SIGKILL at a random moment. After each kill this process, a second workstation with its own
// configuration and work tables, opens the tables first and checks that every registration is
// whole, that nothing an export or a merge moves is lost or doubled, and that a retry
// completes; cassa-admin check must agree every few trials and at the end.
// VELMORA_TRIALS sets the trials per writer (200 by default).
//
// With VELMORA_SERVER_FAULTS=1 (archives on a server) the writer is not killed: its server
// fails under it instead, at the same random moments. Mostly its sessions are ended by the
// server (pg_terminate_backend); one trial in kStopEvery the server itself is stopped at once
// (pg_ctl stop -m immediate) and started again. The writer must then end on its own, done or
// failed with the connection's message; a posting goes on with its registration once the server
// is back (the cashier's next try), and the checks after each trial are the same as after a
// kill. The server's locks of the dead sessions must be gone: the next trial takes them.
#include "ClosingArchives.h"
#include "ClosingCore.h"
#include "DmChiusura.h"
#include "DmFusione.h"
#include "DmGiroContoFinanziario.h"
#include "Fixture.h"
#include "Trials.h"

#include "foundation/Clock.h"
#include "foundation/MessageService.h"
#include "store/AliasRegistry.h"
#include "store/Connection.h"
#include "store/Schema.h"
#include "store/Table.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>
#include <zip.h>

#include <cstdio>
#include <signal.h>

using namespace trials;

namespace {

const QString kLedora = QStringLiteral("Ledora");
const QString kLocale = QStringLiteral("LedoraLocale");
constexpr int kCheckEvery = 50;
constexpr int kStopEvery = 10; // server faults: one in so many stops the server

void ready() {
    std::fputs("R\n", stdout);
    std::fflush(stdout);
}

// ---- the writers, each run by a child process --------------------------------------------

// SIGKILL, to the child alone: a child that has ended has no process id, and kill(0) would
// hit this whole process group.
void killNow(QProcess& p) {
    if (p.state() != QProcess::NotRunning && p.processId() > 0)
        ::kill(pid_t(p.processId()), SIGKILL);
}

bool serverFaults() {
    return qEnvironmentVariableIntValue("VELMORA_SERVER_FAULTS") == 1;
}

int postForever() {
    if (serverFaults())
        postRegistrations(-1, &ready, [] {
            std::fputs("G\n", stdout); // a registration committed after the server came back
            std::fflush(stdout);
        });
    else
        postRegistrations(-1, &ready);
    return 0;
}

int carryForward(const QDate& closing) {
    TdmChiusura dm;
    ClosingCore core(dm);
    ready();
    core.CalcoloSaldi(1, closing);
    core.RiportoSaldi(1, 1, closing, closing, closing.addDays(1));
    return 0;
}

int exportAndEmpty(const QString& destination, const QDate& opening) {
    TdmChiusura dm;
    ready();
    return ClosingArchives::CopiaESvuotaArchivi(dm, destination, false, opening) ==
                   ClosingArchives::EsitoEsportazione::Fatto
               ? 0
               : 3;
}

int backup(const QDate& day) {
    ready();
    const ClosingArchives::EsitoSalvataggio e = ClosingArchives::SalvataggioArchivi(1, day);
    if (!e.riuscito)
        std::fprintf(stderr, "%s\n", qPrintable(e.errore));
    return e.riuscito ? 0 : 3;
}

int merge(const QString& source) {
    TDmFusione dm;
    dm.LeggiIntestazione();
    dm.PuntaCartella(source);
    ready();
    const TDmFusione::Risultato r = dm.Fondi();
    if (r.esito != TDmFusione::Esito::Fusa)
        std::fprintf(stderr, "%s\n", qPrintable(r.motivo));
    return r.esito == TDmFusione::Esito::Fusa ? 0 : 3;
}

// argv: --writer KIND LEDORA ARG; the configuration folder is the child's own.
int runWriter(const QStringList& a) {
    Clock::setNow(QDateTime(QDate(2001, 12, 12), QTime(10, 0)));
    try {
        const ChildWorkstation workstation(a.value(1));
        const QString kind = a.value(0), arg = a.value(2);
        if (kind == QLatin1String("post"))
            return postForever();
        if (kind == QLatin1String("riporto"))
            return carryForward(QDate::fromString(arg, Qt::ISODate));
        if (kind == QLatin1String("export"))
            return exportAndEmpty(arg, QDate::fromString(a.value(3), Qt::ISODate));
        if (kind == QLatin1String("backup"))
            return backup(QDate::fromString(arg, Qt::ISODate));
        if (kind == QLatin1String("merge"))
            return merge(arg);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "errore: %s\n", e.what());
        return 4;
    } catch (...) {
        std::fprintf(stderr, "errore del writer\n");
        return 4;
    }
    return 5;
}

// ---- the driver --------------------------------------------------------------------------

struct Tally {
    explicit Tally(const QString& w) : writer(w) {}
    QString writer;
    int trials = 0, kills = 0, halfWritten = 0, checks = 0;
    int terminated = 0, stopped = 0, recovered = 0; // server faults
    qint64 registrations = 0;
    QStringList faults;
    void add(const Check& c) {
        registrations += c.registrations;
        halfWritten += c.halfWritten;
        faults << c.faults;
    }
    void fault(const QString& f) {
        ++halfWritten;
        if (faults.size() < 20)
            faults << f;
    }
    void print() const {
        std::printf(
            "RELIABILITY %-8s trials=%d kills=%d registrations_checked=%lld half_written=%d "
            "admin_checks=%d\n",
            qPrintable(writer), trials, kills, static_cast<long long>(registrations), halfWritten,
            checks);
        if (terminated + stopped > 0)
            std::printf("RELIABILITY %-8s server faults: sessions ended %d, server stopped %d, "
                        "postings gone on after the fault %d\n",
                        qPrintable(writer), terminated, stopped, recovered);
        for (const QString& f : faults)
            std::printf("  %s\n", qPrintable(f));
        std::fflush(stdout);
    }
};

int trialsPerWriter() {
    const int n = qEnvironmentVariableIntValue("VELMORA_TRIALS");
    return n > 0 ? n : 200;
}

class Runner {
public:
    // The writers get a temporary folder of their own in `root`, which must be empty again
    // after each of them, killed or not: nothing of a writer stays in the temporary folder.
    Runner(Tally& t, const QString& root) : t_(t), tmp_(root + QStringLiteral("/tmp-writer")) {
        QDir().mkpath(tmp_);
    }
    // Runs a writer child; kills it `delayMs` after it reported ready (never when negative).
    // Gives true when it was killed, false when it finished (and then it must have succeeded).
    bool run(const QStringList& args, int delayMs) {
        store::Connection::closeAll(); // this workstation holds nothing while the writer runs
        QProcess p;
        p.setProcessChannelMode(QProcess::SeparateChannels);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TMPDIR"), tmp_);
        p.setProcessEnvironment(env);
        p.start(QCoreApplication::applicationFilePath(),
                QStringList{QStringLiteral("--writer")} + args);
        if (!p.waitForStarted(60000))
            qFatal("writer not started");
        QByteArray out;
        while (!out.contains('R') && p.state() == QProcess::Running) {
            p.waitForReadyRead(1000);
            out += p.readAllStandardOutput();
        }
        QElapsedTimer timer;
        timer.start();
        bool killed = false;
        if (delayMs >= 0 && p.state() == QProcess::Running && !p.waitForFinished(delayMs)) {
            if (serverFaults()) {
                killed = failServer(p, args.value(0));
            } else {
                killNow(p);
                killed = true;
            }
        }
        p.waitForFinished(600000);
        lastMs_ = timer.elapsed();
        if (!killed && (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0))
            t_.fault(QStringLiteral("il writer %1 è terminato con %2: %3")
                         .arg(args.join(' '))
                         .arg(p.exitCode())
                         .arg(QString::fromLocal8Bit(p.readAllStandardError()).trimmed()));
        if (killed)
            ++t_.kills;
        // (Qt's own runtime folder, made when XDG_RUNTIME_DIR is not set, is not the writer's)
        QStringList left = leftIn(tmp_);
        left.removeIf([](const QString& n) { return n.startsWith(QLatin1String("runtime-")); });
        if (!left.isEmpty()) {
            t_.fault(QStringLiteral("il writer %1 %2 ha lasciato nella cartella temporanea: %3")
                         .arg(args.value(0),
                              killed ? QStringLiteral("interrotto") : QStringLiteral("concluso"),
                              left.join(QStringLiteral(", "))));
            QDir(tmp_).removeRecursively();
            QDir().mkpath(tmp_);
        }
        return killed;
    }
    qint64 lastMs() const { return lastMs_; }

private:
    // The server fails under the running writer `p`; gives whether the writer ended without
    // its work done (then it must have said the connection was lost).
    bool failServer(QProcess& p, const QString& kind) {
        const bool stop = QRandomGenerator::global()->bounded(kStopEvery) == 0;
        if (stop) {
            stopServerAtOnce();
            QThread::msleep(100 + QRandomGenerator::global()->bounded(400));
            startServer();
            ++t_.stopped;
        } else {
            endServerSessionsOf(p.processId());
            ++t_.terminated;
        }
        if (kind == QLatin1String("post")) {
            // the posting goes on once the server is back: then it is killed as always
            QByteArray out;
            QElapsedTimer wait;
            wait.start();
            while (!out.contains('G') && p.state() == QProcess::Running && wait.elapsed() < 60000) {
                p.waitForReadyRead(1000);
                out += p.readAllStandardOutput();
            }
            if (out.contains('G'))
                ++t_.recovered;
            else
                t_.fault(QStringLiteral("la registrazione non è ripresa dopo il guasto del "
                                        "server: %1")
                             .arg(QString::fromLocal8Bit(p.readAllStandardError()).trimmed()));
            killNow(p);
            return true;
        }
        if (!p.waitForFinished(120000)) {
            t_.fault(QStringLiteral("il writer %1 è rimasto bloccato dopo il guasto del server")
                         .arg(kind));
            killNow(p);
            return true;
        }
        if (p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
            return false; // done before the fault reached it, or despite it
        const QString err = QString::fromLocal8Bit(p.readAllStandardError());
        if (!err.contains(QStringLiteral("perduta")) &&
            !err.contains(QStringLiteral("Impossibile collegarsi")))
            t_.fault(QStringLiteral("il writer %1 dopo il guasto del server: %2")
                         .arg(kind, err.trimmed()));
        return true;
    }

    Tally& t_;
    QString tmp_;
    qint64 lastMs_ = 0;
};

// A delay spread over the writer's whole run, its length measured by a first complete run.
int randomDelay(qint64 fullRunMs) {
    return int(QRandomGenerator::global()->bounded(qMax<qint64>(fullRunMs * 11 / 10, 3)));
}

void adminCheck(Tally& t, int trial, int trials) {
    if (trial % kCheckEvery != 0 && trial != trials - 1)
        return;
    store::Connection::closeAll();
    QString out;
    const int rc = cassaAdmin({QStringLiteral("check")}, &out);
    ++t.checks;
    if (rc != 0)
        t.fault(QStringLiteral("cassa-admin check, prova %1: uscita %2\n%3")
                    .arg(trial)
                    .arg(rc)
                    .arg(out));
}

QDate headerDate(const QString& field) {
    store::Table t(kLedora, QStringLiteral("IntestazioneAgenzia"));
    t.open();
    const QDate d = t.fieldByName(field).asDate();
    t.close();
    return d;
}

} // namespace

class TstCrashTrials : public QObject {
    Q_OBJECT
private slots:
    void posting();
    void carryForward();
    void exportAndEmpty();
    void backup();
    void merge();
};

void TstCrashTrials::posting() {
    Fixture fx;
    fx.loadReferenceData();
    Tally t(QStringLiteral("posting"));
    Runner r(t, fx.root());
    const int trials = trialsPerWriter();
    for (int i = 0; i < trials; ++i) {
        r.run({QStringLiteral("post"), fx.ledoraWhere()},
              50 + int(QRandomGenerator::global()->bounded(700)));
        ++t.trials;
        t.add(checkRegistrations(kLedora));
        // the desk counter and the numbers agree: 1..counter, each once
        const qint64 counter = Fixture::header(QStringLiteral("NumRegCassa1")).toLongLong();
        const qint64 n =
            scalar(kLedora, QStringLiteral("Select Count(*) From Movimenti Where Cassa = 1"));
        const qint64 distinct = scalar(
            kLedora,
            QStringLiteral(
                "Select Count(Distinct NumeroRegistrazione) From Movimenti Where Cassa = 1"));
        const qint64 top = scalar(
            kLedora,
            QStringLiteral(
                "Select Coalesce(Max(NumeroRegistrazione), 0) From Movimenti Where Cassa = 1"));
        if (n != counter || distinct != n || top != counter)
            t.fault(QStringLiteral(
                        "prova %1: contatore %2, registrazioni %3, numeri distinti %4, massimo %5")
                        .arg(i)
                        .arg(counter)
                        .arg(n)
                        .arg(distinct)
                        .arg(top));
        adminCheck(t, i, trials);
    }
    // a retry completes: one more registration posted by this workstation
    {
        const qint64 before = rowCount(kLedora, QStringLiteral("Movimenti"));
        r.run({QStringLiteral("post"), fx.ledoraWhere()}, 1500);
        QVERIFY(rowCount(kLedora, QStringLiteral("Movimenti")) > before);
    }
    t.print();
    QCOMPARE(t.halfWritten, 0);
    QVERIFY(t.kills > 0);
}

void TstCrashTrials::carryForward() {
    Fixture fx;
    fx.loadReferenceData();
    QDate day(2001, 12, 11);
    seed(kLedora, 1, day, 1, 3);
    Fixture::setHeader({{"NumRegCassa1", 3}, {"DataDiLavoro", day}});
    Tally t(QStringLiteral("riporto"));
    Runner r(t, fx.root());
    qint64 full = -1;
    const int trials = trialsPerWriter();
    for (int i = 0; i < trials; ++i) {
        const int mo01Before = int(scalar(
            kLedora,
            QStringLiteral("Select Count(*) From Movimenti Where CausaleMastrino = 'MO01'")));
        r.run({QStringLiteral("riporto"), fx.ledoraWhere(), day.toString(Qt::ISODate)},
              full < 0 ? -1 : randomDelay(full));
        if (full < 0)
            full = r.lastMs();
        ++t.trials;
        t.add(checkRegistrations(kLedora));
        const QDate now = headerDate(QStringLiteral("DataDiLavoro"));
        const int mo01 = int(scalar(
            kLedora,
            QStringLiteral("Select Count(*) From Movimenti Where CausaleMastrino = 'MO01'")));
        const bool done = now == day.addDays(1) && mo01 == mo01Before + 1;
        const bool untouched = now == day && mo01 == mo01Before;
        if (!done && !untouched)
            t.fault(QStringLiteral("prova %1: data di lavoro %2, riporti %3 (prima %4)")
                        .arg(i)
                        .arg(now.toString(Qt::ISODate))
                        .arg(mo01)
                        .arg(mo01Before));
        if (untouched) { // the retry completes
            TdmChiusura dm;
            ClosingCore core(dm);
            core.CalcoloSaldi(1, day);
            core.RiportoSaldi(1, 1, day, day, day.addDays(1));
            QCOMPARE(headerDate(QStringLiteral("DataDiLavoro")), day.addDays(1));
        }
        // the day carried forward still sums to the seeded balance
        {
            TdmChiusura dm;
            ClosingCore core(dm);
            core.CalcoloSaldi(1, day.addDays(1));
            if (!qFuzzyCompare(dm.TotaleSaldo, 60.0))
                t.fault(QStringLiteral("prova %1: saldo riportato %2").arg(i).arg(dm.TotaleSaldo));
        }
        day = day.addDays(1);
        adminCheck(t, i, trials);
    }
    t.print();
    QCOMPARE(t.halfWritten, 0);
}

void TstCrashTrials::exportAndEmpty() {
    Fixture fx(4);
    fx.loadReferenceData();
    QDate day(2001, 12, 11);
    Fixture::setHeader({{"DataDiLavoro", day}});
    Tally t(QStringLiteral("export"));
    Runner r(t, fx.root());
    qint64 full = -1;
    const int trials = trialsPerWriter(), each = 3;
    int number = 0;
    for (int i = 0; i < trials; ++i) {
        seed(kLedora, 4, day, number + 1, each);
        number += each;
        Fixture::setHeader({{"NumRegCassa4", number}});
        const qint64 mov = rowCount(kLedora, "Movimenti"), col = rowCount(kLedora, "Colonne"),
                     fin = rowCount(kLedora, "Finanziario"), ass = rowCount(kLedora, "Assegni");
        QTemporaryDir dest;
        r.run({QStringLiteral("export"), fx.ledoraWhere(), dest.path(),
               day.addDays(1).toString(Qt::ISODate)},
              full < 0 ? -1 : randomDelay(full));
        if (full < 0)
            full = r.lastMs();
        ++t.trials;
        t.add(checkRegistrations(kLedora));
        const QDate now = headerDate(QStringLiteral("DataDiLavoro"));
        const qint64 m2 = rowCount(kLedora, "Movimenti"), c2 = rowCount(kLedora, "Colonne"),
                     f2 = rowCount(kLedora, "Finanziario"), a2 = rowCount(kLedora, "Assegni");
        if (now == day && m2 == mov && c2 == col && f2 == fin && a2 == ass) {
            // nothing emptied: the retry exports into a fresh folder
            QTemporaryDir again;
            TdmChiusura dm;
            QVERIFY(ClosingArchives::CopiaESvuotaArchivi(dm, again.path(), false, day.addDays(1)) ==
                    ClosingArchives::EsitoEsportazione::Fatto);
            QCOMPARE(scalarIn(again.path(), "Select Count(*) From Movimenti"), mov);
            QCOMPARE(rowCount(kLedora, "Movimenti"), 0);
        } else if (now == day.addDays(1) && m2 == 0 && c2 == 0 && f2 == 0 && a2 == 0) {
            // emptied: every row is in the copies
            const qint64 dm = scalarIn(dest.path(), "Select Count(*) From Movimenti"),
                         dc = scalarIn(dest.path(), "Select Count(*) From Colonne"),
                         df = scalarIn(dest.path(), "Select Count(*) From Finanziario"),
                         da = scalarIn(dest.path(), "Select Count(*) From Assegni");
            if (dm != mov || dc != col || df != fin || da != ass)
                t.fault(
                    QStringLiteral("prova %1: svuotato ma copiate %2/%3/%4/%5 righe di %6/%7/%8/%9")
                        .arg(i)
                        .arg(dm)
                        .arg(dc)
                        .arg(df)
                        .arg(da)
                        .arg(mov)
                        .arg(col)
                        .arg(fin)
                        .arg(ass));
        } else {
            t.fault(QStringLiteral("prova %1: data %2, righe rimaste %3/%4/%5/%6 di %7/%8/%9/%10")
                        .arg(i)
                        .arg(now.toString(Qt::ISODate))
                        .arg(m2)
                        .arg(c2)
                        .arg(f2)
                        .arg(a2)
                        .arg(mov)
                        .arg(col)
                        .arg(fin)
                        .arg(ass));
        }
        t.registrations += mov; // every exported registration was accounted for
        store::Connection::closeAll();
        day = day.addDays(1);
        adminCheck(t, i, trials);
    }
    t.print();
    QCOMPARE(t.halfWritten, 0);
}

namespace {

// The archive opens, every entry reads back whole (libzip checks each entry's CRC) and every
// table of Ledora is in it.
QString zipFault(const QString& archive, const QString& ledora) {
    int code = 0;
    zip_t* za = zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (!za)
        return QStringLiteral("archivio %1 illeggibile (%2)").arg(archive).arg(code);
    QString fault;
    const zip_int64_t n = zip_get_num_entries(za, 0);
    QStringList names;
    for (zip_int64_t i = 0; i < n && fault.isEmpty(); ++i) {
        zip_stat_t st;
        zip_stat_index(za, zip_uint64_t(i), 0, &st);
        names << QString::fromUtf8(st.name);
        zip_file_t* f = zip_fopen_index(za, zip_uint64_t(i), 0);
        char buf[65536];
        zip_int64_t got = 0, r = 0;
        while (f && (r = zip_fread(f, buf, sizeof buf)) > 0)
            got += r;
        if (!f || r < 0 || zip_uint64_t(got) != st.size)
            fault = QStringLiteral("voce %1 dell'archivio non integra").arg(names.last());
        if (f)
            zip_fclose(f);
    }
    zip_discard(za);
    for (const QString& table :
         QDir(ledora).entryList({QStringLiteral("*.db"), QStringLiteral("*.DB")}, QDir::Files))
        if (fault.isEmpty() && !names.contains(table, Qt::CaseInsensitive))
            fault = QStringLiteral("manca %1 nell'archivio").arg(table);
    return fault;
}

} // namespace

void TstCrashTrials::backup() {
    if (Fixture::onServer())
        QSKIP("the day archive of an archive on a server is tried with the server's own faults");
    Fixture fx;
    fx.loadReferenceData();
    const QDate day(2001, 12, 11);
    seed(kLedora, 1, day, 1, 20);
    const QString dir = fx.root() + QStringLiteral("/Salvataggi");
    QDir().mkpath(dir);
    Fixture::setHeader({{"NumRegCassa1", 20}, {"DirBackUp", dir}});
    const QString archive = QDir(dir).absoluteFilePath(ClosingArchives::NomeArchivio(1, day));
    Tally t(QStringLiteral("backup"));
    Runner r(t, fx.root());
    qint64 full = -1;
    const int trials = trialsPerWriter();
    int archivesRead = 0, archivesMissing = 0;
    bool hadArchive = false;
    for (int i = 0; i < trials; ++i) {
        const bool killed =
            r.run({QStringLiteral("backup"), fx.ledora(), day.toString(Qt::ISODate)},
                  full < 0 ? -1 : randomDelay(full));
        if (full < 0)
            full = r.lastMs();
        ++t.trials;
        const Check c = checkRegistrations(kLedora);
        t.add(c);
        if (c.registrations != 20)
            t.fault(QStringLiteral("prova %1: %2 registrazioni dopo il salvataggio")
                        .arg(i)
                        .arg(c.registrations));
        if (QFileInfo::exists(archive)) {
            ++archivesRead;
            const QString f = zipFault(archive, fx.ledora());
            if (!f.isEmpty())
                t.fault(QStringLiteral("prova %1: %2").arg(i).arg(f));
        } else {
            ++archivesMissing;
            if (!killed)
                t.fault(QStringLiteral("prova %1: nessun archivio dopo un salvataggio riuscito")
                            .arg(i));
            else if (hadArchive) // the new archive takes the old one's place only when whole
                t.fault(QStringLiteral("prova %1: l'archivio precedente è sparito").arg(i));
        }
        hadArchive = QFileInfo::exists(archive);
        if (i % 10 == 0) { // a retry completes
            const ClosingArchives::EsitoSalvataggio e = ClosingArchives::SalvataggioArchivi(1, day);
            QVERIFY2(e.riuscito, qPrintable(e.errore));
            QCOMPARE(zipFault(archive, fx.ledora()), QString());
            hadArchive = true;
            // what the killed backups left behind (their snapshots beside the archive, their
            // unfinished archives, their locks) goes with the one that completes
            QCOMPARE(leftIn(dir), QStringList{QFileInfo(archive).fileName()});
        }
        adminCheck(t, i, trials);
    }
    std::printf("RELIABILITY backup   archives read back=%d, none on disk after a kill=%d\n",
                archivesRead, archivesMissing);
    t.print();
    QCOMPARE(t.halfWritten, 0);
}

void TstCrashTrials::merge() {
    Fixture fx;
    fx.loadReferenceData();
    QTemporaryDir sources;
    // the empty archive tables a secondary desk exports, copied for each trial
    const QString empty = sources.path() + QStringLiteral("/vuote");
    QDir().mkpath(empty);
    const QStringList masks = ClosingArchives::MaschereEsportazione(false);
    if (Fixture::onServer()) {
        for (const QString& table : store::Schema::archiveTables())
            store::TableFiles::create(empty, store::Schema::table(table));
    } else {
        ClosingArchives::CopiaFileElenco(fx.ledora(), masks, empty);
    }
    Tally t(QStringLiteral("merge"));
    Runner r(t, fx.root());
    qint64 full = -1;
    const int trials = trialsPerWriter(), each = 3;
    const QDate base(2002, 3, 1);
    const QStringList tables{"Movimenti", "Colonne", "Finanziario", "Assegni"};
    for (int i = 0; i < trials; ++i) {
        const QString source = sources.path() + QStringLiteral("/prova%1").arg(i);
        QDir().mkpath(source);
        for (const QString& f : QDir(empty).entryList(QDir::Files))
            QFile::copy(empty + '/' + f, source + '/' + f);
        store::AliasRegistry::add(QStringLiteral("Sorgente"), QStringLiteral("PARADOX"),
                                  {QStringLiteral("PATH=") + source});
        seed(QStringLiteral("Sorgente"), 2, base.addDays(i), 1, each);
        QVector<qint64> before, added;
        for (const QString& tb : tables) {
            before << rowCount(kLedora, tb);
            added << rowCount(QStringLiteral("Sorgente"), tb);
        }
        store::Connection::closeAll();
        store::AliasRegistry::remove(QStringLiteral("Sorgente"));
        r.run({QStringLiteral("merge"), fx.ledoraWhere(), source},
              full < 0 ? -1 : randomDelay(full));
        if (full < 0)
            full = r.lastMs();
        ++t.trials;
        t.add(checkRegistrations(kLedora));
        int whole = 0, none = 0;
        for (int k = 0; k < tables.size(); ++k) {
            const qint64 n = rowCount(kLedora, tables[k]);
            whole += n == before[k] + added[k];
            none += n == before[k];
        }
        if (none == tables.size()) {
            store::Connection::closeAll();
            QString out;
            const int rc = cassaAdmin({QStringLiteral("fondi"), source}, &out);
            if (rc != 0)
                t.fault(QStringLiteral("prova %1: la fusione ripetuta dà %2: %3")
                            .arg(i)
                            .arg(rc)
                            .arg(out));
            for (int k = 0; k < tables.size(); ++k)
                if (rowCount(kLedora, tables[k]) != before[k] + added[k])
                    t.fault(QStringLiteral("prova %1: %2 non fusa dalla ripetizione")
                                .arg(i)
                                .arg(tables[k]));
        } else if (whole != tables.size()) {
            t.fault(QStringLiteral("prova %1: fusione a metà (%2 tabelle su %3)")
                        .arg(i)
                        .arg(whole)
                        .arg(tables.size()));
        }
        store::Connection::closeAll();
        QDir(source).removeRecursively();
        adminCheck(t, i, trials);
    }
    t.print();
    QCOMPARE(t.halfWritten, 0);
}

int main(int argc, char** argv) {
    if (argc > 1 && qstrcmp(argv[1], "--writer") == 0) {
        QCoreApplication app(argc, argv);
        return runWriter(app.arguments().mid(2));
    }
    // the trials run longer than QTest's default watchdog allows one test function
    if (qEnvironmentVariableIsEmpty("QTEST_FUNCTION_TIMEOUT"))
        qputenv("QTEST_FUNCTION_TIMEOUT", "3600000");
    QCoreApplication app(argc, argv);
    TstCrashTrials t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_crashtrials.moc"
