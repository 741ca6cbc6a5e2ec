// cassa-admin as a user runs it: the built program, a private alias registry, real folders.
#include "AdminRun.h"
#include "Fixture.h"
#include "NemboLib.h"

#include "store/AliasRegistry.h"
#include "store/Connection.h"
#include "store/Query.h"
#include "store/Schema.h"
#include "store/StoreError.h"
#include "store/Table.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <cstdio>
#include <utility>

namespace {

// code stays -1 when the tool did not start or did not exit normally; out and err hold its output
// decoded as UTF-8.
struct Run {
    int code = -1;
    QString out, err;
};

// Copies every field of the header table in root's Ledora folder into a map keyed by field name,
// taking the record the table is on after open().
QVariantMap readHeader(const QString& root) {
    store::Table h;
    h.setDirectory(QDir(root).absoluteFilePath(QStringLiteral("Ledora")));
    h.setTableName(QStringLiteral("IntestazioneAgenzia"));
    h.open();
    QVariantMap m;
    for (int i = 0; i < h.fieldCount(); ++i)
        m[h.fields(i).name()] = h.fields(i).value();
    h.close();
    // Closing all connections leaves the test process holding no table file while the tool runs
    // next.
    store::Connection::closeAll();
    return m;
}

// Returns the first column of the result as an integer, which suits count(*) and max() queries.
int rows(const QString& dir, const QString& sql) {
    store::Query q;
    q.setDirectory(dir);
    q.setSQL(sql);
    q.open();
    const int n = q.fields(0).asInteger();
    q.close();
    return n;
}

} // namespace

class CassaAdminTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void initCreatesAnInstallation();
    void initRefusesAnInstallationUnlessForced();
    void backupFolderFitsTheHeader_data();
    void backupFolderFitsTheHeader();
    void demoData();
    void initForADesk_data();
    void initForADesk();
    void headerShowPrintsEveryField();
    void headerSet_data();
    void headerSet();
    void checkNamesMissingAndDamagedTables();
    void checkTellsTheTruth_data();
    void checkTellsTheTruth();
    void unreadableStoredValueIsNamedAndOverwritable();
    void interruptedInitIsRedone();
    void headerSetNeverUndoesAPosting();
    void counterBelowTheDaysNumbersRefused();
    void wrongUsage();

private:
    // Runs the tool to completion; startAdmin instead returns a running process that the caller
    // owns.
    Run admin(const QStringList& args);
    QProcess* startAdmin(const QStringList& args);
    std::unique_ptr<QTemporaryDir> tmp_;
    QString root_, config_;
};

void CassaAdminTest::init() {
    // short: the header's DirBackUp (the installation's BackUp folder) holds 50 characters
    tmp_ = std::make_unique<QTemporaryDir>(testTempFolder() + QStringLiteral("/admin-XXXXXX"));
    QVERIFY(tmp_->isValid());
    root_ = tmp_->filePath(QStringLiteral("cassa"));
    config_ = tmp_->filePath(QStringLiteral("config"));
    // this process reads the same registry the tool writes
    qputenv("VELMORA_CONFIG_DIR", config_.toUtf8());
    // Drops connections left by the previous test function, whose folder is already gone.
    store::Connection::closeAll();
}

void CassaAdminTest::cleanup() {
    // Connections are closed before the folder is removed, so no table file is still open inside a
    // deleted folder.
    store::Connection::closeAll();
    tmp_.reset();
}

QProcess* CassaAdminTest::startAdmin(const QStringList& args) {
    auto* p = new QProcess;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VELMORA_CONFIG_DIR"), config_);
    // The tool's today is fixed at 2001-12-11, the date that the working-date, history and saldi
    // checks compare against.
    env.insert(QStringLiteral("VELMORA_TODAY"), QStringLiteral("2001-12-11"));
    p->setProcessEnvironment(env);
    p->start(programPath("cassa-admin"), args);
    // The start result is not checked here; callers find out from the process state.
    p->waitForStarted(10000);
    return p;
}

Run CassaAdminTest::admin(const QStringList& args) {
    const QString bin = programPath("cassa-admin");
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VELMORA_CONFIG_DIR"), config_);
    env.insert(QStringLiteral("VELMORA_TODAY"), QStringLiteral("2001-12-11"));
    p.setProcessEnvironment(env);
    p.start(bin, args);
    Run r;
    // The tool gets 10 seconds to start. On failure err names the reason and the program path, and
    // code stays -1.
    if (!p.waitForStarted(10000)) {
        r.err = p.errorString() + QStringLiteral(": ") + bin;
        return r;
    }
    p.waitForFinished(120000);
    // A crash or a kill gives -1, so it never passes for exit code 0.
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

void CassaAdminTest::initCreatesAnInstallation() {
    const Run r = admin({QStringLiteral("init"), root_});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    const QDir root(root_);
    const QString ledora = root.absoluteFilePath(QStringLiteral("Ledora"));
    const QString local = root.absoluteFilePath(QStringLiteral("LedoraLocale"));
    const QString history = root.absoluteFilePath(QStringLiteral("LedoraStorico"));
    QCOMPARE(store::AliasRegistry::directory(QStringLiteral("Ledora")), ledora);
    QCOMPARE(store::AliasRegistry::directory(QStringLiteral("LedoraLocale")), local);
    QCOMPARE(store::AliasRegistry::directory(QStringLiteral("LedoraStorico")), history);
    // The registry file appears in the private config folder, which shows the tool wrote there and
    // not to the user's own registry.
    QVERIFY(QFile::exists(QDir(config_).absoluteFilePath(QStringLiteral("aliases.ini"))));
    const QVector<QPair<QString, QStringList>> dirs{{ledora, store::Schema::ledoraTables()},
                                                    {local, store::Schema::localTables()},
                                                    {history, store::Schema::historyTables()}};
    // Every table the schema lists for each folder must exist as its own .db file.
    for (const auto& d : dirs)
        for (const QString& t : d.second)
            QVERIFY2(QFile::exists(QDir(d.first).absoluteFilePath(t + QStringLiteral(".db"))),
                     qPrintable(t));

    const QVariantMap h = readHeader(root_);
    QCOMPARE(h.value(QStringLiteral("CassaOperativa")).toInt(), 1);
    QCOMPARE(h.value(QStringLiteral("ValoreEuro")).toDouble(), 1936.27);
    QCOMPARE(h.value(QStringLiteral("DataDiLavoro")).toDate(), QDate(2001, 12, 11));
    QCOMPARE(h.value(QStringLiteral("FlagCoge")).toString(), QStringLiteral("NO"));
    QCOMPARE(h.value(QStringLiteral("FlagLettore")).toString(), QStringLiteral("NO"));
    QCOMPARE(h.value(QStringLiteral("PortaCom")).toInt(), 1);
    for (const char* c :
         {"NumRegCassa1", "NumRegCassa2", "NumRegCassa3", "NumRegCassa4", "NumRegCassa9"})
        QCOMPARE(h.value(QString::fromLatin1(c)).toInt(), 0);
    const QString backup = h.value(QStringLiteral("DirBackUp")).toString();
    // The default backup folder lies under the root and is created by init.
    QVERIFY2(backup.startsWith(root_ + '/'), qPrintable(backup));
    QVERIFY(QFileInfo(backup).isDir());
    // no demo: no reference rows
    QCOMPARE(rows(ledora, QStringLiteral("Select count(*) From DsColonne")), 0);
    QCOMPARE(rows(history, QStringLiteral("Select count(*) From Movimenti")), 0);
}

void CassaAdminTest::backupFolderFitsTheHeader_data() {
    QTest::addColumn<QString>("root");   // under the test's folder
    QTest::addColumn<QString>("backup"); // --backup; "" none, "@" a short one beside the root
    QTest::addColumn<bool>("made");
    const QString deep = QStringLiteral("una-cartella-dal-nome-lungo/ancora-piu-dentro/cassa");
    QTest::newRow("short root") << "cassa"
                                << "" << true;
    QTest::newRow("long root, refused") << deep << "" << false;
    QTest::newRow("long root, short --backup") << deep << "@" << true;
    // "/tmp/" plus 60 letters makes 65 characters, over the 50 the field holds.
    QTest::newRow("long --backup, refused")
        << "cassa" << QStringLiteral("/tmp/") + QString(60, QLatin1Char('b')) << false;
}

// The header's DirBackUp holds 50 characters: `init` refuses a longer folder before it makes
// anything, and names the limit.
void CassaAdminTest::backupFolderFitsTheHeader() {
    QFETCH(QString, root);
    QFETCH(QString, backup);
    QFETCH(bool, made);
    const QString dir = tmp_->filePath(root);
    // "@" becomes a short folder named bk in the test's temp folder, beside the deep root.
    if (backup == QLatin1String("@"))
        backup = tmp_->filePath(QStringLiteral("bk"));
    QStringList args{QStringLiteral("init")};
    if (!backup.isEmpty())
        args << QStringLiteral("--backup") << backup;
    // The root is appended last, after any --backup option.
    const Run r = admin(args << dir);
    if (!made) {
        QVERIFY(r.code != 0);
        QVERIFY2(r.err.contains(QStringLiteral("al massimo 50")), qPrintable(r.err));
        QVERIFY2(r.err.contains(QStringLiteral("Nulla è stato creato")), qPrintable(r.err));
        // A refusal must leave nothing behind, not even the Ledora folder.
        QVERIFY(!QFileInfo::exists(QDir(dir).absoluteFilePath(QStringLiteral("Ledora"))));
        return;
    }
    QVERIFY2(r.code == 0, qPrintable(r.err));
    const QString stored = readHeader(dir).value(QStringLiteral("DirBackUp")).toString();
    // Without --backup the stored folder is the root's BackUp subfolder; with it, the path exactly
    // as given.
    QCOMPARE(stored,
             backup.isEmpty() ? QDir(dir).absoluteFilePath(QStringLiteral("BackUp")) : backup);
    QVERIFY(QFileInfo(stored).isDir());
    // `header set` refuses a longer folder too, naming the limit
    const QString longer = QDir(dir).absoluteFilePath(QString(60, QLatin1Char('x')));
    // The folder exists, so the refusal can only come from its length.
    QVERIFY(QDir().mkpath(longer));
    const Run set = admin(
        {QStringLiteral("header"), QStringLiteral("set"), QStringLiteral("DirBackUp"), longer});
    QVERIFY(set.code != 0);
    QVERIFY2(set.err.contains(QStringLiteral("al massimo 50")), qPrintable(set.err));
    // A refused set leaves the stored folder untouched.
    QCOMPARE(readHeader(dir).value(QStringLiteral("DirBackUp")).toString(), stored);
}

void CassaAdminTest::initRefusesAnInstallationUnlessForced() {
    QCOMPARE(admin({QStringLiteral("init"), root_}).code, 0);
    // Counter 41 marks the existing installation, so a refused init can be seen to have left it
    // alone.
    QCOMPARE(admin({QStringLiteral("header"), QStringLiteral("set"), QStringLiteral("NumRegCassa1"),
                    QStringLiteral("41")})
                 .code,
             0);
    const Run again = admin({QStringLiteral("init"), QStringLiteral("--demo"), root_});
    QVERIFY(again.code != 0);
    QVERIFY2(again.err.contains(QStringLiteral("--force")), qPrintable(again.err));
    QCOMPARE(readHeader(root_).value(QStringLiteral("NumRegCassa1")).toInt(), 41);
    // The refused --demo run added no demo rows either.
    QCOMPARE(rows(QDir(root_).absoluteFilePath(QStringLiteral("Ledora")),
                  QStringLiteral("Select count(*) From DsColonne")),
             0);

    // this process lets go of the archive: no program may have it open while it is replaced
    store::Connection::closeAll();
    const Run forced = admin({QStringLiteral("init"), QStringLiteral("--force"), root_});
    QVERIFY2(forced.code == 0, qPrintable(forced.err));
    // The forced run rebuilt the header, resetting the marked counter to 0.
    QCOMPARE(readHeader(root_).value(QStringLiteral("NumRegCassa1")).toInt(), 0);
}

void CassaAdminTest::demoData() {
    const Run r = admin({QStringLiteral("init"), QStringLiteral("--demo"), root_});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    const QString L = QDir(root_).absoluteFilePath(QStringLiteral("Ledora"));
    const QString S = QDir(root_).absoluteFilePath(QStringLiteral("LedoraStorico"));
    // The demo has exactly one AGEN column and at least two columns with Impegno = 1.
    QCOMPARE(rows(L, QStringLiteral("Select count(*) From DsColonne Where Colonna = 'AGEN'")), 1);
    QVERIFY(rows(L, QStringLiteral("Select count(*) From DsColonne Where Impegno = 1")) >= 2);
    // every column's group exists
    QCOMPARE(rows(L, QStringLiteral("Select count(*) From DsColonne c Where Not Exists "
                                    "(Select 1 From Gruppi g Where g.Flag = c.Flag)")),
             0);
    QCOMPARE(rows(L, QStringLiteral("Select count(*) From CausaliMastrino Where Causale = 'MO01'")),
             1);
    QVERIFY(rows(L, QStringLiteral(
                        "Select count(*) From ContiCorrentiBancari Where Ragioneria = 1")) >= 1);
    QVERIFY(rows(L, QStringLiteral(
                        "Select count(*) From ContiCorrentiBancari Where Ragioneria = 2")) >= 1);
    QCOMPARE(
        rows(L, QStringLiteral("Select count(*) From ContiCorrentiBancari Where Ragioneria = 3")),
        1);
    // each account's bank has its "00000" row and its branch row
    QCOMPARE(
        rows(L, QStringLiteral(
                    "Select count(*) From ContiCorrentiBancari c Where Not Exists "
                    "(Select 1 From Abi a Where a.ABI = c.ABI And a.CAB = '00000') Or Not Exists "
                    "(Select 1 From Abi a Where a.ABI = c.ABI And a.CAB = c.CAB)")),
        0);
    QVERIFY(rows(L, QStringLiteral("Select count(*) From CausaliCoge")) >= 3);
    // every account of the accounting reasons is in the chart of accounts
    QCOMPARE(
        rows(L,
             QStringLiteral(
                 "Select count(*) From CausaliCoge c Where Not Exists "
                 "(Select 1 From PianoConti p Where p.Mastro || p.Conto = c.Conto1) Or Not Exists "
                 "(Select 1 From PianoConti p Where p.Mastro || p.Conto = c.Conto2)")),
        0);
    QVERIFY(rows(L, QStringLiteral("Select count(*) From Zone")) >= 2);
    QVERIFY(rows(L, QStringLiteral("Select count(*) From Produttori")) >= 2);
    // a few days of registrations in the history, every line under its registration
    QVERIFY(rows(S, QStringLiteral("Select count(distinct DataRegistrazione) From Movimenti")) >=
            3);
    QCOMPARE(
        rows(S, QStringLiteral(
                    "Select count(*) From Colonne c Where Not Exists (Select 1 From Movimenti m "
                    "Where m.Cassa = c.Cassa And m.NumeroRegistrazione = c.NumeroRegistrazione "
                    "And m.DataRegistrazione = c.DataRegistrazione)")),
        0);
    // Lines are at least as many as registrations, and the query before this one already found
    // every line under a registration.
    QVERIFY(rows(S, QStringLiteral("Select count(*) From Colonne")) >=
            rows(S, QStringLiteral("Select count(*) From Movimenti")));
    // history is the past
    QCOMPARE(rows(S, QStringLiteral(
                         "Select count(*) From Movimenti Where DataRegistrazione >= '2001-12-11'")),
             0);
    // Citta comes from the demo header.
    QCOMPARE(readHeader(root_).value(QStringLiteral("Citta")).toString(), QStringLiteral("MILANO"));

    // the sqlite3 command reads every table file on its own
    const QString cli = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (cli.isEmpty())
        QSKIP("the sqlite3 command is not installed");
    for (const QString& sub : {QStringLiteral("Ledora"), QStringLiteral("LedoraLocale"),
                               QStringLiteral("LedoraStorico")}) {
        const QDir d(QDir(root_).absoluteFilePath(sub));
        for (const QString& f : d.entryList({QStringLiteral("*.db")}, QDir::Files)) {
            QProcess p;
            // The table name is the file name less its ".db" (chopped(3)), quoted so any name is
            // read as an identifier.
            p.start(cli, {d.absoluteFilePath(f),
                          QStringLiteral("SELECT count(*) FROM \"%1\";").arg(f.chopped(3))});
            QVERIFY(p.waitForFinished(30000));
            QVERIFY2(p.exitCode() == 0,
                     qPrintable(f + ": " + QString::fromUtf8(p.readAllStandardError())));
        }
    }
}

void CassaAdminTest::initForADesk_data() {
    QTest::addColumn<int>("cassa");
    // Desks 2 and 3 open without a carry-forward and share one grand total; desks 4 and 9 carry
    // forward and share another.
    QTest::addColumn<bool>("carryForward"); // the desk's day opens on its balances carried over
    QTest::addColumn<QString>("totale");    // the day's grand total, in the saldi output
    QTest::newRow("secondary desk 2") << 2 << false << QStringLiteral("2.202,10");
    QTest::newRow("secondary desk 3") << 3 << false << QStringLiteral("2.202,10");
    QTest::newRow("desk 4") << 4 << true << QStringLiteral("47.602,10");
    QTest::newRow("supplementary desk 9") << 9 << true << QStringLiteral("47.602,10");
}

// init --cassa N makes desk N's installation: its header, its rows only, and with --demo a day
// of its own numbered on its counter, which `check` and `saldi` accept as it is.
void CassaAdminTest::initForADesk() {
    QFETCH(int, cassa);
    QFETCH(bool, carryForward);
    QFETCH(QString, totale);
    const QString n = QString::number(cassa);
    // --demo and --cassa come before the root, and the root is last, as the tool expects.
    const Run r = admin(
        {QStringLiteral("init"), QStringLiteral("--demo"), QStringLiteral("--cassa"), n, root_});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    const QVariantMap h = readHeader(root_);
    QCOMPARE(h.value(QStringLiteral("CassaOperativa")).toInt(), cassa);
    const QString L = QDir(root_).absoluteFilePath(QStringLiteral("Ledora"));
    const QString S = QDir(root_).absoluteFilePath(QStringLiteral("LedoraStorico"));

    // no row of another desk, in the archives or in the history
    for (const QString& dir : {L, S})
        for (const char* t : {"Movimenti", "Colonne", "Finanziario", "Assegni", "Titoli", "Coge"}) {
            // A table missing from a folder is skipped, since not every folder holds every table.
            if (!store::TableFiles::exists(dir, QString::fromLatin1(t)))
                continue;
            // A null Cassa counts as another desk's row, so only rows stamped with this desk pass.
            QVERIFY2(rows(dir, QStringLiteral("Select count(*) From %1 Where Cassa Is Null Or "
                                              "Cassa <> %2")
                                   .arg(QString::fromLatin1(t), n)) == 0,
                     qPrintable(dir + '/' + t));
        }
    QVERIFY(rows(S, QStringLiteral("Select count(*) From Movimenti")) > 0);

    // the day: a carry-forward (number 0) where the desk takes one, then giros 1..N on the
    // desk's working date, the desk's counter at N and the others at 0
    QCOMPARE(rows(L, QStringLiteral("Select count(*) From Movimenti Where NumeroRegistrazione = 0 "
                                    "And CausaleMastrino = 'MO01'")),
             carryForward ? 1 : 0);
    // MO01 is used only for the number-0 carry-forward, never for a numbered registration.
    QCOMPARE(rows(L, QStringLiteral("Select count(*) From Movimenti Where CausaleMastrino = 'MO01' "
                                    "And NumeroRegistrazione <> 0")),
             0);
    const int giros =
        rows(L, QStringLiteral("Select count(*) From Movimenti Where NumeroRegistrazione <> 0"));
    QVERIFY(giros >= 3);
    // The maximum and the distinct count both equal the count of nonzero numbers. With positive
    // numbers, that makes them exactly 1..giros: with three giros, the numbers are 1, 2 and 3.
    QCOMPARE(rows(L, QStringLiteral("Select max(NumeroRegistrazione) From Movimenti")), giros);
    QCOMPARE(rows(L, QStringLiteral("Select count(distinct NumeroRegistrazione) From Movimenti "
                                    "Where NumeroRegistrazione <> 0")),
             giros);
    // Desks 4 and 9 keep their working date in their own header fields; desks 1 to 3 use
    // DataDiLavoro.
    const QString dateField = cassa == 4   ? QStringLiteral("DataCassa4")
                              : cassa == 9 ? QStringLiteral("DataCassa9")
                                           : QStringLiteral("DataDiLavoro");
    QCOMPARE(h.value(dateField).toDate(), QDate(2001, 12, 11));
    QCOMPARE(rows(L, QStringLiteral("Select count(*) From Movimenti Where DataRegistrazione <> "
                                    "'2001-12-11'")),
             0);
    // Only the chosen desk's counter stands at giros; every other desk's counter is 0.
    for (int desk : {1, 2, 3, 4, 9})
        QCOMPARE(h.value(QStringLiteral("NumRegCassa%1").arg(desk)).toInt(),
                 desk == cassa ? giros : 0);
    // every line under its registration
    for (const char* t : {"Colonne", "Finanziario", "Assegni"})
        QCOMPARE(rows(L, QStringLiteral("Select count(*) From %1 c Where Not Exists (Select 1 From "
                                        "Movimenti m Where m.Cassa = c.Cassa And "
                                        "m.NumeroRegistrazione = c.NumeroRegistrazione And "
                                        "m.DataRegistrazione = c.DataRegistrazione)")
                             .arg(QString::fromLatin1(t))),
                 0);

    // check and saldi take no path; they find the installation through the aliases in config_.
    const Run check = admin({QStringLiteral("check")});
    QVERIFY2(check.code == 0, qPrintable(check.out + check.err));
    const Run saldi = admin({QStringLiteral("saldi")});
    QCOMPARE(saldi.code, 0);
    QVERIFY2(saldi.out.startsWith(
                 QStringLiteral("Situazione della cassa %1 in data 11/12/2001").arg(cassa)),
             qPrintable(saldi.out));
    // the columns balance the money: the column total is the grand total of drawer and banks
    QVERIFY2(saldi.out.contains(QRegularExpression(
                 QStringLiteral("Totale colonne .* %1\n").arg(QRegularExpression::escape(totale)))),
             qPrintable(saldi.out));
    QVERIFY2(
        saldi.out.contains(QRegularExpression(
            QStringLiteral("TOTALE GENERALE .* %1\n").arg(QRegularExpression::escape(totale)))),
        qPrintable(saldi.out));
}

void CassaAdminTest::headerShowPrintsEveryField() {
    QCOMPARE(admin({QStringLiteral("init"), root_}).code, 0);
    const Run r = admin({QStringLiteral("header"), QStringLiteral("show")});
    QCOMPARE(r.code, 0);
    // The listing has one line per field, in the schema's order, and the first word of each line
    // is the field name.
    const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
    const store::TableDef& def = store::Schema::table(QStringLiteral("IntestazioneAgenzia"));
    QCOMPARE(lines.size(), def.fields.size());
    for (int i = 0; i < def.fields.size(); ++i)
        QCOMPARE(lines[i].section(' ', 0, 0), def.fields[i].name);
    // Values print in Italian form, with a decimal comma and dd/MM/yyyy dates.
    QVERIFY(r.out.contains(QRegularExpression(QStringLiteral("ValoreEuro +1936,27\n"))));
    QVERIFY(r.out.contains(QRegularExpression(QStringLiteral("DataDiLavoro +11/12/2001\n"))));
}

void CassaAdminTest::headerSet_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    // An invalid QVariant means the value must be refused; a valid one is what the header must
    // then hold.
    QTest::addColumn<QVariant>("stored"); // invalid: refused
    QTest::newRow("euro value, Italian") << "ValoreEuro"
                                         << "1936,27" << QVariant(1936.27);
    QTest::newRow("euro value, point") << "ValoreEuro"
                                       << "2000.5" << QVariant(2000.5);
    QTest::newRow("date") << "DataDiLavoro"
                          << "14/12/2001" << QVariant(QDate(2001, 12, 14));
    QTest::newRow("desk") << "CassaOperativa"
                          << "9" << QVariant(9);
    QTest::newRow("flag") << "FlagCoge"
                          << "SI" << QVariant(QStringLiteral("SI"));
    // Field names are matched regardless of case.
    QTest::newRow("field name in another case") << "flagcoge"
                                                << "SI" << QVariant(QStringLiteral("SI"));
    QTest::newRow("counter") << "NumRegCassa2"
                             << "120" << QVariant(120);
    QTest::newRow("unknown field") << "Pippo"
                                   << "1" << QVariant();
    QTest::newRow("euro not a number") << "ValoreEuro"
                                       << "mille" << QVariant();
    QTest::newRow("euro zero") << "ValoreEuro"
                               << "0" << QVariant();
    QTest::newRow("impossible date") << "DataCassa4"
                                     << "31/02/2001" << QVariant();
    // Desk 5 has no counter, so the tool refuses it as CassaOperativa.
    QTest::newRow("desk without counter") << "CassaOperativa"
                                          << "5" << QVariant();
    QTest::newRow("integer with decimals") << "PortaCom"
                                           << "1,5" << QVariant();
    // "SIX" is one character longer than the two-letter flags accepted elsewhere.
    QTest::newRow("too long") << "FlagCoge"
                              << "SIX" << QVariant();
    QTest::newRow("master account not four digits") << "MastroContoAgenti"
                                                    << "40A0" << QVariant();
    QTest::newRow("negative counter") << "NumRegCassa1"
                                      << "-1" << QVariant();
    // values the suite could not read back or use
    QTest::newRow("five-digit year") << "DataDiLavoro"
                                     << "01/01/99999" << QVariant();
    QTest::newRow("two-digit year") << "DataDiLavoro"
                                    << "01/01/02" << QVariant();
    QTest::newRow("euro nan") << "ValoreEuro"
                              << "nan" << QVariant();
    QTest::newRow("euro inf") << "ValoreEuro"
                              << "inf" << QVariant();
    QTest::newRow("euro negative") << "ValoreEuro"
                                   << "-5" << QVariant();
    QTest::newRow("euro 1e308") << "ValoreEuro"
                                << "1e308" << QVariant();
    QTest::newRow("euro too small") << "ValoreEuro"
                                    << "0,0000000001" << QVariant();
    // The largest 32-bit int itself is refused, while one less is stored.
    QTest::newRow("counter at the largest number") << "NumRegCassa1"
                                                   << "2147483647" << QVariant();
    QTest::newRow("counter past the largest number") << "NumRegCassa1"
                                                     << "2147483648" << QVariant();
    QTest::newRow("counter just below") << "NumRegCassa1"
                                        << "2147483646" << QVariant(2147483646);
    // Flags are stored in upper case whatever case they are given in.
    QTest::newRow("flag in lower case") << "FlagLettore"
                                        << "si" << QVariant(QStringLiteral("SI"));
    QTest::newRow("flag no") << "FlagCoge"
                             << "no" << QVariant(QStringLiteral("NO"));
    QTest::newRow("flag other text") << "FlagCoge"
                                     << "Sì" << QVariant();
    QTest::newRow("flag one letter") << "FlagLettore"
                                     << "S" << QVariant();
}

void CassaAdminTest::headerSet() {
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(QVariant, stored);
    // Each row starts from a fresh plain installation, so before is the default header.
    QCOMPARE(admin({QStringLiteral("init"), root_}).code, 0);
    const QVariantMap before = readHeader(root_);
    const Run r = admin({QStringLiteral("header"), QStringLiteral("set"), field, value});
    QVariantMap after = readHeader(root_);
    if (stored.isValid()) {
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QString name;
        // The field is found by case-insensitive name, so the "flagcoge" row is checked against
        // FlagCoge.
        for (auto it = after.begin(); it != after.end(); ++it)
            if (it.key().compare(field, Qt::CaseInsensitive) == 0)
                name = it.key();
        QCOMPARE(after.value(name), stored);
        // The changed field is put back to its old value before the maps are compared, so any
        // other field that moved shows up as a difference.
        after[name] = before.value(name);
        QCOMPARE(after, before); // nothing else moved
    } else {
        QVERIFY(r.code != 0);
        QVERIFY(!r.err.trimmed().isEmpty());
        // The error must name the field exactly as given on the command line.
        QVERIFY2(r.err.contains(field), qPrintable(r.err));
        QCOMPARE(after, before);
    }
}

// A counter set below a number the desk has already used that day would make every posting
// after it fail on a number that is taken: refused, naming the highest number used.
void CassaAdminTest::counterBelowTheDaysNumbersRefused() {
    // Desk 1 gets numbers 1 to 3 on its working day and 9 on the day before. Only the working day
    // counts, so the highest number used is 3, not 9.
    QCOMPARE(admin({QStringLiteral("init"), QStringLiteral("--demo"), root_}).code, 0);
    const QString L = QDir(root_).absoluteFilePath(QStringLiteral("Ledora"));
    // numbers 1 to 3 taken on desk 1's working day (11/12/2001), 9 the day before
    for (const auto& [number, day] : {std::pair{1, "2001-12-11"}, std::pair{2, "2001-12-11"},
                                      std::pair{3, "2001-12-11"}, std::pair{9, "2001-12-10"}}) {
        store::Query q;
        q.setDirectory(L);
        q.setSQL(QStringLiteral("Insert Into Movimenti (Cassa, NumeroRegistrazione, "
                                "DataRegistrazione) Values (1, :N, :D)"));
        q.setParam(QStringLiteral("N"), number);
        q.setParam(QStringLiteral("D"), QString::fromLatin1(day));
        q.execSQL();
    }
    // The test's own connection is released before the tool writes the header.
    store::Connection::closeAll();
    const int used = 3;
    const QVariantMap before = readHeader(root_);
    // 0 and 2 both lie below 3, and each refusal must name "fino a 3" and leave the header
    // unchanged.
    for (const int below : {0, used - 1}) {
        const Run r = admin({QStringLiteral("header"), QStringLiteral("set"),
                             QStringLiteral("NumRegCassa1"), QString::number(below)});
        QVERIFY(r.code != 0);
        QVERIFY2(r.err.contains(QStringLiteral("fino a %1").arg(used)), qPrintable(r.err));
        QCOMPARE(readHeader(root_), before);
    }
    // A counter equal to the highest number used is accepted.
    const Run at = admin({QStringLiteral("header"), QStringLiteral("set"),
                          QStringLiteral("NumRegCassa1"), QString::number(used)});
    QVERIFY2(at.code == 0, qPrintable(at.err));
    QCOMPARE(readHeader(root_).value(QStringLiteral("NumRegCassa1")).toInt(), used);
    // another desk's counter is not held by desk 1's numbers
    const Run other = admin({QStringLiteral("header"), QStringLiteral("set"),
                             QStringLiteral("NumRegCassa3"), QStringLiteral("0")});
    // Desk 3 has no rows of its own, so 0 is accepted for its counter.
    QVERIFY2(other.code == 0, qPrintable(other.err));
}

void CassaAdminTest::checkNamesMissingAndDamagedTables() {
    QCOMPARE(admin({QStringLiteral("init"), QStringLiteral("--demo"), root_}).code, 0);
    // On an intact demo installation check passes and lists Movimenti among the tables it read.
    Run r = admin({QStringLiteral("check")});
    QVERIFY2(r.code == 0, qPrintable(r.out + r.err));
    QVERIFY(r.out.contains(QStringLiteral("Movimenti")));

    const QDir root(root_);
    // One table file is removed outright.
    QVERIFY(QFile::remove(root.absoluteFilePath(QStringLiteral("Ledora/Titoli.db"))));
    QFile f(root.absoluteFilePath(QStringLiteral("LedoraStorico/Colonne.db")));
    QVERIFY(f.open(QIODevice::ReadWrite));
    // 2048 bytes in the middle of the file are overwritten with one fixed byte, so the file still
    // exists but is damaged.
    f.seek(f.size() / 2);
    f.write(QByteArray(2048, char(0x5a)));
    f.close();
    r = admin({QStringLiteral("check")});
    QVERIFY(r.code != 0);
    QVERIFY2(r.err.contains(QStringLiteral("Ledora/Titoli")), qPrintable(r.err));
    QVERIFY2(r.err.contains(QStringLiteral("LedoraStorico/Colonne")), qPrintable(r.err));
    // A sound table must not appear among the errors.
    QVERIFY2(!r.err.contains(QStringLiteral("Movimenti")), qPrintable(r.err));
}

namespace {

// A statement run by the sqlite3 program on a table file, as a user repairing by hand would.
void sqlite(const QString& file, const QString& sql) {
    QProcess p;
    // The sqlite3 program is looked up on PATH. If it cannot run, waitForFinished fails and the
    // QVERIFY records a failure for the running test.
    p.start(QStringLiteral("sqlite3"), {file, sql});
    QVERIFY(p.waitForFinished(30000));
    QVERIFY2(p.exitCode() == 0, qPrintable(QString::fromUtf8(p.readAllStandardError())));
}

} // namespace

void CassaAdminTest::checkTellsTheTruth_data() {
    QTest::addColumn<QString>("fault");
    // An empty name means check must pass; otherwise its error output must contain that name.
    QTest::addColumn<QString>("named"); // empty: check passes
    QTest::newRow("giroconto's work area created and ended") << "ended"
                                                             << "";
    QTest::newRow("empty header") << "empty header"
                                  << "IntestazioneAgenzia";
    QTest::newRow("two header rows") << "two headers"
                                     << "IntestazioneAgenzia";
    QTest::newRow("alias missing") << "no alias"
                                   << "LedoraStorico";
    QTest::newRow("alias folder missing") << "no folder"
                                          << "LedoraLocale";
    QTest::newRow("alias with empty PATH") << "empty path"
                                           << "LedoraLocale";
    QTest::newRow("line without its registration") << "orphan line"
                                                   << "Colonne";
    QTest::newRow("registration without lines") << "bare registration"
                                                << "Movimenti";
    QTest::newRow("counter behind the numbers used") << "counter behind"
                                                     << "NumRegCassa1";
    // the counters of desks 2 and 3 on the main installation are the secondary desks' own
    QTest::newRow("rows of secondary desks merged in") << "merged"
                                                       << "";
    QTest::newRow("a secondary installation's counter behind") << "secondary behind"
                                                               << "NumRegCassa2";
    QTest::newRow("two aliases on one folder") << "same folder"
                                               << "la stessa cartella";
    QTest::newRow("two aliases on one folder, one through a link") << "same folder by a link"
                                                                   << "la stessa cartella";
}

void CassaAdminTest::checkTellsTheTruth() {
    QFETCH(QString, fault);
    QFETCH(QString, named);
    // A registration, its one line and counter 1 are added, giving every case a consistent day to
    // start from.
    QCOMPARE(admin({QStringLiteral("init"), QStringLiteral("--demo"), root_}).code, 0);
    const QDir root(root_);
    const QString ledora = root.absoluteFilePath(QStringLiteral("Ledora"));
    const QString header = root.absoluteFilePath(QStringLiteral("Ledora/IntestazioneAgenzia.db"));
    // a registration of today with its lines, and the counter that took it
    sqlite(root.absoluteFilePath(QStringLiteral("Ledora/Movimenti.db")),
           QStringLiteral("insert into Movimenti (Cassa, NumeroRegistrazione, DataRegistrazione) "
                          "values (1, 1, '2001-12-11')"));
    sqlite(
        root.absoluteFilePath(QStringLiteral("Ledora/Colonne.db")),
        QStringLiteral("insert into Colonne (Cassa, NumeroRegistrazione, DataRegistrazione, Riga, "
                       "Colonna) values (1, 1, '2001-12-11', 1, 'AGEN')"));
    sqlite(header, QStringLiteral("update IntestazioneAgenzia set NumRegCassa1 = 1"));
    // giroconto creates its drawer table when it starts and deletes it when it ends
    const QString local = root.absoluteFilePath(QStringLiteral("LedoraLocale"));
    // Removing every CassettoTmp file leaves LedoraLocale as giroconto leaves it when it ends.
    for (const QString& f : QDir(local).entryList({QStringLiteral("CassettoTmp.*")}, QDir::Files))
        QVERIFY(QFile::remove(QDir(local).absoluteFilePath(f)));
    store::Connection::closeAll();

    // Each case damages the installation in one way, straight in the files or in the registry,
    // while this process holds no connection.
    if (fault == QLatin1String("empty header"))
        sqlite(header, QStringLiteral("delete from IntestazioneAgenzia"));
    else if (fault == QLatin1String("two headers"))
        sqlite(header,
               QStringLiteral("insert into IntestazioneAgenzia select * from IntestazioneAgenzia"));
    else if (fault == QLatin1String("no alias"))
        store::AliasRegistry::remove(QStringLiteral("LedoraStorico"));
    else if (fault == QLatin1String("no folder"))
        QVERIFY(QDir(local).removeRecursively());
    else if (fault == QLatin1String("empty path"))
        store::AliasRegistry::add(QStringLiteral("LedoraLocale"), QStringLiteral("PARADOX"),
                                  {QStringLiteral("PATH=")});
    else if (fault == QLatin1String("orphan line"))
        sqlite(root.absoluteFilePath(QStringLiteral("Ledora/Colonne.db")),
               QStringLiteral(
                   "insert into Colonne (Cassa, NumeroRegistrazione, DataRegistrazione, Riga, "
                   "Colonna) values (1, 77, '2001-12-11', 1, 'CASS')"));
    else if (fault == QLatin1String("bare registration"))
        sqlite(
            root.absoluteFilePath(QStringLiteral("Ledora/Movimenti.db")),
            QStringLiteral("insert into Movimenti (Cassa, NumeroRegistrazione, DataRegistrazione) "
                           "values (2, 5, '2001-12-11')"));
    else if (fault == QLatin1String("counter behind"))
        sqlite(header, QStringLiteral("update IntestazioneAgenzia set NumRegCassa1 = 0"));
    else if (fault == QLatin1String("merged") || fault == QLatin1String("secondary behind")) {
        // registrations numbered by desks 2 and 3 (the merge brings them as they are), while
        // this header's counters of those desks stay 0
        if (fault == QLatin1String("secondary behind"))
            sqlite(header, QStringLiteral("update IntestazioneAgenzia set CassaOperativa = 2"));
        // Each pair fills the Cassa and NumeroRegistrazione slots: desk 2 number 3 and desk 3
        // number 7. The main header's counters for both stay 0. In the "secondary behind" case
        // CassaOperativa is 2 first, so desk 2's counter now matters.
        for (const char* reg : {"2, 3", "3, 7"}) {
            sqlite(root.absoluteFilePath(QStringLiteral("Ledora/Movimenti.db")),
                   QStringLiteral("insert into Movimenti (Cassa, NumeroRegistrazione, "
                                  "DataRegistrazione) values (%1, '2001-12-11')")
                       .arg(QLatin1String(reg)));
            sqlite(root.absoluteFilePath(QStringLiteral("Ledora/Colonne.db")),
                   QStringLiteral("insert into Colonne (Cassa, NumeroRegistrazione, "
                                  "DataRegistrazione, Riga, Colonna) values (%1, '2001-12-11', 1, "
                                  "'AGEN')")
                       .arg(QLatin1String(reg)));
        }
    } else if (fault == QLatin1String("same folder")) {
        // LedoraStorico is registered on the Ledora folder itself.
        store::AliasRegistry::add(QStringLiteral("LedoraStorico"), QStringLiteral("PARADOX"),
                                  {QStringLiteral("PATH=") + ledora});
    } else if (fault == QLatin1String("same folder by a link")) {
        // A symbolic link named collegamento points at Ledora, so the two aliases share a folder
        // only once the link is followed.
        QVERIFY(QFile::link(ledora, root.absoluteFilePath(QStringLiteral("collegamento"))));
        store::AliasRegistry::add(
            QStringLiteral("LedoraStorico"), QStringLiteral("PARADOX"),
            {QStringLiteral("PATH=") + root.absoluteFilePath(QStringLiteral("collegamento"))});
    }

    const Run r = admin({QStringLiteral("check")});
    if (named.isEmpty()) {
        QVERIFY2(r.code == 0, qPrintable(r.out + r.err));
        // A passing check must still report the CassettoTmp table in its normal output.
        QVERIFY2(r.out.contains(QStringLiteral("CassettoTmp")), qPrintable(r.out));
    } else {
        QVERIFY2(r.code != 0, qPrintable(r.out));
        QVERIFY2(r.err.contains(named), qPrintable(r.err));
    }
    // Both shared-folder cases must name the two aliases involved.
    if (fault.startsWith(QLatin1String("same folder")))
        QVERIFY2(r.err.contains(QStringLiteral("gli alias Ledora e LedoraStorico")),
                 qPrintable(r.err));
}

void CassaAdminTest::unreadableStoredValueIsNamedAndOverwritable() {
    QCOMPARE(admin({QStringLiteral("init"), root_}).code, 0);
    const QString header =
        QDir(root_).absoluteFilePath(QStringLiteral("Ledora/IntestazioneAgenzia.db"));
    // A five-digit year is written straight into the file, beyond what the tool itself would
    // store.
    sqlite(header, QStringLiteral("update IntestazioneAgenzia set DataDiLavoro = '99999-01-01'"));
    Run r = admin({QStringLiteral("header"), QStringLiteral("show")});
    QVERIFY(r.code != 0);
    // The show error must name the table, the field and the raw stored value.
    for (const char* part : {"IntestazioneAgenzia", "DataDiLavoro", "99999-01-01"})
        QVERIFY2(r.err.contains(QLatin1String(part)), qPrintable(r.err));
    // The unreadable value can still be overwritten with a valid date.
    r = admin({QStringLiteral("header"), QStringLiteral("set"), QStringLiteral("DataDiLavoro"),
               QStringLiteral("14/12/2001")});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QCOMPARE(readHeader(root_).value(QStringLiteral("DataDiLavoro")).toDate(), QDate(2001, 12, 14));
}

// init killed at several moments: a rerun without --force completes it every time.
void CassaAdminTest::interruptedInitIsRedone() {
    int interrupted = 0;
    // Delays run 5, 20, 35 ... up to 200 ms, and the loop stops after four interrupted rounds.
    for (int delay = 5; delay <= 200 && interrupted < 4; delay += 15) {
        // short: the installation's BackUp folder must fit the header's 50 characters
        QTemporaryDir dir(testTempFolder() + QStringLiteral("/ir-XXXXXX"));
        const QString root = dir.filePath(QStringLiteral("cassa"));
        std::unique_ptr<QProcess> p(
            startAdmin({QStringLiteral("init"), QStringLiteral("--demo"), root}));
        QThread::msleep(delay);
        ::kill(pid_t(p->processId()), SIGKILL);
        p->waitForFinished(30000);
        // A normal exit means init finished before the kill, so any longer delay would too.
        if (p->exitStatus() == QProcess::NormalExit)
            break; // it finished first: later delays would too
        ++interrupted;
        // The rerun has no --force, yet it must complete the half-made installation.
        const Run again = admin({QStringLiteral("init"), QStringLiteral("--demo"), root});
        QVERIFY2(again.code == 0, qPrintable(again.err));
        const Run check = admin({QStringLiteral("check")});
        QVERIFY2(check.code == 0, qPrintable(check.out + check.err));
        // finished now: a further init refuses it
        QVERIFY(admin({QStringLiteral("init"), root}).code != 0);
        // Any connections are dropped before the round's temporary folder is removed.
        store::Connection::closeAll();
    }
    // At least one round must have been interrupted, otherwise the test fails.
    QVERIFY(interrupted > 0);
}

// One process posts registrations while another changes other header fields again and
// again: the counter ends at the number of postings.
void CassaAdminTest::headerSetNeverUndoesAPosting() {
    QCOMPARE(admin({QStringLiteral("init"), root_}).code, 0);
    // The poster is this same test binary: main runs postRegistrations instead of the tests when
    // VELMORA_POSTINGS is set.
    const int postings = 150;
    QProcess poster;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VELMORA_CONFIG_DIR"), config_);
    env.insert(QStringLiteral("VELMORA_POSTINGS"), QString::number(postings));
    poster.setProcessEnvironment(env);
    // The poster's error output reaches the test's own stderr, so a StoreError message is visible.
    poster.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    poster.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(poster.waitForStarted());
    int sets = 0;
    const QStringList fields{QStringLiteral("DescrizioneAG"), QStringLiteral("Citta"),
                             QStringLiteral("PortaCom")};
    // The loop keeps setting header fields while the poster runs, and makes at least five sets
    // even if the poster finishes first.
    while (poster.state() != QProcess::NotRunning || sets < 5) {
        // The fields cycle by sets: at sets = 2 the field is PortaCom with value 1 + 2 % 4 = 3,
        // and the text fields get "VALORE" and the count.
        const QString f = fields[sets % fields.size()];
        const Run r =
            admin({QStringLiteral("header"), QStringLiteral("set"), f,
                   f == QLatin1String("PortaCom") ? QString::number(1 + sets % 4)
                                                  : QStringLiteral("VALORE %1").arg(sets)});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        ++sets;
        // The 1 ms wait lets QProcess notice that the poster has exited, so state() can change.
        poster.waitForFinished(1);
    }
    if (poster.state() != QProcess::NotRunning)
        QVERIFY(poster.waitForFinished(240000));
    QCOMPARE(poster.exitStatus(), QProcess::NormalExit);
    QCOMPARE(poster.exitCode(), 0);
    // The counter ends at exactly the number of postings, so no header set wrote back an older
    // copy of the counter.
    QCOMPARE(readHeader(root_).value(QStringLiteral("NumRegCassa1")).toInt(), postings);
    QCOMPARE(rows(QDir(root_).absoluteFilePath(QStringLiteral("Ledora")),
                  QStringLiteral("Select count(*) From Movimenti")),
             postings);
    qInfo("%d header changes while %d registrations were posted", sets, postings);
}

void CassaAdminTest::wrongUsage() {
    // Each argument list, whether empty, unknown, incomplete or with an invalid desk or option,
    // must exit with code 2 and print the usage.
    for (const QStringList& args :
         {QStringList{}, QStringList{QStringLiteral("nuovo")}, QStringList{QStringLiteral("init")},
          QStringList{QStringLiteral("init"), QStringLiteral("--demos"), root_},
          QStringList{QStringLiteral("init"), QStringLiteral("--cassa"), QStringLiteral("5"),
                      root_},
          QStringList{QStringLiteral("init"), QStringLiteral("--cassa"), QStringLiteral("0"),
                      root_},
          QStringList{QStringLiteral("init"), QStringLiteral("--demo"), QStringLiteral("--cassa"),
                      QStringLiteral("due"), root_},
          QStringList{QStringLiteral("init"), root_, QStringLiteral("--cassa")},
          QStringList{QStringLiteral("header"), QStringLiteral("set"),
                      QStringLiteral("FlagCoge")}}) {
        const Run r = admin(args);
        // The arguments joined by spaces serve as the failure message, so the list that failed is
        // named.
        QVERIFY2(r.code == 2, qPrintable(args.join(' ')));
        QVERIFY(r.err.contains(QStringLiteral("Uso:")));
    }
    // a desk that does not exist is named in Italian
    const Run desk =
        admin({QStringLiteral("init"), QStringLiteral("--cassa"), QStringLiteral("5"), root_});
    // The message names the value as given and lists the valid desks 1, 2, 3, 4 and 9.
    QVERIFY2(desk.err.startsWith(
                 QStringLiteral("Cassa non valida: \"5\". Le casse sono 1, 2, 3, 4 e 9.\n")),
             qPrintable(desk.err));
    // No rejected call created the root folder.
    QVERIFY(!QFileInfo::exists(root_));
}

// The posting workstation of headerSetNeverUndoesAPosting: registrations with their lines
// and the counter in one transaction, as giroconto posts them.
static int postRegistrations(int count) {
    const QString L = QStringLiteral("Ledora");
    // Ledora here is an alias, resolved through the registry in the config folder the parent put
    // in this process's environment.
    store::Table header(L, QStringLiteral("IntestazioneAgenzia"));
    try {
        for (int i = 0; i < count; ++i) {
            // Both tables and the header are in one transaction, so a number is taken, used and
            // counted together or not at all.
            store::Transaction tx(L, {QStringLiteral("Movimenti"), QStringLiteral("Colonne"),
                                      QStringLiteral("IntestazioneAgenzia")});
            // The number comes from desk 1's counter in the header.
            const int numero = NextRegistrationNumber(header, 1);
            for (const char* table : {"Movimenti", "Colonne"}) {
                store::Table t(L, QString::fromLatin1(table));
                t.open();
                t.append();
                t[QStringLiteral("Cassa")].setAsInteger(1);
                t[QStringLiteral("NumeroRegistrazione")].setAsInteger(numero);
                t[QStringLiteral("DataRegistrazione")].setAsDate(QDate(2001, 12, 11));
                t.post();
                t.close();
            }
            // The counter moves only after both rows are posted, and the commit follows right
            // after.
            AdvanceRegistrationCounter(header, 1);
            tx.commit();
        }
    } catch (const store::StoreError& e) {
        // Any store error ends the run with exit code 1, which the parent's exit-code check turns
        // into a failure.
        std::fprintf(stderr, "%s\n", e.message().toUtf8().constData());
        return 1;
    }
    return 0;
}

int main(int argc, char** argv) {
    // A QCoreApplication is enough: neither the tests nor the poster open windows.
    QCoreApplication app(argc, argv);
    // When the variable is set, this process is the poster and runs no tests.
    if (qEnvironmentVariableIsSet("VELMORA_POSTINGS"))
        return postRegistrations(qEnvironmentVariableIntValue("VELMORA_POSTINGS"));
    CassaAdminTest t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_cassaadmin.moc"
