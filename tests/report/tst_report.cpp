// The banded report engine on rows held in memory: number pictures, grouping with a new page
// per group, running page numbers, print conditions, sums, page overflow, several reports in
// one job, the PDF file read back with pdftotext, and a golden layout; where a PDF file may be
// written and how it replaces the one before.
#include "FolderTree.h"
#include "Golden.h"

#include "Layout.h"
#include "NumberFormat.h"
#include "Output.h"
#include "Print.h"

#include <QDate>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace report;

namespace {

// Fonts shared by the fixture and the bands test: kBold10 for headings and sums, k8 for detail
// fields and running sums.
const Font kBold10 = Font::arial(10, true);
const Font k8 = Font::arial(8);

// Rows: Gruppo, Data, Descrizione, Importo (Importo may be empty).
struct Fixture {
    // Column names in the order add() fills each row. A row's values are read back by these names
    // through Context::value.
    VectorRowSource rows{{QStringLiteral("Gruppo"), QStringLiteral("Data"),
                          QStringLiteral("Descrizione"), QStringLiteral("Importo")}};
    // r.source is set to this fixture's own rows, so each Fixture is used in place and never
    // copied.
    Report r;
    // newPagePerGroup decides whether each group heading starts a page. Tests pass false when all
    // groups must share one page, as in printConditionLeavesRowOutOfSums and the second report of
    // reportsOfOneJobNumberOn.
    explicit Fixture(bool newPagePerGroup = true) {
        r.name = QStringLiteral("prova");
        r.orientation = Orientation::Landscape;
        // Landscape A4 is 297 x 210 mm. With left 10, top 10, right 20 and bottom 10, the bands
        // get 267 mm of width and 190 mm of height, the 190 the overflow tests count on.
        r.margins = QMarginsF(10, 10, 20, 10);
        r.source = &rows;
        Group& g = r.addGroup(QStringLiteral("Gruppo"));
        g.header.setHeight(12).frame();
        g.header.newPage = newPagePerGroup;
        // The heading is printed again at the top of every page a group runs onto. The overflow
        // test counts one "Gruppo " text per page because of this.
        g.header.reprintOnNewPage = true;
        // The heading text is built from the current row's Gruppo value, e.g. "Gruppo A".
        g.header.computed(
            1.6, 1, 0,
            [](const Context& c) {
                return QStringLiteral("Gruppo ") + c.value("Gruppo").toString();
            },
            kBold10);
        // A right-aligned box from 238.7 to 266 mm (238.7 + 27.3), so "Pagina: n" ends just inside
        // the 267 mm of printable width.
        g.header.pageNumber(238.7, 1, 27.3, QStringLiteral("Pagina: "), kBold10, Align::Right);
        g.header.hline(6.5);
        g.header.text(2, 7.5, QStringLiteral("Data"), Font::arial(8, true));
        g.header.text(90, 7.5, QStringLiteral("IMPORTO"), Font::arial(8, true), Align::Center, 20);
        g.header.vline(88, 6.5);
        // Only the left, right and bottom sides are framed, so stacked 5 mm lines share one border
        // each and the heading's frame closes the top.
        r.detail.setHeight(5).frame(SideLeft | SideRight | SideBottom);
        r.detail.field(0.5, 0.5, 15.6, QStringLiteral("Data"), k8, Align::Right);
        r.detail.field(20, 0.5, 60, QStringLiteral("Descrizione"), k8);
        // The picture gives Italian separators, and the last argument is the text for an empty
        // value: a row with no Importo prints "0,00" (checked in
        // groupsOnNewPagesWithRunningNumbers).
        r.detail.field(90, 0.5, 20, QStringLiteral("Importo"), k8, Align::Right,
                       QStringLiteral("#,##0.00"), QStringLiteral("0,00"));
        r.detail.vline(88);
        g.footer.setHeight(6).frame();
        g.footer.text(50, 1, QStringLiteral("TOTALI"), Font::arial(8, true));
        // The group footer sums Importo over the rows of its group that were printed. Rows refused
        // by beforePrint stay out, as printConditionLeavesRowOutOfSums shows.
        g.footer.sum(90, 1, 20, QStringLiteral("Importo"), k8);
        r.summary.setHeight(6);
        r.summary.text(50, 1, QStringLiteral("TOTALE GENERALE"), Font::arial(8, true));
        // sum returns the item it adds, so its colour can be set in the same statement. The
        // summary's sum is the grand total over all groups.
        r.summary.sum(90, 1, 20, QStringLiteral("Importo"), k8).color = Qt::red;
    }
    // Every row is dated December 2001; only the day varies, so dates print as dd/12/2001.
    void add(const char* group, int day, const char* text, const QVariant& amount) {
        rows.addRow(
            {QString::fromLatin1(group), QDate(2001, 12, day), QString::fromLatin1(text), amount});
    }
};

// Layout::run hands each finished page to the callback; this collects them all for tests that
// inspect pages after the run.
QVector<Page> layOut(const QVector<Report*>& reports) {
    QVector<Page> pages;
    Layout::run(reports, [&pages](const Page& p) { pages.append(p); });
    return pages;
}

// Only text items are kept, in the order they sit on the page. footerOnNewPageKeepsItsGroupHeading
// compares this list exactly, so that order matters.
QStringList texts(const Page& p) {
    QStringList out;
    for (const PageItem& it : p.items)
        if (it.kind == PageItem::Kind::Text)
            out << it.text;
    return out;
}

// Runs pdftotext with -layout and "-" to get the text on standard output. On a 30 s timeout it
// returns an empty string, and the caller's contains checks then fail.
QString pdfText(const QString& pdf) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    if (!p.waitForFinished(30000))
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

// Each private slot is one test, run in declaration order by QTest; the *_data slots feed the rows
// of the test of the same name.
class TestReport : public QObject {
    Q_OBJECT
private slots:
    void numberPictures_data();
    void numberPictures();
    void displayRules();
    void groupsOnNewPagesWithRunningNumbers();
    void printConditionLeavesRowOutOfSums();
    void overflowRepeatsHeadingAndStaysInsideMargins();
    void bandsOfEveryKind();
    void emptyReportPrintsNothing();
    void reportsOfOneJobNumberOn();
    void goldenLayout();
    void pdfReadBack();
    void pdfFileNames();
    void pdfTargets_data();
    void pdfTargets();
    void pdfReplacedInOneStep();
    void failedWriteLeavesThePreviousPdf_data();
    void failedWriteLeavesThePreviousPdf();
    void footerOnNewPageKeepsItsGroupHeading();
    void jobsAndPdfsNamedAfterReportDeskAndDate();
};

// Expected texts use a dot for thousands and a comma for decimals. Halves round away from zero
// (1.005 to 1,01; -2.675 to -2,68), a negative that rounds to zero loses its sign, and "#,###"
// prints zero as an empty string.
void TestReport::numberPictures_data() {
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("grouped") << "#,##0.00" << 1234.5 << "1.234,50";
    QTest::newRow("zero") << "#,##0.00" << 0.0 << "0,00";
    QTest::newRow("millions negative") << "#,##0.00" << -1234567.891 << "-1.234.567,89";
    QTest::newRow("half away from zero") << "#,##0.00" << 1.005 << "1,01";
    QTest::newRow("negative half") << "#,##0.00" << -2.675 << "-2,68";
    QTest::newRow("tiny negative is zero") << "#,##0.00" << -0.001 << "0,00";
    QTest::newRow("lire") << "#,###" << 1936270.0 << "1.936.270";
    QTest::newRow("lire zero is empty") << "#,###" << 0.0 << "";
    QTest::newRow("number") << "00000" << 42.0 << "00042";
    QTest::newRow("plain") << "##0.00" << 12345.678 << "12345,68";
}

void TestReport::numberPictures() {
    QFETCH(QString, pattern);
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(formatNumber(pattern, value), text);
}

// displayText rules: a null value gives the empty-value text, or an empty string without one. A
// date prints as dd/MM/yyyy, a double without a picture as "12,5", an integer plainly, and a
// string unchanged.
void TestReport::displayRules() {
    QCOMPARE(displayText(QVariant(), QStringLiteral("#,##0.00"), QStringLiteral("0,00")),
             QStringLiteral("0,00"));
    QCOMPARE(displayText(QVariant(), QStringLiteral("#,##0.00")), QString());
    QCOMPARE(displayText(QDate(2001, 12, 5)), QStringLiteral("05/12/2001"));
    QCOMPARE(displayText(QVariant(12.5)), QStringLiteral("12,5"));
    QCOMPARE(displayText(QVariant(qlonglong(42))), QStringLiteral("42"));
    QCOMPARE(displayText(QStringLiteral("AGEN")), QStringLiteral("AGEN"));
}

// Four rows in groups A, B, C with a new page per group give three pages numbered 1 to 3. A's sum
// is 10 + empty = 10,00. The grand total on the last page is 10 + 1000.25 - 5 = 1.005,25.
void TestReport::groupsOnNewPagesWithRunningNumbers() {
    Fixture f;
    f.add("A", 1, "PRIMA", 10.0);
    f.add("A", 2, "SECONDA", QVariant());
    f.add("B", 3, "TERZA", 1000.25);
    f.add("C", 4, "QUARTA", -5.0);
    const QVector<Page> pages = layOut({&f.r});
    QCOMPARE(pages.size(), 3);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(pages[i].number, i + 1);
        QVERIFY(texts(pages[i]).contains(QStringLiteral("Pagina: %1").arg(i + 1)));
    }
    const QStringList a = texts(pages[0]);
    QVERIFY(a.contains(QStringLiteral("Gruppo A")));
    QVERIFY(!a.contains(QStringLiteral("Gruppo B")));
    QVERIFY(a.contains(QStringLiteral("0,00")));  // the empty amount
    QVERIFY(a.contains(QStringLiteral("10,00"))); // group A's sum
    const QStringList b = texts(pages[1]);
    QVERIFY(b.contains(QStringLiteral("1.000,25")));
    // On B's page 1.000,25 appears twice, once as the detail line and once as the group sum of its
    // single row.
    QCOMPARE(int(b.count(QStringLiteral("1.000,25"))), 2); // the line and its group's sum
    const QStringList c = texts(pages[2]);
    QVERIFY(c.contains(QStringLiteral("-5,00")));
    QVERIFY(c.contains(QStringLiteral("TOTALE GENERALE")));
    QVERIFY(c.contains(QStringLiteral("1.005,25")));
}

void TestReport::printConditionLeavesRowOutOfSums() {
    // false keeps the one group on a single page, so all texts are checked on pages[0].
    Fixture f(false);
    f.add("A", 1, "TENUTA", 10.0);
    f.add("A", 2, "SCARTATA", 99.0);
    f.add("A", 3, "TENUTA", 5.0);
    int asked = 0;
    // beforePrint is asked once per row: three rows give asked == 3. Returning false for SCARTATA
    // drops that line and its 99 from both the group sum and the grand total, leaving 10 + 5 =
    // 15,00 twice.
    f.r.detail.beforePrint = [&asked](const Context& c) {
        ++asked;
        return c.value("Descrizione").toString() != QLatin1String("SCARTATA");
    };
    const QVector<Page> pages = layOut({&f.r});
    QCOMPARE(asked, 3);
    QCOMPARE(pages.size(), 1);
    const QStringList t = texts(pages[0]);
    QVERIFY(!t.contains(QStringLiteral("SCARTATA")));
    QCOMPARE(int(t.count(QStringLiteral("15,00"))), 2); // group and grand total without the 99
}

// 70 rows of A and 30 of B, each 5 mm tall.
void TestReport::overflowRepeatsHeadingAndStaysInsideMargins() {
    Fixture f;
    // A page holds the 12 mm heading plus 35 lines (187 mm), since 36 lines would need 192. A
    // fills pages 1 and 2. Its 6 mm footer no longer fits (193 > 190), so it moves to page 3 with
    // the heading. B's 30 lines, footer and summary fit on page 4.
    for (int i = 0; i < 100; ++i)
        f.add(i < 70 ? "A" : "B", 1 + i % 28, "RIGA", 1.0);
    int pages = 0, headings = 0;
    double lowest = 0;
    Layout::run({&f.r}, [&](const Page& p) {
        ++pages;
        // Fewer than 400 items per call shows each call gets one page, not the items accumulated
        // so far.
        QVERIFY(p.items.size() < 400); // one page at a time
        for (const PageItem& it : p.items) {
            lowest = std::max(lowest, it.rect.bottom());
            if (it.text.startsWith(QLatin1String("Gruppo ")))
                ++headings;
        }
    });
    // 190 mm of band height: 12 heading + 35 lines of 5 mm a page
    QCOMPARE(pages, 4);
    QCOMPARE(headings, 4);
    // 200 is the 210 mm paper height minus the 10 mm bottom margin. The 1e-6 tolerance absorbs
    // floating-point sums of band heights.
    QVERIFY(lowest <= 200.0 + 1e-6);
}

// Sixty rows with N and Importo both equal to 1..60, on the default portrait page that the
// comments below give 277 mm of height.
void TestReport::bandsOfEveryKind() {
    VectorRowSource rows({QStringLiteral("N"), QStringLiteral("Importo")});
    for (int i = 1; i <= 60; ++i)
        rows.addRow({i, double(i)});
    Report r;
    r.name = QStringLiteral("bande");
    r.source = &rows;
    double running = 0;
    // beforeReport zeroes the running total before the layout starts. It relies on beforePrint
    // being called exactly once per row, as printConditionLeavesRowOutOfSums checks.
    r.beforeReport = [&running] { running = 0; };
    r.title.setHeight(20).text(0, 2, QStringLiteral("TITOLO"), kBold10);
    r.pageHeader.setHeight(8).pageNumber(0, 1, 190, QStringLiteral("Pag. "), k8, Align::Right);
    r.columnHeader.setHeight(6).text(0, 1, QStringLiteral("NUMERO"), k8);
    r.detail.setHeight(5).field(0, 0.5, 20, QStringLiteral("N"), k8, Align::Right);
    // the detail's condition keeps a running total of the rows it lets through
    r.detail.beforePrint = [&running](const Context& c) {
        // Every tenth row (10, 20, ..., 60) is refused, leaving 54 printed rows. Their sum is 1830
        // - 210 = 1620.
        if (c.value("N").toInt() % 10 == 0)
            return false;
        running += c.value("Importo").toDouble();
        return true;
    };
    // setHeight returns the band, so newPage is set on it directly, forcing the summary onto a
    // page of its own.
    r.summary.setHeight(10).newPage = true;
    r.summary.sum(0, 1, 40, QStringLiteral("Importo"), kBold10);
    r.summary
        .computed(
            50, 1, 40, [&running](const Context&) { return formatNumber("#,##0.00", running); },
            kBold10)
        .color = Qt::red;
    r.pageFooter.setHeight(6).text(0, 1, QStringLiteral("PIEDE"), k8);
    // Page 1 has 277 - 8 - 6 - 6 - 20 = 237 mm, i.e. 47 lines. Page 2 has 257 mm, holding the
    // remaining 7 lines. The summary makes page 3.
    const QVector<Page> pages = layOut({&r});
    // 277 mm a page: header 8, column header 6, footer 6; the title takes 20 on the first
    QCOMPARE(pages.size(), 3);
    int titles = 0;
    for (const Page& p : pages) {
        const QStringList t = texts(p);
        titles += int(t.count(QStringLiteral("TITOLO")));
        QVERIFY(t.contains(QStringLiteral("Pag. %1").arg(p.number)));
        QVERIFY(t.contains(QStringLiteral("PIEDE")));
        // 282 = 297 paper - 10 bottom margin - 6 footer height + 1 item offset: the page footer
        // sits on the bottom margin.
        for (const PageItem& it : p.items)
            if (it.text == QLatin1String("PIEDE"))
                QCOMPARE(it.rect.top(), 297.0 - 10 - 6 + 1);
    }
    QCOMPARE(titles, 1);
    QVERIFY(texts(pages[0]).contains(QStringLiteral("NUMERO")));
    // Row 10 was refused, so no "10" appears among the first page's numbers.
    QVERIFY(!texts(pages[0]).contains(QStringLiteral("10")));
    // the summary on a page of its own, with the sum and the running total of the printed rows
    const QStringList last = texts(pages[2]);
    QVERIFY(!last.contains(QStringLiteral("59")));
    // The engine's sum and the computed running total both print 1.620,00, so that text appears
    // twice.
    QVERIFY(last.contains(QStringLiteral("1.620,00")));
    QCOMPARE(int(last.count(QStringLiteral("1.620,00"))), 2);
}

// With no rows the layout yields no pages. writePdf still returns true, reports 0 pages and
// creates no file.
void TestReport::emptyReportPrintsNothing() {
    Fixture f;
    QCOMPARE(layOut({&f.r}).size(), 0);
    QTemporaryDir tmp;
    const QString pdf = tmp.filePath(QStringLiteral("vuoto.pdf"));
    int pages = -1;
    QVERIFY(writePdf({&f.r}, pdf, &pages));
    QCOMPARE(pages, 0);
    QVERIFY(!QFile::exists(pdf));
}

// The first report's groups A and B take two pages. The second report, with no new page per group,
// continues the numbering on page 3 in its own orientation and paper, given in millimetres.
void TestReport::reportsOfOneJobNumberOn() {
    Fixture one, two(false);
    one.add("A", 1, "UNO", 1.0);
    one.add("B", 1, "DUE", 2.0);
    two.r.orientation = Orientation::Portrait;
    two.r.margins = QMarginsF(10, 10, 10, 10);
    two.add("Z", 1, "TRE", 3.0);
    const QVector<Page> pages = layOut({&one.r, &two.r});
    QCOMPARE(pages.size(), 3);
    QCOMPARE(pages[2].number, 3);
    QVERIFY(texts(pages[2]).contains(QStringLiteral("Pagina: 3")));
    QCOMPARE(pages[2].orientation, Orientation::Portrait);
    QCOMPARE(pages[2].paper, QSizeF(210, 297));
    QCOMPARE(pages[0].paper, QSizeF(297, 210));
}

void TestReport::goldenLayout() {
    Fixture f;
    f.add("A", 1, "PRIMA", 10.0);
    f.add("A", 2, "SECONDA", QVariant());
    f.add("B", 3, "TERZA", 1234567.5);
    // The text dump of the layout for three rows, including a seven-digit amount and an empty one,
    // is compared with the stored file.
    QVERIFY(golden::matches(QStringLiteral(GOLDEN_DIR "/gruppi.txt"), dumpReports({&f.r})));
}

void TestReport::pdfReadBack() {
    // Without pdftotext installed the test is skipped rather than failed.
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        QSKIP("pdftotext non installato");
    Fixture f;
    f.add("A", 1, "PRIMA RIGA", 10.0);
    f.add("B", 3, "TERZA RIGA", 1234567.5);
    QTemporaryDir tmp;
    // The subfolder does not exist yet; rules.creatable names it as the only folder writePdf may
    // create.
    const QString pdf = tmp.filePath(QStringLiteral("sotto/prova.pdf"));
    int pages = 0;
    QString error;
    // the one folder that may be created
    OutputRules rules;
    rules.creatable = tmp.filePath(QStringLiteral("sotto"));
    QVERIFY2(writePdf({&f.r}, pdf, &pages, &error, rules), qPrintable(error));
    // Two pages, one per group. pdftotext ends each page with a form feed, hence the two '\f'
    // below.
    QCOMPARE(pages, 2);
    const QString text = pdfText(pdf);
    QVERIFY2(text.contains(QStringLiteral("PRIMA RIGA")), qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("Pagina: 2")));
    QVERIFY(text.contains(QStringLiteral("1.234.567,50")));
    QVERIFY(text.contains(QStringLiteral("01/12/2001")));
    QCOMPARE(int(text.count(QLatin1Char('\f'))), 2);

    // a folder that is not there: an Italian error, no file, no folder
    QVERIFY(!writePdf({&f.r}, QStringLiteral("/proc/nonscrivibile/x.pdf"), &pages, &error));
    QVERIFY2(error.startsWith(QStringLiteral("La cartella /proc/nonscrivibile non esiste")),
             qPrintable(error));
    QVERIFY(!QFileInfo::exists(QStringLiteral("/proc/nonscrivibile")));
}

// Names follow report-cassa<desk>-yyyy-MM-dd.pdf. Once that file exists, the next name gets "-2"
// before the extension.
void TestReport::pdfFileNames() {
    QTemporaryDir tmp;
    const QString first = pdfFileName(tmp.path(), QStringLiteral("colonne"), QStringLiteral("1"),
                                      QDate(2026, 12, 16));
    QCOMPARE(QFileInfo(first).fileName(), QStringLiteral("colonne-cassa1-2026-12-16.pdf"));
    golden::write(first, QStringLiteral("x"));
    const QString second = pdfFileName(tmp.path(), QStringLiteral("colonne"), QStringLiteral("1"),
                                       QDate(2026, 12, 16));
    QCOMPARE(QFileInfo(second).fileName(), QStringLiteral("colonne-cassa1-2026-12-16-2.pdf"));
}

namespace {

// Content of the previous PDF. Tests compare bytes against it to tell an untouched file from a
// replaced one.
const QByteArray kOldPdf("%PDF-1.4 la stampa di ieri\n");

// A folder of every kind of place a report could be sent to.
void makePlaces(const QString& root) {
    // Builds a plain folder, a folder to refuse, a text file, a PDF with a copy inside the refused
    // folder, a symlink to the PDF, and a symlink "via" to the refused folder.
    QDir d(root);
    d.mkpath(QStringLiteral("cartella"));
    d.mkpath(QStringLiteral("riservata"));
    golden::write(d.filePath(QStringLiteral("appunti.txt")), QStringLiteral("appunti\n"));
    QFile old(d.filePath(QStringLiteral("vecchio.pdf")));
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write(kOldPdf);
    old.close();
    QVERIFY(QFile::copy(d.filePath(QStringLiteral("vecchio.pdf")),
                        d.filePath(QStringLiteral("riservata/vecchio.pdf"))));
    QVERIFY(QFile::link(d.filePath(QStringLiteral("vecchio.pdf")),
                        d.filePath(QStringLiteral("collegamento.pdf"))));
    QVERIFY(
        QFile::link(d.filePath(QStringLiteral("riservata")), d.filePath(QStringLiteral("via"))));
}

// Returns empty bytes when the file cannot be opened, so a missing file fails the comparison with
// kOldPdf instead of matching.
QByteArray bytesOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Every kind of path a report could be sent to: each refused one with an Italian message and
// nothing touched, each accepted one written whole with nothing else in its folder.
void TestReport::pdfTargets_data() {
    // The path is relative to the temporary folder. A refusal is checked by words contained in the
    // message. changes lists the snapshot's lines with the folder prefix removed.
    QTest::addColumn<QString>("target");  // inside the test folder
    QTest::addColumn<QString>("refusal"); // words of the message; empty: written
    QTest::addColumn<QString>("changes"); // what the folder shows afterwards when written
    QTest::newRow("new file") << "nuovo.pdf"
                              << ""
                              << "aggiunto: nuovo.pdf";
    QTest::newRow("a PDF there before") << "vecchio.pdf"
                                        << ""
                                        << "cambiato: vecchio.pdf";
    QTest::newRow("a text file") << "appunti.txt"
                                 << "non è un file PDF"
                                 << "";
    QTest::newRow("a folder") << "cartella"
                              << "è una cartella"
                              << "";
    QTest::newRow("a folder spelled with a dot") << "cartella/."
                                                 << "è una cartella"
                                                 << "";
    QTest::newRow("a link to a PDF") << "collegamento.pdf"
                                     << "collegamento simbolico"
                                     << "";
    QTest::newRow("a folder that is not there") << "manca/x.pdf"
                                                << "La cartella"
                                                << "";
    QTest::newRow("a file where the folder should be") << "appunti.txt/x.pdf"
                                                       << "non è una cartella"
                                                       << "";
    QTest::newRow("a refused folder") << "riservata/x.pdf"
                                      << "nella cartella di prova"
                                      << "";
    QTest::newRow("a PDF in a refused folder") << "riservata/vecchio.pdf"
                                               << "nella cartella di prova"
                                               << "";
    QTest::newRow("a refused folder through a link") << "via/x.pdf"
                                                     << "nella cartella di prova"
                                                     << "";
    // ".." is resolved before the refused-folder check, like the "via" link: both end inside
    // riservata.
    QTest::newRow("a refused folder spelled with ..") << "cartella/../riservata/x.pdf"
                                                      << "nella cartella di prova"
                                                      << "";
    QTest::newRow("the folder that may be created") << "stampe/x.pdf"
                                                    << ""
                                                    << "aggiunto: stampe\naggiunto: stampe/x.pdf";
    // Only stampe itself may be created, not a folder below it.
    QTest::newRow("a folder below it") << "stampe/sotto/x.pdf"
                                       << "non esiste"
                                       << "";
}

// One row gives a one-page PDF.
void TestReport::pdfTargets() {
    QFETCH(QString, target);
    QFETCH(QString, refusal);
    QFETCH(QString, changes);
    Fixture f;
    f.add("A", 1, "PRIMA RIGA", 10.0);
    QTemporaryDir tmp;
    makePlaces(tmp.path());
    OutputRules rules;
    rules.refused.push_back(
        {tmp.filePath(QStringLiteral("riservata")), QStringLiteral("di prova")});
    rules.creatable = tmp.filePath(QStringLiteral("stampe"));
    // The snapshot is taken after makePlaces, so changes() reports only what writePdf did.
    const TreeSnapshot before({tmp.path()});
    const QString path = tmp.filePath(target);
    QString error;
    int pages = -1;
    // pdfTargetProblem must agree with writePdf: an empty problem exactly when the row expects the
    // file to be written.
    QCOMPARE(pdfTargetProblem(path, rules).isEmpty(), refusal.isEmpty());
    const bool written = writePdf({&f.r}, path, &pages, &error, rules);
    // A refusal must reset pages from -1 to 0, change nothing in the tree and leave vecchio.pdf
    // byte for byte.
    if (!refusal.isEmpty()) {
        QVERIFY(!written);
        QCOMPARE(pages, 0);
        QVERIFY2(error.contains(refusal), qPrintable(error));
        QCOMPARE(before.changes(), QString());
        QCOMPARE(bytesOf(tmp.filePath(QStringLiteral("vecchio.pdf"))), kOldPdf);
        return;
    }
    QVERIFY2(written, qPrintable(error));
    QCOMPARE(pages, 1);
    QVERIFY(bytesOf(path).startsWith("%PDF"));
    QVERIFY(bytesOf(path) != kOldPdf);
    // nothing else: no temporary file left beside it
    QCOMPARE(before.changes().replace(tmp.path() + '/', QString()), changes);
}

// A PDF there before is replaced by a rename: the new file is another inode, never the old one
// rewritten in place, and it is readable as a file made by the user.
void TestReport::pdfReplacedInOneStep() {
    Fixture f;
    f.add("A", 1, "PRIMA RIGA", 10.0);
    QTemporaryDir tmp;
    const QString path = tmp.filePath(QStringLiteral("stampa.pdf"));
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write(kOldPdf);
    old.close();
    // Both stat buffers are zero-initialised before ::stat fills them.
    struct stat before {
    }, after{};
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &before), 0);
    QString error;
    // A null page-count pointer is accepted here.
    QVERIFY2(writePdf({&f.r}, path, nullptr, &error), qPrintable(error));
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &after), 0);
    // A different inode means a new file was renamed over the path. S_IRUSR checks that the owner
    // can read it.
    QVERIFY(after.st_ino != before.st_ino);
    QVERIFY(after.st_mode & S_IRUSR);
    // Hidden entries are listed too, so a leftover temporary file would fail this.
    QCOMPARE(QDir(tmp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("stampa.pdf")});
}

// A write that fails midway (the file may not grow: the system's limit on a file's size) and a
// temporary file that cannot be made (its name too long): the PDF there before is left as it
// was and nothing else remains in the folder.
void TestReport::failedWriteLeavesThePreviousPdf_data() {
    // way picks how the write fails, and words is text the error must contain.
    QTest::addColumn<QString>("way");
    QTest::addColumn<QString>("words");
    QTest::newRow("write fails midway") << "limite"
                                        << "file troppo grande";
    QTest::newRow("no temporary file") << "nome lungo"
                                       << "Impossibile scrivere nella cartella";
}

void TestReport::failedWriteLeavesThePreviousPdf() {
    QFETCH(QString, way);
    QFETCH(QString, words);
    Fixture f;
    // Forty rows whose group alternates every row. The "limite" case relies on the output being
    // larger than the 4096-byte limit set below.
    for (int i = 0; i < 40; ++i)
        f.add(i % 2 ? "A" : "B", 1 + i % 28, "UNA RIGA DELLA STAMPA", 10.0 * i);
    QTemporaryDir tmp;
    // The 254-character name fits for the old file, while the test expects the temporary file
    // beside it to fail to be created.
    const QString name = way == QLatin1String("limite")
                             ? QStringLiteral("stampa.pdf")
                             : QString(250, QLatin1Char('s')) + QStringLiteral(".pdf");
    const QString path = tmp.filePath(name);
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write(kOldPdf);
    old.close();
    // The snapshot is taken after the old file is written, so any file left by the failed write
    // shows as a change.
    const TreeSnapshot before({tmp.path()});
    QString error;
    bool written = true;
    if (way == QLatin1String("limite")) {
        // Only the soft limit of this process is lowered to 4096 bytes. SIGXFSZ is ignored so
        // exceeding it makes the write fail instead of killing the test. The signal handler and
        // the limit are restored right after the call.
        struct rlimit saved {};
        QCOMPARE(::getrlimit(RLIMIT_FSIZE, &saved), 0);
        struct rlimit small = saved;
        small.rlim_cur = 4096;
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
        const auto handler = std::signal(SIGXFSZ, SIG_IGN);
        written = writePdf({&f.r}, path, nullptr, &error);
        std::signal(SIGXFSZ, handler);
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &saved), 0);
    } else {
        written = writePdf({&f.r}, path, nullptr, &error);
    }
    QVERIFY(!written);
    QVERIFY2(error.contains(words), qPrintable(error));
    // The previous PDF keeps its exact bytes, and the empty change list shows no temporary file
    // remains.
    QCOMPARE(bytesOf(path), kOldPdf);
    QCOMPARE(before.changes(), QString());
}

// Group A fills its page to the last line, so its totals go over to a new page: read after
// group B's first row, they and the heading above them still belong to A.
void TestReport::footerOnNewPageKeepsItsGroupHeading() {
    // 35 rows of 1.0 fill page 1 to 187 mm. A's 6 mm totals go to page 2, and B starts page 3.
    Fixture f;
    // 190 mm of band height: heading 12 + 35 lines of 5 mm = 187, the 6 mm totals do not fit
    for (int i = 0; i < 35; ++i)
        f.add("A", 1 + i % 28, "RIGA", 1.0);
    f.add("B", 1, "ALTRA", 100.0);
    // This footer field prints the group value. It must still print "A", although B's row is the
    // current one when A's footer is laid out.
    f.r.groups[0].footer.field(20, 1, 20, QStringLiteral("Gruppo"), k8);
    const QVector<Page> pages = layOut({&f.r});
    QCOMPARE(pages.size(), 3);
    const QStringList totals = texts(pages[1]);
    // Page 2 holds only A's reprinted heading items followed by its totals (35 x 1.0 = 35,00), in
    // that order, with no detail lines.
    QCOMPARE(totals,
             QStringList({"Gruppo A", "Pagina: 2", "Data", "IMPORTO", "TOTALI", "35,00", "A"}));
    const QStringList b = texts(pages[2]);
    QVERIFY(b.contains(QStringLiteral("Gruppo B")));
    QVERIFY(b.contains(QStringLiteral("100,00")));
    QVERIFY(!b.contains(QStringLiteral("Gruppo A")));
}

void TestReport::jobsAndPdfsNamedAfterReportDeskAndDate() {
    // The document name is report-cassa<desk>-yyyy-MM-dd.
    QCOMPARE(documentName(QStringLiteral("chiusura"), QStringLiteral("2"), QDate(2026, 12, 16)),
             QStringLiteral("chiusura-cassa2-2026-12-16"));
    Fixture f;
    f.add("A", 1, "PRIMA RIGA", 10.0);
    // no document name: the report's name; otherwise the first report's that has one
    QCOMPARE(jobName({&f.r}), QStringLiteral("prova"));
    Fixture other;
    f.r.documentName =
        documentName(QStringLiteral("prova"), QStringLiteral("1"), QDate(2001, 12, 5));
    // other has no document name, so f's is taken even though f comes second.
    QCOMPARE(jobName({&other.r, &f.r}), QStringLiteral("prova-cassa1-2001-12-05"));

    // the print job: what CUPS shows in its queue and a PDF queue names its file after
    QTemporaryDir tmp;
    QPrinter printer(QPrinter::HighResolution);
    // An empty printer name with an output file sends the job to that PDF file. printOn returns
    // the page count, one here, and sets ok.
    setUpPrinter(printer, QString(), tmp.filePath(QStringLiteral("stampante.pdf")));
    bool ok = false;
    QCOMPARE(printOn({&f.r}, printer, &ok), 1);
    QVERIFY(ok);
    QCOMPARE(printer.docName(), QStringLiteral("prova-cassa1-2001-12-05"));
    QCOMPARE(printer.creator(), QStringLiteral("Velmora"));

    // the PDF files, written by the engine and through the printer: Title and Creator
    if (QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty())
        QSKIP("pdfinfo non installato");
    const QString written = tmp.filePath(QStringLiteral("motore.pdf"));
    QVERIFY(writePdf({&f.r}, written));
    // Both the engine's PDF and the printer's must carry the document name as Title. The anchors
    // match whole lines thanks to MultilineOption.
    for (const QString& pdf : {written, printer.outputFileName()}) {
        QProcess p;
        p.start(QStringLiteral("pdfinfo"), {pdf});
        QVERIFY(p.waitForFinished(30000));
        const QString info = QString::fromUtf8(p.readAllStandardOutput());
        QVERIFY2(
            info.contains(QRegularExpression(QStringLiteral("^Title: +prova-cassa1-2001-12-05$"),
                                             QRegularExpression::MultilineOption)),
            qPrintable(pdf + QLatin1Char('\n') + info));
        QVERIFY2(info.contains(QRegularExpression(QStringLiteral("^Creator: +Velmora$"),
                                                  QRegularExpression::MultilineOption)),
                 qPrintable(info));
    }
}

// QTEST_MAIN supplies main, creates the application object and runs every slot of TestReport.
QTEST_MAIN(TestReport)
#include "tst_report.moc"
