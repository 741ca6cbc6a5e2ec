/*
 * Provides the shared helpers of the reliability tests. `seed` writes whole registrations straight
 * into an alias's tables. `checkRegistrations` compares each Movimenti row's line counts with
 * `shapeOf` its causale and then counts lines that have no Movimenti row. `joinAsWorkstation` and
 * `ChildWorkstation` set up a second workstation through the `VELMORA_CONFIG_DIR` variable and the
 * alias registry, which all helpers share. `postRegistrations` drives the entry's data module, and
 * with a `recovered` callback it retries across lost connections that the server-fault helpers
 * cause. `cassaAdmin` runs the admin program as a child process.
 */
#include "Trials.h"

#include "AdminRun.h"

#include "DmGiroContoFinanziario.h"
#include "Fixture.h"

#include "foundation/MessageService.h"
#include "store/Table.h"

#include "store/AliasRegistry.h"
#include "store/Connection.h"
#include "store/Query.h"
#include "store/Schema.h"
#include "store/StoreError.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <functional>

namespace trials {

// Only GIRO and MO01 have shapes of their own; every other causale, including the VERS that `seed`
// writes, is expected to have 2 Colonne, 2 Finanziario and 1 Assegni line.
Shape shapeOf(const QString& causale) {
    if (causale == QLatin1String("GIRO"))
        return {1, 2, 1};
    if (causale == QLatin1String("MO01"))
        return {3, 4, 0};
    return {2, 2, 1};
}

// Each registration is numbered n = firstNumber + i and shares its Cassa, number and date key with
// its lines. For example, firstNumber 1 and count 3 write registrations 1, 2 and 3, each with 1
// Movimenti, 2 Colonne, 2 Finanziario and 1 Assegni row, which is 2/2/1 and matches `shapeOf` for
// VERS.
void seed(const QString& alias, int cassa, const QDate& data, int firstNumber, int count) {
    for (int i = 0; i < count; ++i) {
        const int n = firstNumber + i;
        const QVariantMap key{
            {"Cassa", cassa}, {"NumeroRegistrazione", n}, {"DataRegistrazione", data}};
        // Takes `m` by value and adds the three key fields to it. With `causale` false (the
        // Assegni row) the row gets the key but no CausaleMastrino. The cheque number comes from
        // n, so cheques of different registrations differ.
        auto with = [&](QVariantMap m, bool causale = true) {
            for (auto it = key.begin(); it != key.end(); ++it)
                m.insert(it.key(), it.value());
            if (causale)
                m.insert(QStringLiteral("CausaleMastrino"), QStringLiteral("VERS"));
            return m;
        };
        Fixture::addRow(
            alias, QStringLiteral("Movimenti"),
            with({{"TotaleOperazione", 20.0}, {"DescrizioneOperazione", "VERSAMENTO"}}));
        Fixture::addRow(alias, QStringLiteral("Colonne"),
                        with({{"Colonna", "CASS"}, {"ColonnaEntrata", 12.0}}));
        Fixture::addRow(alias, QStringLiteral("Colonne"),
                        with({{"Colonna", "AGEN"}, {"ColonnaEntrata", 8.0}}));
        Fixture::addRow(alias, QStringLiteral("Finanziario"),
                        with({{"ABICAB", "000000001"},
                              {"NumeroCC", "00000000000000000000"},
                              {"Ragioneria", 1},
                              {"ContanteEuro", 15.0},
                              {"AssegnoEuro", 5.0}}));
        Fixture::addRow(alias, QStringLiteral("Finanziario"),
                        with({{"ABICAB", "306901600"},
                              {"NumeroCC", "000000012345"},
                              {"Ragioneria", 1},
                              {"ContanteEuro", -20.0}}));
        Fixture::addRow(alias, QStringLiteral("Assegni"),
                        with({{"ABI", "3069"},
                              {"CAB", "01600"},
                              {"NumeroAssegno", QString::number(n)},
                              {"TipoPagamento", "B"},
                              {"ImportoEuro", 5.0}},
                             false));
    }
}

namespace {

// The correlation that ties a line `x` to its Movimenti row `m` on all three key fields. It is
// used both ways: to count a registration's lines and to find lines without a registration.
const QString kSame =
    QStringLiteral("x.Cassa = m.Cassa And x.NumeroRegistrazione = m.NumeroRegistrazione "
                   "And x.DataRegistrazione = m.DataRegistrazione");

} // namespace

// Makes one pass over Movimenti, where each row brings its three correlated line counts. A GIRO
// row with 1/0/1 lines instead of 1/2/1 adds one to halfWritten and yields the fault text "righe
// 1/0/1". A second pass then counts orphan lines in each table.
Check checkRegistrations(const QString& alias) {
    Check c;
    store::Query q(alias,
                   QStringLiteral("Select m.Cassa, m.NumeroRegistrazione, m.DataRegistrazione, "
                                  "m.CausaleMastrino, "
                                  "(Select Count(*) From Colonne x Where %1), "
                                  "(Select Count(*) From Finanziario x Where %1), "
                                  "(Select Count(*) From Assegni x Where %1) From Movimenti m")
                       .arg(kSame));
    q.open();
    for (q.first(); !q.eof(); q.next()) {
        ++c.registrations;
        const Shape s = shapeOf(q.fields(3).asString());
        const int col = int(q.fields(4).asInteger()), fin = int(q.fields(5).asInteger()),
                  ass = int(q.fields(6).asInteger());
        if (col != s.colonne || fin != s.finanziario || ass != s.assegni) {
            ++c.halfWritten;
            // Only the first five per-registration faults are kept as text; halfWritten still
            // counts every one.
            if (c.faults.size() < 5)
                c.faults << QStringLiteral("cassa %1 n. %2 del %3 (%4): righe %5/%6/%7")
                                .arg(q.fields(0).asInteger())
                                .arg(q.fields(1).asInteger())
                                .arg(q.fields(2).asDate().toString(QStringLiteral("dd/MM/yyyy")),
                                     q.fields(3).asString())
                                .arg(col)
                                .arg(fin)
                                .arg(ass);
        }
    }
    q.close();
    // Each orphan line adds one to halfWritten, so the total can exceed the number of
    // registrations. Orphan faults add at most one text per table and are not capped at five.
    for (const char* t : {"Colonne", "Finanziario", "Assegni"}) {
        const qint64 orphans = scalar(
            alias,
            QStringLiteral("Select Count(*) From %1 x Where Not Exists (Select 1 From Movimenti m "
                           "Where %2)")
                .arg(QLatin1String(t), kSame));
        if (orphans) {
            c.halfWritten += int(orphans);
            c.faults << QStringLiteral("%1: %2 righe senza registrazione")
                            .arg(QLatin1String(t))
                            .arg(orphans);
        }
    }
    return c;
}

// Reads the first field of the first row through a registered alias. `scalarIn` does the same on a
// table folder given by path, for folders that have no alias.
qint64 scalar(const QString& alias, const QString& sql) {
    store::Query q(alias, sql);
    q.open();
    const qint64 v = q.fields(0).asInteger();
    q.close();
    return v;
}

qint64 scalarIn(const QString& dir, const QString& sql) {
    store::Query q;
    q.setDirectory(dir);
    q.setSQL(sql);
    q.open();
    const qint64 v = q.fields(0).asInteger();
    q.close();
    return v;
}

qint64 rowCount(const QString& alias, const QString& table) {
    return scalar(alias, QStringLiteral("Select Count(*) From ") + table);
}

// Registers Ledora in the current configuration, then adds LedoraLocale as a PARADOX alias on
// `local` and creates every table there, so the workstation starts with empty work tables.
void joinAsWorkstation(const QString& ledora, const QString& local) {
    Fixture::registerLedora(ledora);
    store::AliasRegistry::add(QStringLiteral("LedoraLocale"), QStringLiteral("PARADOX"),
                              {QStringLiteral("PATH=") + local});
    store::Schema::createAll(QStringLiteral("LedoraLocale"), local);
}

namespace {
// A workstation of an archive on a server keeps its folders in the installation's root.
QString besides(const QString& ledora) {
    // For "postgresql:SCHEMA:ROOT", `section(':', 2)` keeps everything from the third field on, so
    // "postgresql:s:/inst" gives "/inst". A plain folder gives its parent folder.
    return ledora.startsWith(QLatin1String("postgresql:")) ? ledora.section(':', 2)
                                                           : QFileInfo(ledora).absolutePath();
}
} // namespace

// The trailing XXXXXX in each template is replaced by QTemporaryDir, so every child gets distinct
// folders. The variable is set to the new configuration before the join, so the join's settings go
// to that configuration.
ChildWorkstation::ChildWorkstation(const QString& ledora)
    : config(besides(ledora) + QStringLiteral("/postazione-XXXXXX")),
      local(besides(ledora) + QStringLiteral("/locale-XXXXXX")) {
    qputenv("VELMORA_CONFIG_DIR", config.path().toLocal8Bit());
    joinAsWorkstation(ledora, local.path());
}

// Includes hidden and system entries, leaves out "." and "..", and sorts by name.
QStringList leftIn(const QString& dir) {
    return QDir(dir).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// The data module reads its header, opens the work tables and lays out the first registration
// before `ready` runs. Each pass edits the current TbMovimentiTmp row to GIRO, sets the CASS
// column's entry to 15 and adds the drawer, bank and cheque rows to LedoraLocale's work tables. A
// negative `count` never ends the loop.
void postRegistrations(int count, void (*ready)(), void (*recovered)()) {
    const QString L = QStringLiteral("LedoraLocale");
    ScopedMessageRecorder quiet; // the "number taken" boxes
    TDmGiroContoFinanziario dm;
    dm.ReadHeader();
    dm.OpenWorkTables();
    dm.NewRegistration();
    if (ready)
        ready();
    for (int i = 0; count < 0 || i < count; ++i) {
        store::Table& m = *dm.TbMovimentiTmp;
        m.edit();
        m["CausaleMastrino"].setAsString(QStringLiteral("GIRO"));
        m["DescrizioneOperazione"].setAsString(QStringLiteral("PROVA %1").arg(i));
        m.post();
        store::Table& c = *dm.TbColonneTmp;
        for (c.first(); !c.eof(); c.next())
            if (c["Colonna"].asString() == QLatin1String("CASS")) {
                c.edit();
                c["ColonnaEntrata"].setAsFloat(15);
                c.post();
            }
        Fixture::addRow(L, QStringLiteral("CassettoTmp"),
                        {{"Cassa", 1}, {"ContanteEuro", 10.0}, {"AssegnoEuro", 5.0}});
        Fixture::addRow(L, QStringLiteral("FinanziarioTmp"),
                        {{"ABICAB", "306901600"},
                         {"NumeroCC", "000000012345"},
                         {"Ragioneria", 1},
                         {"DataValuta", QDate(2001, 12, 11)},
                         {"DataEC", QDate(2001, 12, 11)},
                         {"ContanteEuro", -15.0}});
        // The cheque number is the pass index, so no two cheques of one run share a number.
        Fixture::addRow(L, QStringLiteral("AssegniTmp"),
                        {{"ABI", "3069"},
                         {"CAB", "01600"},
                         {"NumeroAssegno", QString::number(i)},
                         {"TipoPagamento", "B"},
                         {"DataAssegno", QDate(2001, 12, 1)},
                         {"ImportoEuro", 5.0}});
        // Without `recovered`, a failing post throws straight out of the function, and no retry
        // happens.
        if (!recovered) {
            dm.PostRegistration(15);
            continue;
        }
        // the connection lost: the registration stays in the work tables and is posted again,
        // as the cashier would, until the server is back; a registration posted whose next one
        // could not be laid out leaves the work tables empty, and the next is laid out again
        bool lost = false;
        // Runs `step` until it returns. Only a StoreError whose message contains "perduta" or
        // "Impossibile collegarsi" is retried, after 100 ms, and it sets `lost`; any other error
        // is rethrown.
        const auto untilBack = [&lost](const std::function<void()>& step) {
            for (;;) {
                try {
                    step();
                    return;
                } catch (const store::StoreError& e) {
                    if (!e.message().contains(QStringLiteral("perduta")) &&
                        !e.message().contains(QStringLiteral("Impossibile collegarsi")))
                        throw;
                    lost = true;
                    QThread::msleep(100);
                }
            }
        };
        untilBack([&dm] { dm.PostRegistration(15); });
        // The work table may be left closed after failed attempts; it is reopened so that
        // `isEmpty` can tell whether the next registration was laid out.
        if (!dm.TbMovimentiTmp->active())
            dm.TbMovimentiTmp->open();
        if (dm.TbMovimentiTmp->isEmpty()) {
            lost = true;
            untilBack([&dm] { dm.NewRegistration(); });
        }
        // Called at most once per registration, and only if some step met a lost connection or the
        // layout had to be redone.
        if (lost)
            recovered();
    }
}

// Matches sessions whose application name is "velmora PID" or contains ";PID;". Wrapping the
// terminations in Count makes the query return one row for `scalar` to read. The caller's own
// pooled connections are closed afterwards.
void endServerSessionsOf(qint64 pid) {
    // each waited for (up to 5 s) until the server has ended it, and its locks with it
    scalar(QStringLiteral("Ledora"),
           QStringLiteral("Select Count(pg_terminate_backend(pid, 5000)) From pg_stat_activity "
                          "Where application_name = 'velmora %1' Or application_name Like "
                          "'%;%1;%'")
               .arg(pid));
    store::Connection::closeAll();
}
namespace {

// postgres.sh on the cluster whose socket folder the conninfo names.
void pgScript(const QString& command) {
    // Takes the text after "host=" up to the next space, so "dbname=x host=/tmp/pg port=5432"
    // gives "/tmp/pg". A script that runs over 120 s or exits non-zero ends the whole test run
    // through qFatal.
    const QString host = qEnvironmentVariable("VELMORA_PG_CONNINFO")
                             .section(QStringLiteral("host="), 1)
                             .section(QLatin1Char(' '), 0, 0);
    QProcess sh;
    sh.start(QStringLiteral("bash"), {QStringLiteral(VELMORA_PG_SCRIPT), command, host});
    if (!sh.waitForFinished(120000) || sh.exitCode() != 0)
        qFatal("postgres.sh %s %s: %s", qPrintable(command), qPrintable(host),
               sh.readAllStandardError().constData());
}

} // namespace

// Closes this process's own connections before the immediate stop.
void stopServerAtOnce() {
    store::Connection::closeAll();
    pgScript(QStringLiteral("crash"));
}

void startServer() {
    pgScript(QStringLiteral("start"));
}

// Merged channels put stderr into `output` as well. The result is -1 if the program does not
// finish within 300 s (including when it never starts) or if it ends by a crash; `output` is
// written only when it finishes.
int cassaAdmin(const QStringList& args, QString* output) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(programPath("cassa-admin"), args);
    if (!p.waitForFinished(300000))
        return -1;
    if (output)
        *output = QString::fromUtf8(p.readAll());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

} // namespace trials
