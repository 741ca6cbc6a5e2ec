// Load benchmark: N workstations post R registrations each on desk 1 of one installation whose
// archives are schemas on a PostgreSQL server, all at the same time. Each workstation is a
// process of this program with a configuration folder and work tables of its own, posting
// through PostRegistration; every posting is timed from its start to its return (the archive
// transaction committed and the work tables ready for the next registration). The numbers and
// the desk's counter are checked afterwards. Then N processes write the same rows through libpq
// directly, with the same transactions and table locks, and their work tables through the
// sqlite3 library, timed the same way (and to their commit as well, which the suite's posting
// does not show from outside). The last line gives the suite's throughput and latency and the
// ratio of the two wall times.
#include "../PostingBench.h"

#include "foundation/Installation.h"
#include "foundation/MessageService.h"
#include "store/AliasRegistry.h"
#include "store/Aliases.h"
#include "store/Connection.h"
#include "store/Query.h"
#include "store/Schema.h"
#include "store/Table.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <exception>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

using namespace postbench;

// The hidden mode of the workstations this program starts: --postazione KIND, where KIND says
// who writes the rows.
const QString kWorkerFlag = QStringLiteral("--postazione");
const QString kSuite = QStringLiteral("suite");
const QString kLibpq = QStringLiteral("libpq");
// what a workstation writes when it is ready, and waits for before its first posting
const QByteArray kReady = "pronto";
const QByteArray kGo = "via\n";

struct Arguments {
    QString server;
    int workstations = 3;
    int registrations = 1000;
    // a workstation's
    QString worker, schema, folder;
};

void usage() {
    std::fprintf(
        stderr,
        "uso: bench-load --server CONNINFO [--workstations N] [--registrations R]\n"
        "  N postazioni (3 se non indicato), ognuna un processo con la propria cartella di\n"
        "  configurazione, registrano R movimenti ciascuna (1000 se non indicato) sulla cassa 1\n"
        "  di un'installazione temporanea sul server PostgreSQL indicato da CONNINFO (stringa di\n"
        "  connessione di libpq, senza password); poi N processi scrivono le stesse righe\n"
        "  direttamente con libpq. L'ultima riga riassume: registrazioni al secondo, latenza\n"
        "  p50 e p99 di una registrazione, rapporto tra i tempi della suite e quelli di libpq.\n"
        "Serve un server PostgreSQL: indicarlo con --server.\n");
}

// False on anything but the options above, each value given once and the numbers positive.
bool parse(const QStringList& args, Arguments* a) {
    for (int i = 1; i < args.size(); ++i) {
        const QString& flag = args[i];
        if (i + 1 >= args.size())
            return false;
        const QString value = args[++i];
        bool ok = true;
        if (flag == QLatin1String("--server"))
            a->server = value;
        else if (flag == QLatin1String("--workstations"))
            a->workstations = value.toInt(&ok);
        else if (flag == QLatin1String("--registrations"))
            a->registrations = value.toInt(&ok);
        else if (flag == kWorkerFlag)
            a->worker = value;
        else if (flag == QLatin1String("--schema"))
            a->schema = value;
        else if (flag == QLatin1String("--cartella"))
            a->folder = value;
        else
            return false;
        if (!ok)
            return false;
    }
    return !a->server.trimmed().isEmpty() && a->workstations > 0 && a->registrations > 0;
}

qint64 nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// ---------------------------------------------------------------- a workstation

// The times of one workstation's postings, written to its folder for the benchmark to read:
// the first line the start and the end of its run, then for each posting its duration and the
// time to its archive transaction's commit (0 where that is not seen from outside), all in
// nanoseconds of the machine's monotonic clock (the same in every process).
class Timings {
public:
    explicit Timings(int count) {
        latencies_.reserve(count);
        commits_.reserve(count);
    }
    void start() { start_ = nowNs(); }
    void begin() {
        begin_ = nowNs();
        commit_ = 0;
    }
    void committed() { commit_ = nowNs() - begin_; }
    void end() {
        latencies_.push_back(nowNs() - begin_);
        commits_.push_back(commit_);
    }
    void save(const QString& folder) const {
        QFile f(QDir(folder).filePath(QStringLiteral("tempi.txt")));
        if (!f.open(QIODevice::WriteOnly | QIODevice::Text))
            throw std::runtime_error("impossibile scrivere i tempi della postazione");
        QTextStream out(&f);
        out << start_ << ' ' << nowNs() << '\n';
        for (size_t i = 0; i < latencies_.size(); ++i)
            out << latencies_[i] << ' ' << commits_[i] << '\n';
    }

private:
    qint64 start_ = 0, begin_ = 0, commit_ = 0;
    std::vector<qint64> latencies_, commits_;
};

// Says it is ready and waits for the benchmark's signal, so that all the workstations start
// together.
void awaitStart() {
    std::printf("%s\n", kReady.constData());
    std::fflush(stdout);
    char line[16];
    if (!std::fgets(line, sizeof line, stdin))
        throw std::runtime_error("il segnale di partenza non è arrivato");
}

// A workstation of the installation whose Ledora is `schema`: its own configuration folder,
// its work tables, the entry's data module.
void postThroughTheSuite(const Arguments& a) {
    qputenv("VELMORA_CONFIG_DIR", QDir(a.folder).filePath(QStringLiteral("config")).toLocal8Bit());
    const QString local = QDir(a.folder).filePath(QStringLiteral("locale"));
    QDir().mkpath(local);
    store::AliasRegistry::add(
        store::kLedora, QStringLiteral("POSTGRESQL"),
        {QStringLiteral("CONNINFO=") + a.server, QStringLiteral("SCHEMA=") + a.schema});
    store::AliasRegistry::add(store::kLedoraLocale, QStringLiteral("PARADOX"),
                              {QStringLiteral("PATH=") + local});
    store::Schema::createAll(store::kLedoraLocale, local);
    ScopedMessageRecorder quiet; // the "number taken" boxes
    TDmGiroContoFinanziario dm;
    dm.ReadHeader();
    dm.OpenWorkTables();
    dm.NewRegistration();
    Timings t(a.registrations);
    awaitStart();
    t.start();
    for (int i = 0; i < a.registrations; ++i) {
        fillRegistration(dm, i);
        t.begin();
        dm.PostRegistration(400);
        t.end();
    }
    t.save(a.folder);
}

// The same rows through libpq, the work tables through the sqlite3 library.
void postThroughLibpq(const Arguments& a) {
    qputenv("VELMORA_CONFIG_DIR", QDir(a.folder).filePath(QStringLiteral("config")).toLocal8Bit());
    ServerArchive archive(a.server, a.schema);
    RawWorkTables local(QDir(a.folder).filePath(QStringLiteral("locale")));
    local.refill(1);
    Timings t(a.registrations);
    awaitStart();
    t.start();
    for (int i = 0; i < a.registrations; ++i) {
        local.fill();
        t.begin();
        const int n = archive.post(i);
        t.committed();
        local.refill(n + 1);
        t.end();
    }
    t.save(a.folder);
}

int workstation(const Arguments& a) {
    try {
        if (a.worker == kSuite)
            postThroughTheSuite(a);
        else if (a.worker == kLibpq)
            postThroughLibpq(a);
        else
            return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Postazione %s: %s\n", qPrintable(a.folder), e.what());
        return 1;
    }
    return 0;
}

// ---------------------------------------------------------------- the benchmark

struct Run {
    bool ok = false;
    qint64 wallNs = 0;
    std::vector<qint64> latencies; // every posting's, sorted
    std::vector<qint64> commits;   // the same to the archive's commit, sorted; empty if unseen
};

double percentileMs(const std::vector<qint64>& sorted, double p) {
    if (sorted.empty())
        return 0;
    const size_t rank = size_t(std::ceil(p * double(sorted.size())));
    return double(sorted[std::min(sorted.size(), std::max<size_t>(rank, 1)) - 1]) / 1e6;
}

// Starts the workstations in folders under `dir`, lets them post together, and gathers their
// times.
Run runWorkstations(const Arguments& a, const QString& kind, const QString& schema,
                    const QString& dir) {
    Run run;
    std::vector<std::unique_ptr<QProcess>> procs;
    QStringList folders;
    auto stopAll = qScopeGuard([&] {
        for (auto& p : procs)
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(10000);
            }
    });
    for (int k = 0; k < a.workstations; ++k) {
        const QString folder = QDir(dir).filePath(QStringLiteral("postazione-%1").arg(k + 1));
        QDir().mkpath(folder);
        folders << folder;
        auto p = std::make_unique<QProcess>();
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start(QCoreApplication::applicationFilePath(),
                 {kWorkerFlag, kind, QStringLiteral("--server"), a.server,
                  QStringLiteral("--schema"), schema, QStringLiteral("--registrations"),
                  QString::number(a.registrations), QStringLiteral("--cartella"), folder});
        procs.push_back(std::move(p));
    }
    for (int k = 0; k < a.workstations; ++k) {
        QProcess& p = *procs[size_t(k)];
        bool ready = false;
        while (!ready) {
            while (!ready && p.canReadLine())
                ready = p.readLine().trimmed() == kReady;
            if (!ready && !p.waitForReadyRead(120000)) {
                std::fprintf(stderr, "La postazione %d (%s) non si è avviata.\n", k + 1,
                             qPrintable(kind));
                return run;
            }
        }
    }
    for (auto& p : procs) {
        p->write(kGo);
        p->waitForBytesWritten(10000);
    }
    bool failed = false;
    for (int k = 0; k < a.workstations; ++k) {
        QProcess& p = *procs[size_t(k)];
        if (!p.waitForFinished(3600000) || p.exitStatus() != QProcess::NormalExit ||
            p.exitCode() != 0) {
            std::fprintf(stderr, "La postazione %d (%s) è terminata con un errore (codice %d).\n",
                         k + 1, qPrintable(kind), p.exitCode());
            failed = true;
        }
    }
    if (failed)
        return run;
    qint64 first = 0, last = 0;
    for (int k = 0; k < a.workstations; ++k) {
        QFile f(QDir(folders[k]).filePath(QStringLiteral("tempi.txt")));
        if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
            std::fprintf(stderr, "Mancano i tempi della postazione %d (%s).\n", k + 1,
                         qPrintable(kind));
            return run;
        }
        QTextStream in(&f);
        qint64 start = 0, end = 0;
        in >> start >> end;
        first = k == 0 ? start : std::min(first, start);
        last = std::max(last, end);
        for (int i = 0; i < a.registrations; ++i) {
            qint64 ns = 0, commit = 0;
            in >> ns >> commit;
            run.latencies.push_back(ns);
            if (commit > 0)
                run.commits.push_back(commit);
        }
        if (in.status() != QTextStream::Ok) {
            std::fprintf(stderr, "I tempi della postazione %d (%s) sono incompleti.\n", k + 1,
                         qPrintable(kind));
            return run;
        }
    }
    std::sort(run.latencies.begin(), run.latencies.end());
    std::sort(run.commits.begin(), run.commits.end());
    run.wallNs = last - first;
    run.ok = true;
    return run;
}

qint64 scalar(const QString& sql) {
    store::Query q(store::kLedora, sql);
    q.open();
    const qint64 v = q.fields(0).asInteger();
    q.close();
    return v;
}

// The Ledora the registry names holds `expected` whole registrations of desk 1, numbered 1 to
// `expected` without a gap or a repeat, and the desk's counter says `expected`. Each fault is
// written out; false when there is any.
bool verify(const char* what, int expected) {
    store::Connection::closeAll();
    const qint64 registrations = scalar(QStringLiteral("Select Count(*) From Movimenti"));
    const qint64 distinct = scalar(QStringLiteral(
        "Select Count(Distinct NumeroRegistrazione) From Movimenti Where Cassa = 1"));
    const qint64 lowest = scalar(QStringLiteral("Select Min(NumeroRegistrazione) From Movimenti"));
    const qint64 highest = scalar(QStringLiteral("Select Max(NumeroRegistrazione) From Movimenti"));
    store::Table h(store::kLedora, QStringLiteral("IntestazioneAgenzia"));
    h.open();
    const qint64 counter = h["NumRegCassa1"].asInteger();
    h.close();
    // every registration has 1 column line, 4 money lines (the drawer and 3 banks), 4 cheques
    const struct {
        const char* table;
        int each;
    } lines[] = {{"Colonne", 1}, {"Finanziario", 4}, {"Assegni", 4}};

    QStringList faults;
    if (registrations != expected)
        faults << QStringLiteral("%1 registrazioni invece di %2.").arg(registrations).arg(expected);
    if (distinct != expected)
        faults << QStringLiteral("%1 numeri distinti invece di %2.").arg(distinct).arg(expected);
    if (lowest != 1 || highest != expected)
        faults << QStringLiteral("numeri da %1 a %2 invece che da 1 a %3.")
                      .arg(lowest)
                      .arg(highest)
                      .arg(expected);
    if (counter != expected)
        faults << QStringLiteral("il contatore della cassa 1 è %1 invece di %2.")
                      .arg(counter)
                      .arg(expected);
    for (const auto& l : lines) {
        const qint64 n = scalar(QStringLiteral("Select Count(*) From ") + QLatin1String(l.table));
        if (n != qint64(l.each) * expected)
            faults << QStringLiteral("%1 righe in %2 invece di %3.")
                          .arg(n)
                          .arg(QLatin1String(l.table))
                          .arg(qint64(l.each) * expected);
    }
    for (const QString& f : std::as_const(faults))
        std::fprintf(stderr, "Controllo non superato (%s): %s\n", what, qPrintable(f));
    if (!faults.isEmpty())
        return false;
    std::printf("load: %s checked: %lld registrations, %lld distinct numbers, counter %lld\n", what,
                registrations, distinct, counter);
    return true;
}

void report(const char* what, const Arguments& a, const Run& r) {
    const int total = a.workstations * a.registrations;
    qint64 sum = 0;
    for (qint64 ns : r.latencies)
        sum += ns;
    std::printf("load: %s: %d workstations x %d registrations, wall %.3f s, %.1f reg/s; posting "
                "latency p50 %.2f ms, p99 %.2f ms, max %.2f ms, mean %.2f ms\n",
                what, a.workstations, a.registrations, r.wallNs / 1e9, total / (r.wallNs / 1e9),
                percentileMs(r.latencies, 0.5), percentileMs(r.latencies, 0.99),
                percentileMs(r.latencies, 1.0), sum / 1e6 / double(r.latencies.size()));
    if (r.commits.size() == r.latencies.size())
        std::printf("load: %s: to the archive's commit p50 %.2f ms, p99 %.2f ms\n", what,
                    percentileMs(r.commits, 0.5), percentileMs(r.commits, 0.99));
}

int benchmark(const Arguments& a) {
    QTemporaryDir root(QDir::tempPath() + QStringLiteral("/bench-load-XXXXXX"));
    if (!root.isValid()) {
        std::fprintf(stderr, "Impossibile creare la cartella temporanea (%s).\n",
                     qPrintable(root.errorString()));
        return 1;
    }
    const auto at = [&](const char* name) {
        return QDir(root.path()).filePath(QLatin1String(name));
    };
    qputenv("VELMORA_CONFIG_DIR", at("config").toLocal8Bit());
    ScopedMessageRecorder quiet;
    const QString prefix = QStringLiteral("load%1").arg(QCoreApplication::applicationPid());
    QStringList made; // the prefixes of the installations made on the server
    auto dropAll = qScopeGuard([&] {
        try {
            store::Connection::closeAll();
            dropSchemas(a.server, made);
            store::Connection::closeAll();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "Schemi %s* non eliminati dal server: %s\n", qPrintable(prefix),
                         e.what());
        }
    });
    auto install = [&](const char* name) {
        Installation::Options o;
        o.workingDate = QDate(2001, 12, 11);
        o.server = a.server;
        o.schemaPrefix = prefix + QLatin1String(name);
        o.replace = true;
        made << o.schemaPrefix;
        Installation::create(at(name), o);
        return Installation::serverSchema(store::kLedora, o.schemaPrefix);
    };
    const int total = a.workstations * a.registrations;

    const QString suiteSchema = install("suite");
    writeReference(store::kLedora);
    store::Connection::closeAll();
    const Run mine = runWorkstations(a, kSuite, suiteSchema, at("postazioni-suite"));
    if (!mine.ok || !verify("suite", total))
        return 1;

    const QString rawSchema = install("libpq");
    store::Connection::closeAll();
    const Run base = runWorkstations(a, kLibpq, rawSchema, at("postazioni-libpq"));
    if (!base.ok || !verify("baseline", total))
        return 1;

    report("suite", a, mine);
    report("baseline (libpq)", a, base);
    std::printf("LOAD workstations=%d registrations=%d reg/s=%.1f p50=%.1fms p99=%.1fms "
                "ratio=%.2f\n",
                a.workstations, total, total / (mine.wallNs / 1e9),
                percentileMs(mine.latencies, 0.5), percentileMs(mine.latencies, 0.99),
                double(mine.wallNs) / double(base.wallNs));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // runs without a display: the windows' code is measured, nothing is shown
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Arguments a;
    if (!parse(app.arguments(), &a)) {
        usage();
        return 2;
    }
    if (!a.worker.isEmpty())
        return workstation(a);
    try {
        return benchmark(a);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench-load: %s\n", e.what());
        return 1;
    }
}
