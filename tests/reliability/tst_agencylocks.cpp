// One operation at a time in the agency, on one Ledora: two merges of different folders started
// at the same moment from two workstations (each with its own configuration folder) or from one,
// and a merge started beside a secondary desk's export-and-empty. Each run either does its
// whole work or is refused with the lock's message and writes nothing: no registration ever
// lies half in the archives, half in the export, or half merged. A `fondi` killed midway leaves
// the alias registry as it was and the archives whole.
// VELMORA_LOCK_TRIALS sets the trials of each pairing (5 by default, kept short for CI; give
// 50 or more for a full run).
#include "AdminRun.h"
#include "ClosingArchives.h"
#include "DmChiusura.h"
#include "DmFusione.h"
#include "Fixture.h"
#include "Trials.h"

#include "store/AliasRegistry.h"
#include "store/Connection.h"
#include "store/Query.h"
#include "store/Schema.h"
#include "store/StoreError.h"
#include "store/Table.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QSysInfo>
#include <QtTest>

#include <cstdio>
#include <signal.h>

using namespace trials;

namespace {

// `kTables` fixes the order of the counts in every `rowsOf` vector and `text` string.
const QString kLedora = QStringLiteral("Ledora");
const QStringList kTables{"Movimenti", "Colonne", "Finanziario", "Titoli", "Assegni"};
const QDate kBase(2002, 3, 1);
constexpr int kRegistrations = 60; // in each folder merged: long enough to meet another run

// An unset, zero or negative value gives the default of 5.
int trialsPerPairing() {
    const int n = qEnvironmentVariableIntValue("VELMORA_LOCK_TRIALS");
    return n > 0 ? n : 5;
}

// ---- the children: one operation each, started together -------------------------------------

// Exit codes of a child: done, refused by the agency lock, failed otherwise.
constexpr int kDone = 0, kRefused = 1, kFailed = 2;

// Recognises the agency lock's refusal by a fixed fragment of its message.
bool lockRefusal(const QString& message) {
    return message.contains(QStringLiteral(" non è possibile ora: è in corso «"));
}

// argv: --op KIND CONFIG ARG. The child says "R" once it is set up, then waits for a line on
// its input, so that both children of a trial start their work at the same moment.
int runChild(const QStringList& a) {
    // Gets KIND, CONFIG and ARG after "--op"; `value()` gives an empty string for missing ones.
    // The configuration is set first, so every data module below reads that workstation's
    // settings.
    qputenv("VELMORA_CONFIG_DIR", a.value(1).toLocal8Bit());
    const QString kind = a.value(0), arg = a.value(2);
    try {
        // The header and folder are read before "R" is printed, so after the go line only `Fondi`
        // runs, and the two children contend only for the merge itself. Fusa maps to kDone,
        // Bloccata to kRefused, and any other outcome to kFailed, each with the reason on stderr.
        if (kind == QLatin1String("merge")) {
            TDmFusione dm;
            dm.LeggiIntestazione();
            dm.PuntaCartella(arg);
            std::puts("R");
            std::fflush(stdout);
            char go[8];
            // End of input before a line arrives (the parent gone) counts as a failure.
            if (!std::fgets(go, sizeof go, stdin))
                return kFailed;
            const TDmFusione::Risultato r = dm.Fondi();
            if (r.esito == TDmFusione::Esito::Fusa)
                return kDone;
            std::fprintf(stderr, "%s\n", qPrintable(r.motivo));
            return r.esito == TDmFusione::Esito::Bloccata ? kRefused : kFailed;
        }
        if (kind == QLatin1String("export")) {
            TdmChiusura dm;
            std::puts("R");
            std::fflush(stdout);
            char go[8];
            if (!std::fgets(go, sizeof go, stdin))
                return kFailed;
            // Any outcome other than Fatto returns kFailed here. An export counts as refused only
            // when it throws a StoreError carrying the lock's message.
            return ClosingArchives::CopiaESvuotaArchivi(dm, arg, false, QDate(2001, 12, 12)) ==
                           ClosingArchives::EsitoEsportazione::Fatto
                       ? kDone
                       : kFailed;
        }
    } catch (const store::StoreError& e) {
        // The message goes to stderr for the parent to compare. `lockRefusal` decides between
        // refused and failed.
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return lockRefusal(e.message()) ? kRefused : kFailed;
    }
    // Reached only for an unknown KIND.
    return kFailed;
}

// Wraps one child run of this same executable in `--op` mode. `ready` reads stdout until it
// contains 'R' and returns false if the child exits first. `finish` waits up to 300 s, keeps
// stderr trimmed in `err`, and returns -1 for a crash.
struct Child {
    QProcess process;
    QString err;
    void start(const QStringList& args) {
        process.setProcessChannelMode(QProcess::SeparateChannels);
        process.start(QCoreApplication::applicationFilePath(), QStringList{"--op"} + args);
    }
    bool ready() {
        QByteArray out;
        while (!out.contains('R') && process.state() != QProcess::NotRunning) {
            process.waitForReadyRead(1000);
            out += process.readAllStandardOutput();
        }
        return out.contains('R');
    }
    int finish() {
        process.waitForFinished(300000);
        err = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }
};

// Starts the children, lets them go together and gives their exit codes, their messages in
// `errors`.
QVector<int> together(const QVector<QStringList>& args, QStringList& errors) {
    // The parent's connections are closed before the children start. Every child is started first,
    // then each is awaited for readiness, then each gets its go line, so no child begins work
    // while another is still setting up. Codes and errors come back in the order of `args`.
    store::Connection::closeAll();
    std::vector<std::unique_ptr<Child>> children;
    for (const QStringList& a : args) {
        children.push_back(std::make_unique<Child>());
        children.back()->start(a);
    }
    for (auto& c : children)
        if (!c->ready())
            qFatal("child not ready: %s", qPrintable(c->process.readAllStandardError()));
    // written straight to each pipe: QProcess would otherwise send them only when it next
    // waits on that child
    for (auto& c : children) {
        c->process.write("go\n");
        c->process.waitForBytesWritten(10000);
    }
    QVector<int> codes;
    errors.clear();
    for (auto& c : children) {
        codes << c->finish();
        errors << c->err;
    }
    return codes;
}

// ---- the folders -----------------------------------------------------------------------------

// A workstation of its own: configuration folder with Ledora and its own LedoraLocale.
QString workstation(const QString& root, const QString& name, const QString& ledora) {
    // Points `VELMORA_CONFIG_DIR` at the new configuration only for the join, then restores the
    // caller's value, so the parent keeps its own configuration.
    const QString config = root + '/' + name + QStringLiteral("-configurazione");
    const QString local = root + '/' + name + QStringLiteral("-locale");
    QDir().mkpath(config);
    QDir().mkpath(local);
    const QByteArray own = qgetenv("VELMORA_CONFIG_DIR");
    qputenv("VELMORA_CONFIG_DIR", config.toLocal8Bit());
    joinAsWorkstation(ledora, local);
    qputenv("VELMORA_CONFIG_DIR", own);
    return config;
}

// The archive tables of a secondary desk's export with `count` registrations of `cassa`.
void makeTemplate(const QString& dir, int cassa, int count) {
    // Creates empty tables, seeds them through a temporary "Modello" alias and removes the alias
    // again. Connections are closed at the end, so the files can be copied.
    QDir().mkpath(dir);
    for (const QString& t : kTables)
        store::TableFiles::create(dir, store::Schema::table(t));
    store::AliasRegistry::add(QStringLiteral("Modello"), QStringLiteral("PARADOX"),
                              {QStringLiteral("PATH=") + dir});
    seed(QStringLiteral("Modello"), cassa, kBase, 1, count);
    store::AliasRegistry::remove(QStringLiteral("Modello"));
    store::Connection::closeAll();
}

// A copy of a template's tables in `dir`, every row dated `day`.
void copyDated(const QString& from, const QString& dir, const QDate& day) {
    // Only the .db files are copied. Re-dating every row to `day` keeps each trial's merged rows
    // apart in Ledora from the rows of earlier trials.
    QDir().mkpath(dir);
    for (const QString& t : kTables)
        QFile::copy(from + '/' + t + QStringLiteral(".db"), dir + '/' + t + QStringLiteral(".db"));
    for (const QString& t : kTables) {
        store::Query q;
        q.setDirectory(dir);
        q.setSQL(QStringLiteral("Update %1 Set DataRegistrazione = :Giorno").arg(t));
        q.setParam(QStringLiteral("Giorno"), day);
        q.execSQL();
    }
    store::Connection::closeAll();
}

// Rows of each table of a folder of desk `cassa` dated `day` (any date when invalid).
QVector<qint64> rowsOf(const QString& dir, int cassa, const QDate& day = {}) {
    // Gives one count per table in `kTables` order. A missing table file counts as 0, so an
    // emptied or absent folder reads like `none`. A template of 60 VERS registrations of desk 2
    // gives 60/120/120/0/60.
    QVector<qint64> n;
    for (const QString& t : kTables) {
        QString sql = QStringLiteral("Select Count(*) From %1 Where Cassa = %2").arg(t).arg(cassa);
        if (day.isValid())
            sql += QStringLiteral(" And DataRegistrazione = '%1'").arg(day.toString(Qt::ISODate));
        n << (QFileInfo::exists(dir + '/' + t + QStringLiteral(".db")) ? scalarIn(dir, sql) : 0);
    }
    return n;
}

// Joins the counts with '/', e.g. "60/120/120/0/60".
QString text(const QVector<qint64>& n) {
    QStringList parts;
    for (qint64 v : n)
        parts << QString::number(v);
    return parts.join('/');
}

// Adds up one pairing's trials. `fault` counts a trial outcome that fits no allowed case and keeps
// up to 10 texts; `refusal` keeps up to 3 distinct messages. `check` adds a whole-registration
// check's counts and keeps its faults under the same cap of 10.
struct Tally {
    QString pairing;
    int trials = 0, bothDone = 0, refused = 0, mixed = 0, halfWritten = 0;
    qint64 registrations = 0;
    QStringList faults, messages;
    void fault(const QString& f) {
        ++mixed;
        if (faults.size() < 10)
            faults << f;
    }
    void refusal(const QString& message) {
        ++refused;
        if (!messages.contains(message) && messages.size() < 3)
            messages << message;
    }
    void print() const {
        std::printf("RELIABILITY %-34s trials=%d both_done=%d loser_refused=%d mixed=%d "
                    "registrations_checked=%lld half_written=%d\n",
                    qPrintable(pairing), trials, bothDone, refused, mixed,
                    static_cast<long long>(registrations), halfWritten);
        for (const QString& m : messages)
            std::printf("  rifiuto: %s\n", qPrintable(m));
        for (const QString& f : faults)
            std::printf("  %s\n", qPrintable(f));
        std::fflush(stdout);
    }
    void check(const QString& alias) {
        const Check c = checkRegistrations(alias);
        registrations += c.registrations;
        halfWritten += c.halfWritten;
        for (const QString& f : c.faults)
            if (faults.size() < 10)
                faults << f;
    }
};

// The expected refusal of a merge that met another operation.
bool clearRefusal(const QString& message, const QString& loser, const QString& winner) {
    // Compares only up to "(configurazione ", so the configuration path that follows is not
    // checked. The loser, the winner and this machine's host name must all match.
    return message.startsWith(QStringLiteral("«%1» non è possibile ora: è in corso «%2» sulla "
                                             "postazione %3 (configurazione ")
                                  .arg(loser, winner, QSysInfo::machineHostName()));
}

} // namespace

class TstAgencyLocks : public QObject {
    Q_OBJECT
private slots:
    void twoMerges_data();
    void twoMerges();
    void mergeBesideAnExport();
    void killedFondiLeavesTheRegistry();
};

void TstAgencyLocks::twoMerges_data() {
    QTest::addColumn<bool>("oneWorkstation");
    QTest::newRow("two workstations") << false;
    QTest::newRow("one workstation") << true;
}

// Runs `trials` rounds with both workstations pointing at the same Ledora. Each child must have
// merged its whole folder, or have been refused with a clear message and have written nothing.
// Both done counts as the two merges running one after the other.
void TstAgencyLocks::twoMerges() {
    QFETCH(bool, oneWorkstation);
    Fixture fx;
    fx.loadReferenceData();
    const QString root = fx.root();
    const QString a = workstation(root, QStringLiteral("postazione-a"), fx.ledora());
    const QString b =
        oneWorkstation ? a : workstation(root, QStringLiteral("postazione-b"), fx.ledora());
    makeTemplate(root + QStringLiteral("/modello-2"), 2, kRegistrations);
    makeTemplate(root + QStringLiteral("/modello-3"), 3, kRegistrations);
    // Both templates hold the same number of registrations, so the counts of desk 2 also serve as
    // the whole counts for desk 3.
    const QVector<qint64> whole = rowsOf(root + QStringLiteral("/modello-2"), 2);

    Tally t;
    t.pairing = oneWorkstation ? QStringLiteral("merge+merge (one workstation)")
                               : QStringLiteral("merge+merge (two workstations)");
    const int trials = trialsPerPairing();
    for (int i = 0; i < trials; ++i) {
        // Each child gets a day of its own, and no day repeats: trial 0 uses 1 and 2 March 2002,
        // and trial 1 uses 3 and 4 March.
        const QDate dayA = kBase.addDays(2 * i), dayB = kBase.addDays(2 * i + 1);
        const QString srcA = root + QStringLiteral("/fondere-%1-a").arg(i);
        const QString srcB = root + QStringLiteral("/fondere-%1-b").arg(i);
        copyDated(root + QStringLiteral("/modello-2"), srcA, dayA);
        copyDated(root + QStringLiteral("/modello-3"), srcB, dayB);
        QStringList errors;
        const QVector<int> codes = together({{"merge", a, srcA}, {"merge", b, srcB}}, errors);
        ++t.trials;
        const QVector<qint64> inA = rowsOf(fx.ledora(), 2, dayA),
                              inB = rowsOf(fx.ledora(), 3, dayB);
        const QVector<qint64> none(kTables.size(), 0);
        for (int k = 0; k < 2; ++k) {
            const QVector<qint64>& in = k == 0 ? inA : inB;
            if (codes[k] == kDone && in == whole)
                continue;
            if (codes[k] == kRefused && in == none &&
                clearRefusal(errors[k], QStringLiteral("fusione"), QStringLiteral("fusione"))) {
                t.refusal(errors[k]);
                continue;
            }
            t.fault(QStringLiteral("prova %1, fusione %2: uscita %3, righe %4 su %5: %6")
                        .arg(i)
                        .arg(k == 0 ? 'a' : 'b')
                        .arg(codes[k])
                        .arg(text(in), text(whole), errors[k]));
        }
        if (codes[0] == kDone && codes[1] == kDone)
            ++t.bothDone;
        // Both refused is a fault, because one of the two must get the lock.
        if (codes[0] == kRefused && codes[1] == kRefused)
            t.fault(QStringLiteral("prova %1: entrambe rifiutate").arg(i));
        QDir(srcA).removeRecursively();
        QDir(srcB).removeRecursively();
    }
    // After all trials, every registration in Ledora must still be whole.
    t.check(kLedora);
    t.print();
    QCOMPARE(t.mixed, 0);
    QCOMPARE(t.halfWritten, 0);
    QVERIFY(t.registrations > 0);
}

// Each trial restores Ledora to desk 1's registrations and then races desk 1's export-and-empty
// against a merge of desk 2 rows dated `day`. Any pair of codes not handled below, such as a
// failure or both refused, leaves `fine` false.
void TstAgencyLocks::mergeBesideAnExport() {
    Fixture fx;
    fx.loadReferenceData();
    const QString root = fx.root();
    const QString exporting = workstation(root, QStringLiteral("postazione-a"), fx.ledora());
    const QString merging = workstation(root, QStringLiteral("postazione-b"), fx.ledora());
    // the archives' own day (desk 1), put back before each trial, and the export to merge
    const QString own = root + QStringLiteral("/modello-1");
    makeTemplate(own, 1, kRegistrations);
    makeTemplate(root + QStringLiteral("/modello-2"), 2, kRegistrations);
    const QVector<qint64> s0 = rowsOf(own, 1), m = rowsOf(root + QStringLiteral("/modello-2"), 2);
    const QVector<qint64> none(kTables.size(), 0);

    Tally t;
    t.pairing = QStringLiteral("merge+export (two workstations)");
    const int trials = trialsPerPairing();
    for (int i = 0; i < trials; ++i) {
        // Closes all connections before the table files are replaced underneath them.
        store::Connection::closeAll();
        for (const QString& tb : kTables) {
            const QString file = fx.ledora() + '/' + tb + QStringLiteral(".db");
            QFile::remove(file);
            QFile::copy(own + '/' + tb + QStringLiteral(".db"), file);
        }
        const QDate day = kBase.addDays(i);
        const QString src = root + QStringLiteral("/fondere-%1").arg(i);
        const QString dest = root + QStringLiteral("/esportata-%1").arg(i);
        copyDated(root + QStringLiteral("/modello-2"), src, day);
        QDir().mkpath(dest);
        QStringList errors;
        const QVector<int> codes =
            together({{"export", exporting, dest}, {"merge", merging, src}}, errors);
        ++t.trials;
        const QVector<qint64> l1 = rowsOf(fx.ledora(), 1), l2 = rowsOf(fx.ledora(), 2, day);
        const QVector<qint64> d1 = rowsOf(dest, 1), d2 = rowsOf(dest, 2, day);
        const int exported = codes[0], merged = codes[1];
        bool fine = false;
        if (exported == kDone && merged == kDone) {
            // one after the other, in either order
            fine = (d1 == s0 && d2 == none && l1 == none && l2 == m) ||
                   (d1 == s0 && d2 == m && l1 == none && l2 == none);
            ++t.bothDone;
        } else if (exported == kDone && merged == kRefused) {
            fine = d1 == s0 && d2 == none && l1 == none && l2 == none &&
                   clearRefusal(errors[1], QStringLiteral("fusione"),
                                QStringLiteral("chiusura della cassa 1"));
            t.refusal(errors[1]);
        } else if (exported == kRefused && merged == kDone) {
            // The refused export must leave desk 1 in Ledora and create no exported rows, while
            // the merge adds desk 2 in full.
            fine = d1 == none && d2 == none && l1 == s0 && l2 == m &&
                   clearRefusal(errors[0], QStringLiteral("chiusura della cassa 1"),
                                QStringLiteral("fusione"));
            t.refusal(errors[0]);
        }
        if (!fine)
            t.fault(QStringLiteral("prova %1: esportazione %2, fusione %3; Ledora %4 + %5, "
                                   "esportata %6 + %7 (%8 | %9)")
                        .arg(i)
                        .arg(exported)
                        .arg(merged)
                        .arg(text(l1), text(l2), text(d1), text(d2), errors[0], errors[1]));
        // whole registrations on both sides
        t.check(kLedora);
        // A temporary alias lets `checkRegistrations` inspect the exported folder. The folder is
        // checked only when the export ran.
        store::AliasRegistry::add(QStringLiteral("Esportata"), QStringLiteral("PARADOX"),
                                  {QStringLiteral("PATH=") + dest});
        if (exported == kDone)
            t.check(QStringLiteral("Esportata"));
        store::AliasRegistry::remove(QStringLiteral("Esportata"));
        store::Connection::closeAll();
        QDir(src).removeRecursively();
        QDir(dest).removeRecursively();
    }
    t.print();
    QCOMPARE(t.mixed, 0);
    QCOMPARE(t.halfWritten, 0);
}

// The merge writes nothing in the alias registry, so a kill at any moment leaves it as it was;
// the archives get the whole folder or nothing.
void TstAgencyLocks::killedFondiLeavesTheRegistry() {
    Fixture fx;
    fx.loadReferenceData();
    const QString root = fx.root();
    const QString model = root + QStringLiteral("/modello-2");
    makeTemplate(model, 2, 4 * kRegistrations);
    const QVector<qint64> whole = rowsOf(model, 2), none(kTables.size(), 0);
    // Keeps the registry file's bytes, which every trial compares against after its run.
    QFile ini(store::AliasRegistry::registryPath());
    QVERIFY(ini.open(QIODevice::ReadOnly));
    const QByteArray registry = ini.readAll();
    ini.close();

    // The first trial is never killed; it times a full run as `fullMs` and must exit 0. Each later
    // trial kills the process after a random delay below max(fullMs, 2) ms; with fullMs 800 that
    // is 0 to 799 ms. If the run ends first, it is not killed.
    int kills = 0, merged = 0, untouched = 0;
    qint64 fullMs = -1;
    const int trials = trialsPerPairing();
    for (int i = 0; i < trials; ++i) {
        const QDate day = kBase.addDays(i);
        const QString src = root + QStringLiteral("/fondere-%1").arg(i);
        copyDated(model, src, day);
        store::Connection::closeAll();
        QProcess p;
        QElapsedTimer clock;
        clock.start();
        p.start(programPath(QStringLiteral("cassa-admin")), {QStringLiteral("fondi"), src});
        QVERIFY(p.waitForStarted(60000));
        const int delay =
            fullMs < 0 ? -1 : int(QRandomGenerator::global()->bounded(qMax<qint64>(fullMs, 2)));
        if (delay >= 0 && !p.waitForFinished(delay)) {
            ::kill(pid_t(p.processId()), SIGKILL);
            ++kills;
        }
        p.waitForFinished(300000);
        QCOMPARE(p.state(), QProcess::NotRunning);
        if (fullMs < 0) {
            fullMs = clock.elapsed();
            QCOMPARE(p.exitCode(), 0);
        }
        QVERIFY(ini.open(QIODevice::ReadOnly));
        QCOMPARE(ini.readAll(), registry);
        ini.close();
        const QVector<qint64> in = rowsOf(fx.ledora(), 2, day);
        // A killed merge must have merged the whole folder or nothing; any count in between fails
        // the test.
        if (in == whole)
            ++merged;
        else if (in == none)
            ++untouched;
        else
            QFAIL(qPrintable(QStringLiteral("prova %1: fusione a metà (%2 su %3)")
                                 .arg(i)
                                 .arg(text(in), text(whole))));
        // No "Fusione" alias may be left behind by the merge.
        QVERIFY(!store::AliasRegistry::exists(QStringLiteral("Fusione")));
        QDir(src).removeRecursively();
    }
    const Check c = checkRegistrations(kLedora);
    QVERIFY2(c.halfWritten == 0, qPrintable(c.faults.join('\n')));
    std::printf("RELIABILITY %-34s trials=%d kills=%d merged=%d untouched=%d registry_changed=0\n",
                "killed fondi", trials, kills, merged, untouched);
    std::fflush(stdout);
}

// The same executable serves as the child: "--op" as the first argument runs one operation.
// `mid(2)` drops the program path and "--op". Unless the caller has set one, each test function
// gets a time limit of 3600000 ms.
int main(int argc, char** argv) {
    if (argc > 1 && qstrcmp(argv[1], "--op") == 0) {
        QCoreApplication app(argc, argv);
        return runChild(app.arguments().mid(2));
    }
    if (qEnvironmentVariableIsEmpty("QTEST_FUNCTION_TIMEOUT"))
        qputenv("QTEST_FUNCTION_TIMEOUT", "3600000");
    QCoreApplication app(argc, argv);
    TstAgencyLocks t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_agencylocks.moc"
