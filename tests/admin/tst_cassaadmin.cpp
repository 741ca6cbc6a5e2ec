// cassa-admin as a user runs it: the built program, a private alias registry, real folders.
#include "store/AliasRegistry.h"
#include "store/Connection.h"
#include "store/Query.h"
#include "store/Schema.h"
#include "store/Table.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

struct Run {
    int code = -1;
    QString out, err;
};

QVariantMap readHeader(const QString& root) {
    store::Table h;
    h.setDirectory(QDir(root).absoluteFilePath(QStringLiteral("Ledora")));
    h.setTableName(QStringLiteral("IntestazioneAgenzia"));
    h.open();
    QVariantMap m;
    for (int i = 0; i < h.fieldCount(); ++i)
        m[h.fields(i).name()] = h.fields(i).value();
    h.close();
    store::Connection::closeAll();
    return m;
}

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
    void demoData();
    void headerShowPrintsEveryField();
    void headerSet_data();
    void headerSet();
    void checkNamesMissingAndDamagedTables();
    void wrongUsage();

private:
    Run admin(const QStringList& args);
    std::unique_ptr<QTemporaryDir> tmp_;
    QString root_, config_;
};

void CassaAdminTest::init() {
    tmp_ = std::make_unique<QTemporaryDir>();
    QVERIFY(tmp_->isValid());
    root_ = tmp_->filePath(QStringLiteral("cassa"));
    config_ = tmp_->filePath(QStringLiteral("config"));
    // this process reads the same registry the tool writes
    qputenv("VELMORA_CONFIG_DIR", config_.toUtf8());
    store::Connection::closeAll();
}

void CassaAdminTest::cleanup() {
    store::Connection::closeAll();
    tmp_.reset();
}

Run CassaAdminTest::admin(const QStringList& args) {
    const QString bin = QDir(qEnvironmentVariable("VELMORA_TEST_BIN"))
                            .absoluteFilePath(QStringLiteral("cassa-admin"));
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VELMORA_CONFIG_DIR"), config_);
    env.insert(QStringLiteral("VELMORA_TODAY"), QStringLiteral("2001-12-11"));
    p.setProcessEnvironment(env);
    p.start(bin, args);
    Run r;
    if (!p.waitForStarted(10000)) {
        r.err = p.errorString() + QStringLiteral(": ") + bin;
        return r;
    }
    p.waitForFinished(120000);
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
    QVERIFY(QFile::exists(QDir(config_).absoluteFilePath(QStringLiteral("aliases.ini"))));
    const QVector<QPair<QString, QStringList>> dirs{{ledora, store::Schema::ledoraTables()},
                                                    {local, store::Schema::localTables()},
                                                    {history, store::Schema::historyTables()}};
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
    QVERIFY2(backup.startsWith(root_ + '/'), qPrintable(backup));
    QVERIFY(QFileInfo(backup).isDir());
    // no demo: no reference rows
    QCOMPARE(rows(ledora, QStringLiteral("Select count(*) From DsColonne")), 0);
    QCOMPARE(rows(history, QStringLiteral("Select count(*) From Movimenti")), 0);
}

void CassaAdminTest::initRefusesAnInstallationUnlessForced() {
    QCOMPARE(admin({QStringLiteral("init"), root_}).code, 0);
    QCOMPARE(admin({QStringLiteral("header"), QStringLiteral("set"), QStringLiteral("NumRegCassa1"),
                    QStringLiteral("41")})
                 .code,
             0);
    const Run again = admin({QStringLiteral("init"), QStringLiteral("--demo"), root_});
    QVERIFY(again.code != 0);
    QVERIFY2(again.err.contains(QStringLiteral("--force")), qPrintable(again.err));
    QCOMPARE(readHeader(root_).value(QStringLiteral("NumRegCassa1")).toInt(), 41);
    QCOMPARE(rows(QDir(root_).absoluteFilePath(QStringLiteral("Ledora")),
                  QStringLiteral("Select count(*) From DsColonne")),
             0);

    const Run forced = admin({QStringLiteral("init"), QStringLiteral("--force"), root_});
    QVERIFY2(forced.code == 0, qPrintable(forced.err));
    QCOMPARE(readHeader(root_).value(QStringLiteral("NumRegCassa1")).toInt(), 0);
}

void CassaAdminTest::demoData() {
    const Run r = admin({QStringLiteral("init"), QStringLiteral("--demo"), root_});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    const QString L = QDir(root_).absoluteFilePath(QStringLiteral("Ledora"));
    const QString S = QDir(root_).absoluteFilePath(QStringLiteral("LedoraStorico"));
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
    QVERIFY(rows(S, QStringLiteral("Select count(*) From Colonne")) >=
            rows(S, QStringLiteral("Select count(*) From Movimenti")));
    // history is the past
    QCOMPARE(rows(S, QStringLiteral(
                         "Select count(*) From Movimenti Where DataRegistrazione >= '2001-12-11'")),
             0);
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
            p.start(cli, {d.absoluteFilePath(f),
                          QStringLiteral("SELECT count(*) FROM \"%1\";").arg(f.chopped(3))});
            QVERIFY(p.waitForFinished(30000));
            QVERIFY2(p.exitCode() == 0,
                     qPrintable(f + ": " + QString::fromUtf8(p.readAllStandardError())));
        }
    }
}

void CassaAdminTest::headerShowPrintsEveryField() {
    QCOMPARE(admin({QStringLiteral("init"), root_}).code, 0);
    const Run r = admin({QStringLiteral("header"), QStringLiteral("show")});
    QCOMPARE(r.code, 0);
    const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
    const store::TableDef& def = store::Schema::table(QStringLiteral("IntestazioneAgenzia"));
    QCOMPARE(lines.size(), def.fields.size());
    for (int i = 0; i < def.fields.size(); ++i)
        QCOMPARE(lines[i].section(' ', 0, 0), def.fields[i].name);
    QVERIFY(r.out.contains(QRegularExpression(QStringLiteral("ValoreEuro +1936,27\n"))));
    QVERIFY(r.out.contains(QRegularExpression(QStringLiteral("DataDiLavoro +11/12/2001\n"))));
}

void CassaAdminTest::headerSet_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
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
    QTest::newRow("desk without counter") << "CassaOperativa"
                                          << "5" << QVariant();
    QTest::newRow("integer with decimals") << "PortaCom"
                                           << "1,5" << QVariant();
    QTest::newRow("too long") << "FlagCoge"
                              << "SIX" << QVariant();
    QTest::newRow("master account not four digits") << "MastroContoAgenti"
                                                    << "40A0" << QVariant();
    QTest::newRow("negative counter") << "NumRegCassa1"
                                      << "-1" << QVariant();
}

void CassaAdminTest::headerSet() {
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(QVariant, stored);
    QCOMPARE(admin({QStringLiteral("init"), root_}).code, 0);
    const QVariantMap before = readHeader(root_);
    const Run r = admin({QStringLiteral("header"), QStringLiteral("set"), field, value});
    QVariantMap after = readHeader(root_);
    if (stored.isValid()) {
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QString name;
        for (auto it = after.begin(); it != after.end(); ++it)
            if (it.key().compare(field, Qt::CaseInsensitive) == 0)
                name = it.key();
        QCOMPARE(after.value(name), stored);
        after[name] = before.value(name);
        QCOMPARE(after, before); // nothing else moved
    } else {
        QVERIFY(r.code != 0);
        QVERIFY(!r.err.trimmed().isEmpty());
        QVERIFY2(r.err.contains(field), qPrintable(r.err));
        QCOMPARE(after, before);
    }
}

void CassaAdminTest::checkNamesMissingAndDamagedTables() {
    QCOMPARE(admin({QStringLiteral("init"), QStringLiteral("--demo"), root_}).code, 0);
    Run r = admin({QStringLiteral("check")});
    QVERIFY2(r.code == 0, qPrintable(r.out + r.err));
    QVERIFY(r.out.contains(QStringLiteral("Movimenti")));

    const QDir root(root_);
    QVERIFY(QFile::remove(root.absoluteFilePath(QStringLiteral("Ledora/Titoli.db"))));
    QFile f(root.absoluteFilePath(QStringLiteral("LedoraStorico/Colonne.db")));
    QVERIFY(f.open(QIODevice::ReadWrite));
    f.seek(f.size() / 2);
    f.write(QByteArray(2048, char(0x5a)));
    f.close();
    r = admin({QStringLiteral("check")});
    QVERIFY(r.code != 0);
    QVERIFY2(r.err.contains(QStringLiteral("Ledora/Titoli")), qPrintable(r.err));
    QVERIFY2(r.err.contains(QStringLiteral("LedoraStorico/Colonne")), qPrintable(r.err));
    QVERIFY2(!r.err.contains(QStringLiteral("Movimenti")), qPrintable(r.err));
}

void CassaAdminTest::wrongUsage() {
    for (const QStringList& args :
         {QStringList{}, QStringList{QStringLiteral("nuovo")}, QStringList{QStringLiteral("init")},
          QStringList{QStringLiteral("init"), QStringLiteral("--demos"), root_},
          QStringList{QStringLiteral("header"), QStringLiteral("set"),
                      QStringLiteral("FlagCoge")}}) {
        const Run r = admin(args);
        QVERIFY2(r.code == 2, qPrintable(args.join(' ')));
        QVERIFY(r.err.contains(QStringLiteral("Uso:")));
    }
    QVERIFY(!QFileInfo::exists(root_));
}

QTEST_GUILESS_MAIN(CassaAdminTest)
#include "tst_cassaadmin.moc"
