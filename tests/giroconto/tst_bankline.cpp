// A bank line goes into the archive only with the account its look-up gave. The look-up fails
// (the server stopped; on a folder, an account the agency does not have and the search list
// left with ESC): the focus stays in the account box with the message, the line is neither
// stored nor dropped unseen by F2. With the account looked up, F2 stores the line before the
// dialog closes. Posted, every money row has its account, and the day's balances computed by
// `cassa-admin saldi` equal the sum of the rows.
#include "AdminRun.h"
#include "tst_drawer_support.h"

#include "FrmGCFDaGCF.h"

#include "foundation/MessageService.h"

#include <QLabel>
#include <QProcess>

using namespace giro_test;

class TestBankLine : public QObject {
    Q_OBJECT
private slots:
    void lineGoesInOnlyWithItsAccount();
};

namespace {

#ifdef VELMORA_PG_SCRIPT
// postgres.sh on the cluster whose socket folder the conninfo names.
void pgScript(const QString& command) {
    const QString host = qEnvironmentVariable("VELMORA_PG_CONNINFO")
                             .section(QStringLiteral("host="), 1)
                             .section(QLatin1Char(' '), 0, 0);
    QProcess sh;
    sh.start(QStringLiteral("bash"), {QStringLiteral(VELMORA_PG_SCRIPT), command, host});
    if (!sh.waitForFinished(120000) || sh.exitCode() != 0)
        qFatal("postgres.sh %s %s: %s", qPrintable(command), qPrintable(host),
               sh.readAllStandardError().constData());
}
#endif

// The amount at the end of the line of `saldi` that starts with `start`.
double amountOn(const QString& out, const QString& start) {
    for (const QString& l : out.split('\n'))
        if (l.trimmed().startsWith(start)) {
            QString n = l.simplified().section(' ', -1);
            n.remove('.').replace(',', '.');
            return n.toDouble();
        }
    return qQNaN();
}

} // namespace

void TestBankLine::lineGoesInOnlyWithItsAccount() {
    const QString admin = programPath("cassa-admin");
    if (!QFile::exists(admin))
        QSKIP("cassa-admin is not built");
    Giro g;
    ScopedMessageRecorder rec;
    const QDate day = Fixture::header("DataDiLavoro").toDate();

    QTRY_COMPARE(focusName(), QStringLiteral("DbCM"));
    type("giro");
    key(Qt::Key_Return);
    type("versamento");
    QString focusAfterFailure, abicabAfterFailure, failure, focusAfterF2, refusal;
    QString focusAfterLookUp, abicabAfterLookUp;
    int storedWhileDown = -1;
    whenModal("FrmGCFDaGCF", [&](QWidget* w) {
        auto* d = qobject_cast<TFrmGCFDaGCF*>(w);
        type("100"); // cash into the drawer
        key(Qt::Key_F2);
        QCOMPARE(focusName(), QStringLiteral("DBEditN5"));
        rec.recorder.clear();
        if (Fixture::onServer()) {
#ifdef VELMORA_PG_SCRIPT
            pgScript(QStringLiteral("crash"));
#endif
            type("000000012345");
            key(Qt::Key_Return); // the look-up fails
        } else {
            type("000000054321"); // no such account: the list, left with ESC
            whenModal("FrmRicercaCCBancariDaGCF", [&](QWidget*) { key(Qt::Key_Escape); });
            key(Qt::Key_Return);
        }
        focusAfterFailure = focusName();
        abicabAfterFailure = (*g.dm->TbFinanziarioTmp)["ABICAB"].asString();
        failure = rec.recorder.texts().join(QLatin1Char('|'));
        // the other ways out of the line: none stores it
        key(Qt::Key_Down);
        key(Qt::Key_PageDown);
        storedWhileDown = rows("LedoraLocale", "FinanziarioTmp");
        rec.recorder.clear();
        key(Qt::Key_F2); // an account typed, not looked up: the dialog stays
        refusal = rec.recorder.texts().join(QLatin1Char('|'));
        focusAfterF2 = focusName();
        QVERIFY(d->isVisible());
#ifdef VELMORA_PG_SCRIPT
        if (Fixture::onServer())
            pgScript(QStringLiteral("start"));
#endif
        overtype("000000067890");
        // found (on the server, once the connection is made again: a try may still find
        // the old one gone, and says so)
        for (int i = 0; i < 3; ++i) {
            key(Qt::Key_Return);
            if (focusName() == QLatin1String("DBDateEdit1"))
                break;
        }
        focusAfterLookUp = focusName();
        abicabAfterLookUp = (*g.dm->TbFinanziarioTmp)["ABICAB"].asString();
        key(Qt::Key_F2); // the looked-up line is stored before the dialog closes
    });
    key(Qt::Key_Return); // the drawer dialog

    QCOMPARE(focusAfterFailure, QStringLiteral("DBEditN5"));
    QCOMPARE(abicabAfterFailure, QString());
    if (Fixture::onServer()) {
        QVERIFY2(failure.contains(QStringLiteral("server")), qPrintable(failure));
        QVERIFY2(!failure.contains(QStringLiteral("failed")) &&
                     !failure.contains(QStringLiteral("connection")),
                 qPrintable(failure));
    }
    QCOMPARE(storedWhileDown, 0);
    QVERIFY2(refusal.contains(QStringLiteral("non è stato verificato")), qPrintable(refusal));
    QCOMPARE(focusAfterF2, QStringLiteral("DBEditN5"));
    QCOMPARE(focusAfterLookUp, QStringLiteral("DBDateEdit1"));
    QCOMPARE(abicabAfterLookUp, QStringLiteral("503411700"));
    QCOMPARE(g.entry->edSquadratura->text(), QStringLiteral("0,00"));
    QCOMPARE(focusName(), QStringLiteral("TF8"));
    key(Qt::Key_F9);
    QCOMPARE(Fixture::count("Ledora", "Movimenti"), 1);

    // every money row has its account; their independent sum
    double sum = 0, banks = 0;
    int lines = 0;
    {
        store::Table f(QStringLiteral("Ledora"), QStringLiteral("Finanziario"));
        f.open();
        for (f.first(); !f.eof(); f.next()) {
            ++lines;
            QVERIFY(!f["ABICAB"].asString().trimmed().isEmpty());
            QVERIFY(!f["NumeroCC"].asString().trimmed().isEmpty());
            const double euro = f["ContanteEuro"].asFloat() + f["AssegnoEuro"].asFloat();
            sum += euro;
            if (f["ABICAB"].asString() != QStringLiteral("000000001"))
                banks += euro;
        }
        f.close();
    }
    QCOMPARE(lines, 2);
    QCOMPARE(banks, -100.0);
    QProcess p;
    p.start(admin, {QStringLiteral("saldi"), QStringLiteral("--cassa"), QStringLiteral("1"),
                    QStringLiteral("--data"), day.toString(QStringLiteral("dd/MM/yyyy"))});
    QVERIFY(p.waitForFinished(60000));
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
    QCOMPARE(amountOn(out, QStringLiteral("Totale conti correnti")), banks);
    QCOMPARE(amountOn(out, QStringLiteral("TOTALE GENERALE")), sum);
}

QTEST_MAIN(TestBankLine)
#include "tst_bankline.moc"
