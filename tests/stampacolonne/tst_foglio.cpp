// The column report as a spreadsheet: cassa-admin writes the .xlsx and the .csv of the same
// selection as the PDF, and an independent reader finds in them every amount and total the
// PDF prints, in the same order, amounts stored as numbers and dates as dates; the files are
// kept out of the archives' folders and never replace a file of another kind.
#include "AdminRun.h"
#include "ColonneFixture.h"
#include "SheetRead.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QtTest>

using namespace colonne_fixture;

namespace {

QString pdfText(const QString& pdf) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

class TestFoglio : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void figuresAsInThePdf();
    void refusedPlaces();
};

void TestFoglio::initTestCase() {
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        QSKIP("pdftotext non installato (poppler-utils)");
    if (!sheet_read::haveReader())
        QSKIP("python3-openpyxl non installato");
}

void TestFoglio::figuresAsInThePdf() {
    Fixture fx;
    load(fx);
    const QDir out(fx.root());
    const QString pdf = out.absoluteFilePath("colonne.pdf");
    const QString xlsx = out.absoluteFilePath("colonne.xlsx");
    const QString csv = out.absoluteFilePath("colonne.csv");
    const AdminRun r =
        runAdmin({"stampa", "colonne", "--cassa", "*", "--colonna", "TUTTE", "--dal", "01/12/2001",
                  "--al", "12/12/2001", "--pdf", pdf, "--xlsx", xlsx, "--csv", csv});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    const QVector<qint64> printed = sheet_read::amounts(pdfText(pdf));
    QVERIFY(printed.size() > 20);

    QString error;
    const QStringList fromXlsx = sheet_read::rows(xlsx, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(sheet_read::amounts(fromXlsx.join('\n').replace('\t', ' ')), printed);
    // the printout's headings, titles, dates and totals
    const QString all = fromXlsx.join('\n');
    QVERIFY(all.contains("AGENZIA GENERALE di MILANO"));
    QVERIFY(all.contains("Operazioni su colonna CASSA CONTANTI dal 01/12/2001 al 12/12/2001"));
    QVERIFY(all.contains("Data Reg.\tCs.\tN Reg.\tDescrizione Causale dell'Operazione\tENTRATE"));
    QVERIFY(all.contains("\tTOTALI COLONNA\t"));
    QVERIFY(all.contains(
        QRegularExpression("^\\d\\d/12/2001\t\\d\t\\d+\t", QRegularExpression::MultilineOption)));

    // the CSV holds the same rows
    const QStringList fromCsv = sheet_read::rows(csv, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(fromCsv, fromXlsx);
    QFile raw(csv);
    QVERIFY(raw.open(QIODevice::ReadOnly));
    const QByteArray bytes = raw.readAll();
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
    QVERIFY(bytes.contains(";TOTALI COLONNA;"));
}

void TestFoglio::refusedPlaces() {
    Fixture fx;
    load(fx);
    const QStringList base{"stampa", "colonne", "--cassa", "*", "--colonna", "TUTTE"};
    // inside the archives' folder
    AdminRun r =
        runAdmin(base + QStringList{"--xlsx", QDir(fx.ledora()).absoluteFilePath("c.xlsx")});
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains("lì non si scrivono stampe"), qPrintable(r.err));
    QVERIFY(!QFile::exists(QDir(fx.ledora()).absoluteFilePath("c.xlsx")));
    // a file of another kind is left as it was
    const QString other = QDir(fx.root()).absoluteFilePath("nota.xlsx");
    QFile f(other);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("da non perdere\n");
    f.close();
    r = runAdmin(base + QStringList{"--xlsx", other});
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains("non è un file Excel"), qPrintable(r.err));
    const QString txt = QDir(fx.root()).absoluteFilePath("nota.txt");
    QVERIFY(QFile::copy(other, txt));
    r = runAdmin(base + QStringList{"--csv", txt});
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains("non è un file CSV"), qPrintable(r.err));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("da non perdere\n"));
    // an .xlsx the suite wrote is replaced
    const QString mine = QDir(fx.root()).absoluteFilePath("mio.xlsx");
    QCOMPARE(runAdmin(base + QStringList{"--xlsx", mine}).code, 0);
    QCOMPARE(runAdmin(base + QStringList{"--xlsx", mine}).code, 0);
    QCOMPARE(QDir(fx.root()).entryList({".mio.xlsx*"}, QDir::Hidden | QDir::Files), QStringList());
}

QTEST_MAIN(TestFoglio)
#include "tst_foglio.moc"
