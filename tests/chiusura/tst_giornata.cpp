// A whole day through the real windows, keyboard only: a giro posted in the entry window, the
// closing from the keyboard to "Chiusura effettuata!", the entry window opening on the new day,
// and cassa-admin saldi of the new day showing the closed day's balances.
#include "../giroconto/tst_drawer_support.h"

#include "DmChiusura.h"
#include "FrmChiusura.h"

#include "foundation/MessageService.h"
#include "foundation/NemboLib.h"
#include "foundation/Settings.h"

#include "store/Connection.h"

#include <QComboBox>
#include <QLabel>
#include <QProcess>

using namespace giro_test;

namespace {

// cassa-admin saldi of a day, as text.
QString saldi(const QString& day) {
    store::Connection::closeAll();
    QProcess p;
    p.start(qEnvironmentVariable("VELMORA_TEST_BIN") + QStringLiteral("/cassa-admin"),
            {QStringLiteral("saldi"), QStringLiteral("--data"), day});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The balance of each line of a day's situation: its label and its last figure (the balance
// of a column or an account, the drawer's Euro, the grand total).
QStringList balances(const QString& situation) {
    QStringList out;
    const QStringList lines = situation.split('\n', Qt::SkipEmptyParts);
    for (int i = 1; i < lines.size(); ++i) {
        const QStringList words = lines[i].split(' ', Qt::SkipEmptyParts);
        out << words.first() + QLatin1Char(' ') + words.last();
    }
    return out;
}

// The giro of the entry test: 200 cash and a cheque of 50 into the drawer, 250 out to a bank.
void postGiro(Giro& g) {
    QTRY_COMPARE(focusName(), QStringLiteral("DbCM"));
    type("giro");
    key(Qt::Key_Return);
    type("versamento assegni");
    whenModal("FrmGCFDaGCF", [&](QWidget*) {
        type("200");
        key(Qt::Key_Return);
        key(Qt::Key_Return);
        overtype("s");
        whenModal("FrmDSTdaGCF", [&](QWidget*) {
            type("50");
            key(Qt::Key_Tab);
            key(Qt::Key_Tab);
            type("1");
            key(Qt::Key_Tab);
            overtype("3069");
            key(Qt::Key_Tab);
            overtype("0000012345");
            key(Qt::Key_Tab);
            overtype("01600");
            key(Qt::Key_Tab);
            key(Qt::Key_F2);
        });
        key(Qt::Key_Return);
        key(Qt::Key_Return);
        key(Qt::Key_Return);
        type("000000012345");
        key(Qt::Key_Return);
        key(Qt::Key_Return);
        key(Qt::Key_Return);
        key(Qt::Key_Return);
        key(Qt::Key_F2);
    });
    key(Qt::Key_Return);
    QCOMPARE(g.entry->edSquadratura->text(), QStringLiteral("0,00"));
    key(Qt::Key_F9);
}

} // namespace

class GiornataTest : public QObject {
    Q_OBJECT
private slots:
    void unaGiornata();
};

void GiornataTest::unaGiornata() {
    Giro g;
    Settings::setValue("PdfDir", g.fx.root() + "/pdf");
    const QDate day = Fixture::header("DataDiLavoro").toDate();
    postGiro(g);
    QCOMPARE(rows("Ledora", "Movimenti"), 1);
    g.entry->close();
    g.entry.reset();
    g.dm.reset();
    const QString closed = saldi(ShortDate(day));
    QVERIFY2(closed.contains("-250,00"), qPrintable(closed));

    // the closing, from the keyboard
    ScopedMessageRecorder rec;
    rec.recorder.answers = {true, true};
    rec.recorder.defaultAnswer = false;
    {
        TdmChiusura dm;
        TFrmChiusura w(&dm);
        if (w.Stampanti->findText(QString::fromLatin1(kPdfPrinterName)) < 0)
            w.Stampanti->addItem(QString::fromLatin1(kPdfPrinterName));
        w.Stampanti->setCurrentIndex(w.Stampanti->findText(QString::fromLatin1(kPdfPrinterName)));
        w.show();
        w.activateWindow();
        QApplication::setActiveWindow(&w);
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QTRY_COMPARE(focusName(), QStringLiteral("datachiusa"));
        whenModal("FrmRiportoSaldi", [](QWidget*) {
            key(Qt::Key_Return);
            key(Qt::Key_Return);
        });
        key(Qt::Key_Return); // closing date: the opening date is proposed
        key(Qt::Key_Return); // opening date
        key(Qt::Key_Return); // leaving the printer list starts the closing
        QTRY_VERIFY_WITH_TIMEOUT(!w.isVisible(), 60000);
    }
    QCOMPARE(rec.recorder.texts().count("Chiusura effettuata!"), 1);
    const QDate opening = day.addDays(1);
    QCOMPARE(Fixture::header("DataDiLavoro").toDate(), opening);
    QVERIFY(QFile::exists(g.fx.root() + "/BackUp/SalvataggiCassa1Giorno" + day.toString("dd") +
                          ".zip"));

    // the entry window opens on the new day
    g.dm = std::make_unique<TDmGiroContoFinanziario>();
    g.entry = std::make_unique<TFrmGiroContoFinanziario>(g.dm.get());
    QCOMPARE(g.entry->LbData->text(), ShortDate(opening));
    g.entry.reset();
    g.dm.reset();

    // the new day starts from the closed day's balances
    const QString opened = saldi(ShortDate(opening));
    QCOMPARE(balances(opened), balances(closed));
}

QTEST_MAIN(GiornataTest)
#include "tst_giornata.moc"
