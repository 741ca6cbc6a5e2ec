// `cassa-admin saldi` while a giro is being entered on the same workstation: the entry's work
// area is open with a registration in progress, the day's situation is printed, and the
// workstation's work tables are left byte for byte as they were.
#include "AdminRun.h"
#include "tst_drawer_support.h"

#include "foundation/StartupGuard.h"

#include <QCryptographicHash>
#include <QDir>
#include <QProcess>

using namespace giro_test;

class TestSaldiBeside : public QObject {
    Q_OBJECT
private slots:
    void saldiBesideAnOpenWorkArea();
};

void TestSaldiBeside::saldiBesideAnOpenWorkArea() {
    const QString admin = programPath("cassa-admin");
    if (!QFile::exists(admin))
        QSKIP("cassa-admin is not built");
    Giro g;
    ProgramLock lock(QStringLiteral("Giro/Conto Finanziario"));
    QVERIFY(lock.acquire());
    // a registration in progress: header, drawer and a bank line in the work tables
    QTRY_COMPARE(focusName(), QStringLiteral("DbCM"));
    type("giro");
    key(Qt::Key_Return);
    type("versamento");
    store::Table& c = *g.dm->TbCassettoTmp;
    c.open();
    c.append();
    c["ContanteEuro"].setAsFloat(-100);
    c.post();
    Fixture::addRow(
        "LedoraLocale", "FinanziarioTmp",
        {{"NumeroCC", "000000012345"}, {"ABICAB", "306901600"}, {"ContanteEuro", 100.0}});
    Fixture::addRow("Ledora", "Colonne",
                    {{"Cassa", 1},
                     {"NumeroRegistrazione", 1},
                     {"DataRegistrazione", QDate(2001, 12, 11)},
                     {"Colonna", "AGEN"},
                     {"ColonnaEntrata", 250.0},
                     {"ColonnaUscita", 0.0}});
    const QByteArray before = folderHash(g.fx.local());
    const QStringList filesBefore = QDir(g.fx.local()).entryList(QDir::Files, QDir::Name);

    QProcess p;
    p.start(admin, {QStringLiteral("saldi"), QStringLiteral("--cassa"), QStringLiteral("1"),
                    QStringLiteral("--data"), QStringLiteral("11/12/2001")});
    QVERIFY(p.waitForFinished(60000));
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
    QVERIFY(out.startsWith(QLatin1String("Situazione della cassa 1 in data 11/12/2001")));
    QVERIFY2(out.contains(QLatin1String("250,00")), qPrintable(out));

    QCOMPARE(QDir(g.fx.local()).entryList(QDir::Files, QDir::Name), filesBefore);
    QCOMPARE(folderHash(g.fx.local()), before);
    // the registration goes on
    QCOMPARE((*g.dm->TbCassettoTmp)["ContanteEuro"].asFloat(), -100.0);
    QCOMPARE(focusName(), QStringLiteral("dbDsOperazione"));
}

QTEST_MAIN(TestSaldiBeside)
#include "tst_saldibeside.moc"
