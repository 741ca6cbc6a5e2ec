// The five closing reports on a small day: the laid-out pages of both print jobs against
// golden files, the rules on commitments and group 3, nothing printed for empty data, and the
// closing job written to PDF and read back with pdftotext.
#include "ClosingCore.h"
#include "DmChiusura.h"
#include "Fixture.h"
#include "Golden.h"
#include "QrCompostoChiusura.h"
#include "QrImpegni.h"
#include "StampaChiusura.h"

#include "foundation/NemboLib.h"
#include "foundation/Settings.h"

#include "store/DaySeal.h"
#include "store/Query.h"
#include "store/Table.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QtTest>

namespace {

const QString L = QStringLiteral("Ledora");
const QDate kDay(2001, 12, 11);

void addCol(int num, const QString& colonna, double in, double out) {
    Fixture::addRow(L, "Colonne",
                    {{"Cassa", 1},
                     {"NumeroRegistrazione", num},
                     {"DataRegistrazione", kDay},
                     {"Colonna", colonna},
                     {"ColonnaEntrata", in},
                     {"ColonnaUscita", out},
                     {"CausaleMastrino", "GIRO"}});
}

void addFin(int num, const QString& abicab, const QString& cc, double cl, double ce, double al,
            double ae) {
    Fixture::addRow(L, "Finanziario",
                    {{"Cassa", 1},
                     {"NumeroRegistrazione", num},
                     {"DataRegistrazione", kDay},
                     {"ABICAB", abicab},
                     {"NumeroCC", cc},
                     {"ContanteLire", cl},
                     {"ContanteEuro", ce},
                     {"AssegnoLire", al},
                     {"AssegnoEuro", ae}});
}

// AGEN ends at -150, SOSP (the commitment column) at 40, CASS does not move; the drawer holds
// Lire and Euro; each of the three bank accounts (groups 1, 2, 3) has a balance.
void fillDay(bool sospMoves = true) {
    store::Transaction tx(L, {"Colonne", "Finanziario"});
    addCol(1, "AGEN", 100, 250);
    if (sospMoves)
        addCol(2, "SOSP", 1040.5, 1000.5);
    addFin(1, "000000001", "00000000000000000000", 1000000, 12.5, 5000, 7.25);
    addFin(2, "306901600", "000000012345", 0, 500, 0, 0);
    addFin(2, "503411700", "000000067890", 0, 80, 0, 0);
    addFin(3, "103002800", "000000099999", 0, 1000, 0, 0);
    tx.commit();
}

DatiStampaChiusura dati(const ClosingFigures& f) {
    DatiStampaChiusura d;
    d.cassa = 1;
    d.figure = f;
    d.dataChiusura = QStringLiteral("11/12/2001");
    d.dataApertura = QStringLiteral("12/12/2001");
    d.momento = QDateTime(kDay, QTime(18, 30, 5));
    return d;
}

struct Day {
    Fixture fx{1, kDay};
    std::unique_ptr<TdmChiusura> dm;
    ClosingFigures figure;
    explicit Day(bool sospMoves = true, bool commitments = true) {
        fx.loadReferenceData();
        Fixture::setHeader({{"NumRegCassa1", 41}});
        if (!commitments) {
            store::Transaction tx(L, {"DsColonne"});
            store::Query q(L, QStringLiteral("Update DsColonne Set Impegno = 0"));
            q.execSQL();
            tx.commit();
        }
        fillDay(sospMoves);
        dm = std::make_unique<TdmChiusura>();
        ClosingCore core(*dm);
        figure = core.CalcoloSaldi(1, kDay);
    }
    QString job(TQrCompostoChiusura::Modo modo) {
        TQrCompostoChiusura c(modo, *dm, dati(figure));
        return c.Impaginazione();
    }
};

QString goldenPath(const char* name) {
    return QStringLiteral(GOLDEN_DIR "/") + QLatin1String(name);
}

} // namespace

class StampeTest : public QObject {
    Q_OBJECT
private slots:
    void paginePerChiusura();
    void paginePerDisponibilita();
    void senzaColonneDiImpegno();
    void impegnoASaldoZero();
    void nienteDaStampare();
    void pdfRilettoConPdftotext();
};

void StampeTest::paginePerChiusura() {
    Day day;
    const QString pages = day.job(TQrCompostoChiusura::Modo::Chiusura);
    QVERIFY(golden::matches(goldenPath("chiusura.txt"), pages));
    // the counter before the carry-forward, the bank total with the group-3 account, the Lire
    // figures without decimals
    QVERIFY(pages.contains("\"NUMERO ULTIMA OPERAZIONE: 41\""));
    // the start of the seal the carry-forward of this day will write
    QVERIFY(pages.contains("\"Sigillo: " + store::DaySeal::current(L, 1, kDay).sigillo.left(16) +
                           "\""));
    QVERIFY(pages.contains(
        "\"CASSA 1: RIEPILOGO CHIUSURA DEL 11/12/2001 CON RIPRESA SALDI AL 12/12/2001\""));
    QVERIFY(pages.contains("\"MPS CONTO VINCOLATO\""));
    QVERIFY(pages.contains("\"1.580,00\""));  // TOTALE BANCHE
    QVERIFY(pages.contains("\"1.005.000\"")); // drawer in Lire
    // two reports, the bank summary on a page of its own
    QCOMPARE(pages.count("== pagina"), 3);
}

void StampeTest::paginePerDisponibilita() {
    Day day;
    const QString pages = day.job(TQrCompostoChiusura::Modo::Disponibilita);
    QVERIFY(golden::matches(goldenPath("disponibilita.txt"), pages));
    // fixed order: availability, commitments, then the groups net of commitments
    const int a = int(pages.indexOf("PROSPETTO DISPONIBILITA'"));
    const int b = int(pages.indexOf("RIEPILOGO IMPEGNI E LIQUIDAZIONI"));
    const int c = int(pages.indexOf("Disponibilità di AGENZIA GENERALE"));
    QVERIFY(a >= 0 && b > a && c > b);
    // group 3 left out of the availability: 500 + 80
    QVERIFY(pages.contains("\"580,00\""));
    QVERIFY(!pages.contains("CONTI VINCOLATI"));
    // the general agency: TotaleSaldo (-110) less TotaleImpegni (40)
    QVERIFY(pages.contains("\"-150,00\""));
}

void StampeTest::senzaColonneDiImpegno() {
    Day day(true, false);
    const QString pages = day.job(TQrCompostoChiusura::Modo::Disponibilita);
    QVERIFY(pages.contains("PROSPETTO DISPONIBILITA'"));
    QVERIFY(!pages.contains("RIEPILOGO IMPEGNI"));
    QVERIFY(!pages.contains("AGENZIA GENERALE"));
    QCOMPARE(pages.count("== pagina"), 1);
}

void StampeTest::impegnoASaldoZero() {
    Day day(false);
    TQrCompostoChiusura c(TQrCompostoChiusura::Modo::Disponibilita, *day.dm, dati(day.figure));
    const QString pages = c.Impaginazione();
    // SOSP has no balance: not listed, nothing in the total; its group still has its row
    QVERIFY(pages.contains("RIEPILOGO IMPEGNI E LIQUIDAZIONI"));
    QVERIFY(!pages.contains("\"SOSPESI DA INCASSARE\""));
    QCOMPARE(c.impegni()->TotaleImpegni, 0.0);
    QVERIFY(pages.contains("\"Disponibilità c/o conti IMPEGNI\""));
    QVERIFY(pages.contains("\"80,00\"")); // group 2's bank less 0
}

void StampeTest::nienteDaStampare() {
    Fixture fx(1, kDay); // no columns, no accounts, no groups
    Settings::setValue("PdfDir", fx.root() + "/pdf");
    TdmChiusura dm;
    ClosingCore core(dm);
    const ClosingFigures f = core.CalcoloSaldi(1, kDay);
    for (auto modo :
         {TQrCompostoChiusura::Modo::Chiusura, TQrCompostoChiusura::Modo::Disponibilita}) {
        TQrCompostoChiusura c(modo, dm, dati(f));
        QCOMPARE(c.Impaginazione(), QString());
        QCOMPARE(StampaChiusura::Stampa(modo, dm, dati(f), QString::fromLatin1(kPdfPrinterName)),
                 QString());
    }
    QVERIFY(QDir(fx.root() + "/pdf").entryList(QDir::Files).isEmpty());
}

void StampeTest::pdfRilettoConPdftotext() {
    const QString pdftotext = QStandardPaths::findExecutable("pdftotext");
    if (pdftotext.isEmpty())
        QSKIP("pdftotext non installato (pacchetto poppler-utils)");
    Day day;
    Settings::setValue("PdfDir", day.fx.root() + "/pdf");
    const QString pdf =
        StampaChiusura::Stampa(TQrCompostoChiusura::Modo::Chiusura, *day.dm, dati(day.figure),
                               QString::fromLatin1(kPdfPrinterName));
    QCOMPARE(pdf, day.fx.root() + "/pdf/chiusura-cassa1-2001-12-11.pdf");
    QProcess p;
    p.start(pdftotext, {"-layout", pdf, "-"});
    QVERIFY(p.waitForFinished(30000));
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    for (const char* s :
         {"CONTROLLO QUADRATURA", "NUMERO ULTIMA OPERAZIONE: 41", "AGENZIA GENERALE", "-150,00",
          "SITUAZIONE DI CASSA", "1.005.000", "RIEPILOGO DELLE BANCHE", "306901600",
          "TOTALE GENERALE (Cassa + Banche)"})
        QVERIFY2(text.contains(QString::fromUtf8(s)), s);

    // the job's name (the job, the desk, the closing date) is the PDF's title
    TQrCompostoChiusura disponibilita(TQrCompostoChiusura::Modo::Disponibilita, *day.dm,
                                      dati(day.figure));
    QCOMPARE(disponibilita.NomeDocumento(), QStringLiteral("disponibilita-cassa1-2001-12-11"));
    const QString pdfinfo = QStandardPaths::findExecutable("pdfinfo");
    if (pdfinfo.isEmpty())
        return;
    p.start(pdfinfo, {pdf});
    QVERIFY(p.waitForFinished(30000));
    const QString info = QString::fromUtf8(p.readAllStandardOutput());
    QVERIFY2(info.contains(QRegularExpression("^Title: +chiusura-cassa1-2001-12-11$",
                                              QRegularExpression::MultilineOption)),
             qPrintable(info));
    QVERIFY(info.contains(
        QRegularExpression("^Creator: +Velmora$", QRegularExpression::MultilineOption)));
}

QTEST_MAIN(StampeTest)
#include "tst_stampe.moc"
