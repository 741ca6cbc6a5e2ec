// The column report's data and printed form: which lines a selection lists (cash desks, date
// limits, carry-forward lines, all columns, reasons), the values travelling as parameters, the
// computed fields and totals, the history archives, the laid-out pages against a golden file,
// a PDF read back, and the same report from cassa-admin.
#include "AdminRun.h"
#include "ColonneFixture.h"
#include "Golden.h"

#include "DmStampaColonne.h"
#include "QrColonne.h"

#include "Layout.h"

#include "foundation/NemboLib.h"
#include "store/Query.h"

#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

using namespace colonne_fixture;

namespace {

struct Row {
    int cassa, numero;
    QDate data;
    QString colonna;
};

// Walks QColonne from its first line to eof, so the cursor is left past the last line;
// computedFieldsAndTotals runs its own loop instead, because it checks where ComputeTotals leaves
// the cursor.
QVector<Row> rows(TDmStampaColonne& dm) {
    QVector<Row> out;
    store::Query& q = *dm.QColonne;
    for (q.first(); !q.eof(); q.next())
        out.append(
            {q.fieldByName("Cassa").asInteger(), q.fieldByName("NumeroRegistrazione").asInteger(),
             q.fieldByName("DataRegistrazione").asDate(), q.fieldByName("Colonna").asString()});
    return out;
}

// The defaults ask for every column ("TUTTE") and no reason. The date limits and dates stay as
// ColonneSelection's own defaults, so only limited() and documentNames turn them on.
ColonneSelection sel(const QString& cassa, const QString& colonna = QStringLiteral("TUTTE"),
                     const QString& causale = {}) {
    ColonneSelection s;
    s.cassa = cassa;
    s.colonna = colonna;
    s.causale = causale;
    return s;
}

// Same as sel with every column, plus date limits from day(from) to day(to). In document names,
// day(1) and day(5) show as 2001-12-01 and 2001-12-05.
ColonneSelection limited(const QString& cassa, int from, int to) {
    ColonneSelection s = sel(cassa);
    s.limits = true;
    s.dal = day(from);
    s.al = day(to);
    return s;
}

// Collects every page that the layout passes to the callback, in the order they come. Tests read
// an empty vector as "nothing printed".
QVector<report::Page> layOut(TQrColonne& qr) {
    QVector<report::Page> pages;
    report::Layout::run({&qr.report()}, [&pages](const report::Page& p) { pages.append(p); });
    return pages;
}

// Keeps only the Text items, in the page's item order; other item kinds are skipped.
QStringList texts(const report::Page& p) {
    QStringList out;
    for (const report::PageItem& it : p.items)
        if (it.kind == report::PageItem::Kind::Text)
            out << it.text;
    return out;
}

// The texts printed on the detail line whose description is `riferimento`, left to right.
QStringList lineTexts(const report::Page& p, const QString& riferimento) {
    // If several items carry the text, the last match sets the row. That is harmless when the text
    // is printed twice on one line, as the description and reason of "VERSAMENTO IN BANCA" are. If
    // the text is absent, top stays -1 and the result is empty unless some item happens to sit
    // near -1.
    double top = -1;
    for (const report::PageItem& it : p.items)
        if (it.text == riferimento)
            top = it.rect.top();
    QStringList out;
    // Items whose tops differ by less than 0.01 count as one printed row. The output keeps item
    // order, which the expected lists take to run left to right.
    for (const report::PageItem& it : p.items)
        if (it.kind == report::PageItem::Kind::Text && qAbs(it.rect.top() - top) < 0.01)
            out << it.text;
    return out;
}

// Runs pdftotext with -layout, writing to stdout ("-"), and waits up to 30 seconds. Neither the
// exit status nor a timeout is checked, so a failed run simply yields whatever text arrived,
// possibly none. Pages come back separated by form feeds, which pdfReadBack counts.
QString pdfText(const QString& pdf) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

// Each private slot is a Qt Test case. init and cleanup run around every case, data-driven rows
// included.
class TestColonne : public QObject {
    Q_OBJECT
private slots:
    // Pins "now" to kToday at 10:30, so the cut-off at today and the dates in document names do
    // not depend on when the tests run.
    void init() { Clock::setNow(QDateTime(kToday, QTime(10, 30))); }
    // A null QDateTime clears the pinned time after each case.
    void cleanup() { Clock::setNow(QDateTime()); }

    void cashDesks_data();
    void cashDesks();
    void withoutLimitsNothingAfterTodayNorCarryForward();
    void limitsKeepTheFirstDaysCarryForwardOnly();
    void allColumnsGroupedInCodeOrder();
    void reasonTypedInLowerCaseMatches();
    void valuesAreBoundNotPasted();
    void computedFieldsAndTotals();
    void historyArchives();
    void reportPages();
    void reportRunsOverPages();
    void goldenReport();
    void totalsOnNewPageUnderTheirColumn();
    void documentNames_data();
    void documentNames();
    void pdfReadBack();
    void commandLine();
    void commandLineRefusals_data();
    void commandLineRefusals();
};

// "*" must yield desks 1, 2 and 3 only, although the rows for "4" and "9" show that the fixture
// also holds lines for desks 4 and 9.
void TestColonne::cashDesks_data() {
    QTest::addColumn<QString>("cassa");
    QTest::addColumn<QList<int>>("desks");
    QTest::newRow("*") << "*" << QList<int>{1, 2, 3};
    QTest::newRow("4") << "4" << QList<int>{4};
    QTest::newRow("9") << "9" << QList<int>{9};
    QTest::newRow("2") << "2" << QList<int>{2};
}

// Compares the set of desks seen, so neither line counts nor order matter here.
void TestColonne::cashDesks() {
    QFETCH(QString, cassa);
    QFETCH(QList<int>, desks);
    Fixture fx;
    load(fx);
    // false reads the current archive; historyArchives shows that true reads LedoraStorico. Every
    // case calls OpenTables before Generate.
    TDmStampaColonne dm(false);
    dm.OpenTables();
    QVERIFY(dm.Generate(sel(cassa)));
    QSet<int> seen;
    for (const Row& r : rows(dm))
        seen.insert(r.cassa);
    QCOMPARE(seen, QSet<int>(desks.begin(), desks.end()));
}

void TestColonne::withoutLimitsNothingAfterTodayNorCarryForward() {
    Fixture fx;
    load(fx);
    TDmStampaColonne dm(false);
    dm.OpenTables();
    QVERIFY(dm.Generate(sel("1", "AGEN")));
    const QVector<Row> r = rows(dm);
    QCOMPARE(r.size(), 3); // numbers 1, 2 and 3; not the 20th, not the carry-forwards
    for (const Row& x : r) {
        // Number 0 marks a carry-forward line; the next case picks carry-forwards out the same
        // way.
        QVERIFY(x.numero != 0);
        QVERIFY(x.data <= kToday);
    }
}

void TestColonne::limitsKeepTheFirstDaysCarryForwardOnly() {
    Fixture fx;
    load(fx);
    TDmStampaColonne dm(false);
    dm.OpenTables();
    // Days 1 to 5 on desk 1, every column.
    QVERIFY(dm.Generate(limited("1", 1, 5)));
    QVector<Row> carry;
    for (const Row& r : rows(dm))
        if (r.numero == 0)
            carry.append(r);
    QCOMPARE(carry.size(), 2); // AGEN and CASS of the 1st; the 2nd's is left out
    for (const Row& r : carry)
        QCOMPARE(r.data, day(1));
    // from the 2nd: the carry-forward of the 2nd is the opening balance
    QVERIFY(dm.Generate(limited("1", 2, 5)));
    int n = 0;
    for (const Row& r : rows(dm))
        if (r.numero == 0) {
            ++n;
            QCOMPARE(r.data, day(2));
        }
    QCOMPARE(n, 1);
}

void TestColonne::allColumnsGroupedInCodeOrder() {
    Fixture fx;
    load(fx);
    TDmStampaColonne dm(false);
    dm.OpenTables();
    QVERIFY(dm.Generate(sel("1")));
    QStringList order;
    for (const Row& r : rows(dm)) {
        QVERIFY(!r.colonna.isEmpty()); // the line without column is not listed
        // A change of column starts a new group. If a column already in the list comes back, the
        // lines were not grouped.
        if (order.isEmpty() || order.last() != r.colonna) {
            QVERIFY2(!order.contains(r.colonna), "a column comes back after another");
            order << r.colonna;
        }
    }
    QCOMPARE(order, QStringList({"AGEN", "XTRA"}));
    // With "*", the four columns come in code order: AGEN, CASS, SOSP, XTRA.
    QVERIFY(dm.Generate(sel("*")));
    order.clear();
    for (const Row& r : rows(dm))
        if (order.isEmpty() || order.last() != r.colonna)
            order << r.colonna;
    QCOMPARE(order, QStringList({"AGEN", "CASS", "SOSP", "XTRA"}));
}

void TestColonne::reasonTypedInLowerCaseMatches() {
    Fixture fx;
    load(fx);
    TDmStampaColonne dm(false);
    dm.OpenTables();
    // The reason is typed in lower case but matches the upper-case "VERS" line, number 2.
    QVERIFY(dm.Generate(sel("*", "TUTTE", "vers")));
    const QVector<Row> r = rows(dm);
    QCOMPARE(r.size(), 1);
    QCOMPARE(r[0].numero, 2);
    QVERIFY(!dm.Generate(sel("*", "TUTTE", "MO01"))); // carry-forwards only: none without limits
}

void TestColonne::valuesAreBoundNotPasted() {
    Fixture fx;
    load(fx);
    // StatementText is static and built from the selection alone, so the codes can be looked for
    // in the text without opening tables.
    const QString sql = TDmStampaColonne::StatementText(sel("1", "AGEN", "GIRO"));
    QVERIFY(!sql.contains(QStringLiteral("AGEN")));
    QVERIFY(!sql.contains(QStringLiteral("GIRO")));
    // The placeholders must be there while the values are absent, so the codes travel as bound
    // parameters.
    QVERIFY(sql.contains(QStringLiteral("a.Cassa = :Cassa")));
    QVERIFY(sql.contains(QStringLiteral("a.Colonna = :Colonna")));
    QVERIFY(sql.contains(QStringLiteral("a.CausaleMastrino = :Causale")));
    TDmStampaColonne dm(false);
    dm.OpenTables();
    // a quote in a code is a value like any other
    QVERIFY(!dm.Generate(sel("1", "A' or 'x'='x")));
    QVERIFY(!dm.Generate(sel("*", "TUTTE", "G' or '1")));
    // the cash desk is compared as the number it is
    QCOMPARE(dm.QColonne->param("Cassa").typeId(), int(QMetaType::UnknownType));
    QVERIFY(dm.Generate(sel("2")));
    QCOMPARE(dm.QColonne->param("Cassa").typeId(), int(QMetaType::Int));
    QCOMPARE(rows(dm).size(), 1);
}

void TestColonne::computedFieldsAndTotals() {
    Fixture fx;
    load(fx);
    TDmStampaColonne dm(false);
    dm.OpenTables();
    // Every desk from day 1 to day 12, so carry-forwards are included.
    QVERIFY(dm.Generate(limited("*", 1, 12)));
    store::Query& q = *dm.QColonne;
    bool sawUncoded = false, sawEmptyIn = false;
    for (q.first(); !q.eof(); q.next()) {
        // Saldo must equal in minus out on every line.
        const double saldo =
            q.fieldByName("ColonnaEntrata").asFloat() - q.fieldByName("ColonnaUscita").asFloat();
        QCOMPARE(q.fieldByName("Saldo").asFloat(), saldo);
        // The reason code ZZZZ has no description, so the computed Causale is the placeholder
        // text.
        if (q.fieldByName("CausaleMastrino").asString() == QLatin1String("ZZZZ")) {
            QCOMPARE(q.fieldByName("Causale").asString(),
                     QStringLiteral("MOVIMENTO NON CODIFICATO!"));
            sawUncoded = true;
        }
        if (q.fieldByName("CausaleMastrino").asString() == QLatin1String("GIRO"))
            QCOMPARE(q.fieldByName("Causale").asString(), QStringLiteral("GIROCONTO BANCA"));
        // A null inflow is shown as "0,00" by DisplayText, not as an empty string.
        if (q.fieldByName("ColonnaEntrata").isNull()) {
            QCOMPARE(dm.DisplayText("ColonnaEntrata"), QStringLiteral("0,00"));
            sawEmptyIn = true;
        }
        QCOMPARE(q.fieldByName("Agente").asString(), QStringLiteral("0001"));
    }
    // Both flags prove that the cases above were actually met and not merely skipped.
    QVERIFY(sawUncoded);
    QVERIFY(sawEmptyIn);
    // ComputeTotals counts and sums all 8 lines, then returns the cursor to the first line (see
    // recNo below).
    const ColonneTotals t = dm.ComputeTotals();
    // 1000 + 500 (carry-forward of the 1st) + 250.50 + 75.25 + 10 + 5 + 1234567.89 in, 100 out
    QCOMPARE(t.righe, 8);
    // QCOMPARE on doubles is fuzzy, so the order in which the amounts are summed does not matter.
    // In total, 1,236,408.64 comes in.
    QCOMPARE(t.entrate, 1000 + 500 + 250.5 + 75.25 + 10 + 5 + 1234567.89);
    QCOMPARE(t.uscite, 100.0);
    // 1,236,408.64 - 100 = 1,236,308.64.
    QCOMPARE(t.saldo, t.entrate - t.uscite);
    QCOMPARE(q.recNo(), 1); // back on the first line
    QCOMPARE(TDmStampaColonne::PolizzaText("00000000"), QString());
    // QuietanzaText takes the policy first. The receipt is printed only when the policy is not
    // "00000000", as the page lines below confirm.
    QCOMPARE(TDmStampaColonne::QuietanzaText("00000000", "1234567890"), QString());
    QCOMPARE(TDmStampaColonne::QuietanzaText("99999999", "9999999999"),
             QStringLiteral("9999999999"));
}

void TestColonne::historyArchives() {
    Fixture fx;
    load(fx);
    // The empty history archive yields the fixed text with both dates blank, which leaves double
    // spaces.
    QCOMPARE(RegistrationPeriodText(QStringLiteral("LedoraStorico")),
             QStringLiteral("(Reg. dal  al )"));
    TDmStampaColonne history(true);
    history.OpenTables();
    QCOMPARE(history.QColonne->databaseName(), QStringLiteral("LedoraStorico"));
    // Nothing is in the history yet, so Generate refuses.
    QVERIFY(!history.Generate(sel("*")));
    // Registration 7 is added only to the history. Its reason's description still comes from the
    // current Ledora archive, as the check further down shows.
    addRegistration(QStringLiteral("LedoraStorico"), 1, 7, day(1), "GIRO");
    addLine(QStringLiteral("LedoraStorico"),
            {1, 7, 1, "AGEN", "GIRO", 12.0, 0.0, "00000000", "0000000000", "DALLO STORICO"});
    QVERIFY(history.Generate(sel("*")));
    const QVector<Row> r = rows(history);
    QCOMPARE(r.size(), 1);
    QCOMPARE(history.QColonne->fieldByName("DescrizioneOperazione").asString(),
             QStringLiteral("DALLO STORICO"));
    QCOMPARE(history.QColonne->fieldByName("Causale").asString(),
             QStringLiteral("GIROCONTO BANCA")); // from Ledora
    // The current archive never sees registration 7: the two archives are kept apart.
    TDmStampaColonne current(false);
    current.OpenTables();
    QVERIFY(current.Generate(sel("1", "AGEN")));
    for (const Row& x : rows(current))
        QVERIFY(x.numero != 7);
}

void TestColonne::reportPages() {
    Fixture fx;
    load(fx);
    TDmStampaColonne dm(false);
    dm.OpenTables();
    QVERIFY(dm.Generate(limited("*", 1, 12)));
    // The agency's city, whether the date range is printed, and the two ends of the range as text.
    TQrColonne qr(&dm, {QStringLiteral("MILANO"), true, QStringLiteral("01/12/2001"),
                        QStringLiteral("12/12/2001")});
    const QVector<report::Page> pages = layOut(qr);
    QCOMPARE(pages.size(), 4); // AGEN, CASS, SOSP, XTRA
    // The fourth heading has an empty column name, which leaves two spaces before "dal".
    const QStringList headings{
        "Operazioni su colonna AGENZIA GENERALE dal 01/12/2001 al 12/12/2001",
        "Operazioni su colonna CASSA CONTANTI dal 01/12/2001 al 12/12/2001",
        "Operazioni su colonna SOSPESI DA INCASSARE dal 01/12/2001 al 12/12/2001",
        "Operazioni su colonna  dal 01/12/2001 al 12/12/2001"};
    for (int i = 0; i < pages.size(); ++i) {
        const QStringList t = texts(pages[i]);
        // Every page is 297 by 210, landscape.
        QCOMPARE(pages[i].paper, QSizeF(297, 210));
        // On failure, the message lists all the page's texts joined by '|'.
        QVERIFY2(t.contains(headings[i]), qPrintable(t.join('|')));
        QVERIFY(t.contains(QStringLiteral("Pagina: %1").arg(i + 1)));
        QVERIFY(t.contains(QStringLiteral("ORBELIA")));
        QVERIFY(t.contains(QStringLiteral("AGENZIA GENERALE di MILANO")));
        QVERIFY(t.contains(QStringLiteral("TOTALI COLONNA")));
    }
    // AGEN: carry-forward 1000 + 250.50 + 5 in, 100 out
    const QStringList agen = texts(pages[0]);
    // Amounts use the dot as thousands separator and the comma for decimals: 1000 + 250.50 + 5 =
    // 1.255,50 in, and 1.255,50 - 100 = 1.155,50 balance.
    QVERIFY(agen.contains(QStringLiteral("1.255,50")));
    QVERIFY(agen.contains(QStringLiteral("1.155,50")));
    // an empty amount prints "0,00"
    QCOMPARE(
        lineTexts(pages[0], "VERSAMENTO IN BANCA"),
        QStringList({"03/12/2001", "1", "2", "VERSAMENTO IN BANCA", "0,00", "100,00", "-100,00",
                     "VERSAMENTO IN BANCA", "00012346", "0000067891", "0001", "MI01"}));
    // policy "00000000": both cells empty whatever the receipt
    QCOMPARE(lineTexts(pages[1], "INCASSO CONTANTI"),
             QStringList({"04/12/2001", "2", "1", "GIROCONTO BANCA", "75,25", "0,00", "75,25",
                          "INCASSO CONTANTI", "0001", "MI01"}));
    // the compensation line prints its numbers
    const QStringList comp = lineTexts(pages[0], "GIRO                 (Acc/Add)");
    QVERIFY(comp.contains(QStringLiteral("99999999")));
    QVERIFY(comp.contains(QStringLiteral("9999999999")));
    // The uncoded line sits on the SOSP page, and the large amount on the XTRA page.
    QVERIFY(texts(pages[2]).contains(QStringLiteral("MOVIMENTO NON CODIFICATO!")));
    QVERIFY(texts(pages[3]).contains(QStringLiteral("1.234.567,89")));

    // nothing to print: no page
    QVERIFY(!dm.Generate(sel("1", "SOSP")));
    // qr still points at dm, so once Generate has found nothing, laying the report out again
    // yields no pages.
    QCOMPARE(layOut(qr).size(), 0);
}

void TestColonne::reportRunsOverPages() {
    Fixture fx;
    load(fx);
    // 40 more lines of CASS on desk 2: the column runs over two pages (29 lines a page)
    for (int i = 0; i < 40; ++i) {
        addRegistration(QStringLiteral("Ledora"), 2, 100 + i, day(10), "GIRO");
        addLine(QStringLiteral("Ledora"),
                {2, 100 + i, 10, "CASS", "GIRO", 1.0, 0.0, "00000000", "0000000000", "RIGA"});
    }
    // Closes open connections before the data module opens its own, after the rows have been
    // added.
    store::Connection::closeAll();
    TDmStampaColonne dm(false);
    dm.OpenTables();
    QVERIFY(dm.Generate(sel("*")));
    // false: the headings carry no date range.
    TQrColonne qr(&dm, {QStringLiteral("MILANO"), false, {}, {}});
    const QVector<report::Page> pages = layOut(qr);
    QCOMPARE(pages.size(), 5); // AGEN, CASS on two pages, SOSP, XTRA
    const QString cass = QStringLiteral("Operazioni su colonna CASSA CONTANTI");
    QVERIFY(texts(pages[1]).contains(cass));
    QVERIFY(texts(pages[2]).contains(cass)); // the heading goes over with the column
    QVERIFY(texts(pages[2]).contains(QStringLiteral("Pagina: 3")));
    // The column totals are printed only after the column's last line, not on the page that
    // breaks.
    QVERIFY(!texts(pages[1]).contains(QStringLiteral("TOTALI COLONNA")));
    QVERIFY(texts(pages[2]).contains(QStringLiteral("115,25"))); // 75.25 + 40: the whole column
    QVERIFY(texts(pages[3]).contains(QStringLiteral("Pagina: 4")));
    // No item may reach below 200 on the 210-high paper.
    for (const report::Page& p : pages)
        for (const report::PageItem& it : p.items)
            QVERIFY(it.rect.bottom() <= 200.0 + 1e-6);
}

void TestColonne::goldenReport() {
    Fixture fx;
    load(fx);
    TDmStampaColonne dm(false);
    dm.OpenTables();
    QVERIFY(dm.Generate(limited("*", 1, 12)));
    TQrColonne qr(&dm, {QStringLiteral("MILANO"), true, QStringLiteral("01/12/2001"),
                        QStringLiteral("12/12/2001")});
    // Dump's text is checked against the stored golden file.
    QVERIFY(golden::matches(QStringLiteral(GOLDEN_DIR "/colonne.txt"), qr.Dump()));
}

// CASS on desk 2 fills its page to the last line (29 lines): its totals go over to a new page,
// under the heading of CASS and not of SOSP, the column that follows.
void TestColonne::totalsOnNewPageUnderTheirColumn() {
    Fixture fx;
    load(fx);
    // 28 added lines plus the existing 75.25 line make 29, which fills the page exactly.
    for (int i = 0; i < 28; ++i) {
        addRegistration(QStringLiteral("Ledora"), 2, 100 + i, day(10), "GIRO");
        addLine(QStringLiteral("Ledora"),
                {2, 100 + i, 10, "CASS", "GIRO", 1.0, 0.0, "00000000", "0000000000", "RIGA"});
    }
    // A SOSP line on desk 2 gives CASS a following column, whose heading the totals page must not
    // take.
    addRegistration(QStringLiteral("Ledora"), 2, 200, day(11), "GIRO");
    addLine(QStringLiteral("Ledora"),
            {2, 200, 11, "SOSP", "GIRO", 2.0, 0.0, "00000000", "0000000000", "SOSPESO DUE"});
    store::Connection::closeAll();
    TDmStampaColonne dm(false);
    dm.OpenTables();
    QVERIFY(dm.Generate(sel("2")));
    TQrColonne qr(&dm, {QStringLiteral("MILANO"), false, {}, {}});
    const QVector<report::Page> pages = layOut(qr);
    // Three pages: CASS's lines, CASS's totals, then SOSP.
    QCOMPARE(pages.size(), 3);
    const QString cass = QStringLiteral("Operazioni su colonna CASSA CONTANTI");
    const QString sosp = QStringLiteral("Operazioni su colonna SOSPESI DA INCASSARE");
    QVERIFY(texts(pages[0]).contains(cass));
    QVERIFY(!texts(pages[0]).contains(QStringLiteral("TOTALI COLONNA")));
    const QStringList totals = texts(pages[1]);
    QVERIFY2(totals.contains(cass) && !totals.contains(sosp), qPrintable(totals.join('|')));
    QVERIFY(totals.contains(QStringLiteral("TOTALI COLONNA")));
    QVERIFY(totals.contains(QStringLiteral("Pagina: 2")));
    QCOMPARE(int(totals.count(QStringLiteral("103,25"))), 2); // 75.25 + 28: in and balance
    QVERIFY(texts(pages[2]).contains(sosp));
    QVERIFY(!texts(pages[2]).contains(cass));
    QVERIFY(
        golden::matches(QStringLiteral(GOLDEN_DIR "/colonne-totali-pagina-nuova.txt"), qr.Dump()));
}

void TestColonne::documentNames_data() {
    QTest::addColumn<QString>("cassa");
    QTest::addColumn<QString>("colonna");
    QTest::addColumn<QString>("causale");
    // In the rows, 0 for dal means no date limits.
    QTest::addColumn<int>("dal"); // 0: no date limits
    QTest::addColumn<int>("al");
    QTest::addColumn<bool>("history");
    QTest::addColumn<QString>("name");
    // A name is built as colonne-[storico-]column-[causale-reason-]cassa desks, then today's date
    // or the two limit dates.
    QTest::newRow("one desk, one column")
        << "1"
        << "AGEN"
        << "" << 0 << 0 << false << "colonne-AGEN-cassa1-2001-12-12";
    // "*" is written as cassa123; without limits only today's date appears.
    QTest::newRow("desks 1, 2 and 3, every column")
        << "*"
        << "TUTTE"
        << "" << 0 << 0 << false << "colonne-TUTTE-cassa123-2001-12-12";
    QTest::newRow("date limits") << "4"
                                 << "CASS"
                                 << "" << 1 << 5 << false
                                 << "colonne-CASS-cassa4-2001-12-01-2001-12-05";
    QTest::newRow("one day") << "9"
                             << "AGEN"
                             << "" << 3 << 3 << false
                             << "colonne-AGEN-cassa9-2001-12-03-2001-12-03";
    QTest::newRow("history") << "*"
                             << "TUTTE"
                             << "" << 1 << 12 << true
                             << "colonne-storico-TUTTE-cassa123-2001-12-01-2001-12-12";
    QTest::newRow("reason") << "2"
                            << "SOSP"
                            << "VERS" << 0 << 0 << false
                            << "colonne-SOSP-causale-VERS-cassa2-2001-12-12";
    // Each character unfit for a file name becomes an underscore: "../x" gives "___x".
    QTest::newRow("reason unfit for a file name")
        << "1"
        << "AGEN"
        << "../x" << 0 << 0 << false << "colonne-AGEN-causale-___x-cassa1-2001-12-12";
}

// The print job, the PDF's title and the PDF-file printer's file say what the report holds.
void TestColonne::documentNames() {
    QFETCH(QString, cassa);
    QFETCH(QString, colonna);
    QFETCH(QString, causale);
    QFETCH(int, dal);
    QFETCH(int, al);
    QFETCH(bool, history);
    QFETCH(QString, name);
    ColonneSelection s = sel(cassa, colonna, causale);
    // Limits are turned on only for a positive dal, as the data rows above intend.
    if (dal > 0) {
        s.limits = true;
        s.dal = day(dal);
        s.al = day(al);
    }
    // DocumentName is static and takes "today" as an argument rather than reading the clock.
    QCOMPARE(TQrColonne::DocumentName(s, history, kToday), name);
}

void TestColonne::pdfReadBack() {
    // Skips rather than fails when the reader is not installed.
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        QSKIP("pdftotext non installato");
    Fixture fx;
    load(fx);
    TDmStampaColonne dm(false);
    dm.OpenTables();
    QVERIFY(dm.Generate(limited("*", 1, 12)));
    TQrColonne qr(&dm, {QStringLiteral("MILANO"), true, QStringLiteral("01/12/2001"),
                        QStringLiteral("12/12/2001")});
    const QString pdf = QDir(fx.root()).absoluteFilePath(QStringLiteral("colonne.pdf"));
    int pages = 0;
    QString error;
    // WritePdf reports the page count and, on failure, the error text, which becomes the failure
    // message.
    QVERIFY2(qr.WritePdf(pdf, &pages, &error), qPrintable(error));
    QCOMPARE(pages, 4);
    const QString text = pdfText(pdf);
    QVERIFY2(text.contains(QStringLiteral(
                 "Operazioni su colonna AGENZIA GENERALE dal 01/12/2001 al 12/12/2001")),
             qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("Descrizione Causale dell'Operazione")));
    QVERIFY(text.contains(QStringLiteral("Pagina: 4")));
    QVERIFY(text.contains(QStringLiteral("1.234.567,89")));
    QVERIFY(text.contains(QStringLiteral("MOVIMENTO NON CODIFICATO!")));
    // pdftotext ends each page with a form feed, so 4 form feeds means 4 pages.
    QCOMPARE(int(text.count(QLatin1Char('\f'))), 4);
}

void TestColonne::commandLine() {
    Fixture fx;
    load(fx);
    const QString pdf = QDir(fx.root()).absoluteFilePath(QStringLiteral("stampe/colonne.pdf"));
    QVERIFY(QDir().mkpath(QFileInfo(pdf).absolutePath())); // no folder is made for a --pdf
    // The same selection as goldenReport, given as cassa-admin options with dates in dd/MM/yyyy
    // form.
    AdminRun r = runAdmin({"stampa", "colonne", "--cassa", "*", "--colonna", "TUTTE", "--dal",
                           "01/12/2001", "--al", "12/12/2001", "--pdf", pdf});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    // The summary gives line and page counts: 8 lines as in ComputeTotals, 4 pages as in the
    // laid-out report.
    QVERIFY(r.out.contains(QStringLiteral("8 righe, 4 pagine")));
    QVERIFY(QFile::exists(pdf));
    if (!QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()) {
        const QString text = pdfText(pdf);
        QVERIFY(text.contains(
            QStringLiteral("Operazioni su colonna CASSA CONTANTI dal 01/12/2001 al 12/12/2001")));
        QVERIFY(text.contains(QStringLiteral("AGENZIA GENERALE di MILANO")));
    }
    // the PDF is titled after its selection, whatever the file is called
    if (!QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty()) {
        QProcess info;
        info.start(QStringLiteral("pdfinfo"), {pdf});
        QVERIFY(info.waitForFinished(30000));
        const QString out = QString::fromUtf8(info.readAllStandardOutput());
        // The title is the selection's document name, not the file name colonne.pdf.
        QVERIFY2(out.contains(QRegularExpression(
                     QStringLiteral("^Title: +colonne-TUTTE-cassa123-2001-12-01-2001-12-12$"),
                     QRegularExpression::MultilineOption)),
                 qPrintable(out));
        QVERIFY(out.contains(QRegularExpression(QStringLiteral("^Creator: +Velmora$"),
                                                QRegularExpression::MultilineOption)));
    }
    // one column, one reason, lower case
    r = runAdmin({"stampa", "colonne", "--cassa", "1", "--colonna", "agen", "--causale", "vers",
                  "--pdf", pdf});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    // With a single page, the summary says "pagina", not "pagine".
    QVERIFY(r.out.contains(QStringLiteral("1 righe, 1 pagina")));
    // history: empty
    r = runAdmin({"stampa", "colonne", "--storico", "--cassa", "*", "--colonna", "TUTTE", "--pdf",
                  pdf + "2"});
    QCOMPARE(r.code, 1);
    QVERIFY(r.err.contains(QStringLiteral("Nessun dato con gli estremi indicati!")));
    QVERIFY(!QFile::exists(pdf + "2"));
}

// In these rows, malformed or missing options exit with 2. Unknown codes and a missing folder,
// found only after looking at the data or the disk, exit with 1.
void TestColonne::commandLineRefusals_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    QTest::newRow("no report") << QStringList{"stampa"} << 2 << "Indicare la stampa";
    QTest::newRow("unknown report")
        << QStringList{"stampa", "giornale"} << 2 << "Stampa sconosciuta: giornale";
    QTest::newRow("no desk") << QStringList{"stampa", "colonne", "--colonna",
                                            "TUTTE",  "--pdf",   "x.pdf"}
                             << 2 << "Indicare la cassa";
    QTest::newRow("bad desk") << QStringList{"stampa",    "colonne", "--cassa", "5",
                                             "--colonna", "TUTTE",   "--pdf",   "x.pdf"}
                              << 2 << "Valore cassa non valido";
    QTest::newRow("no pdf") << QStringList{"stampa", "colonne",   "--cassa",
                                           "1",      "--colonna", "TUTTE"}
                            << 2 << "--pdf";
    QTest::newRow("bad date") << QStringList{"stampa",    "colonne",    "--cassa", "1",
                                             "--colonna", "TUTTE",      "--dal",   "32/12/2001",
                                             "--al",      "01/01/2002", "--pdf",   "x.pdf"}
                              << 2 << "Data non valida";
    QTest::newRow("one date") << QStringList{"stampa",    "colonne", "--cassa", "1",
                                             "--colonna", "TUTTE",   "--dal",   "01/12/2001",
                                             "--pdf",     "x.pdf"}
                              << 2 << "sia --dal sia --al";
    QTest::newRow("dates swapped")
        << QStringList{"stampa", "colonne",    "--cassa", "1",          "--colonna", "TUTTE",
                       "--dal",  "05/12/2001", "--al",    "01/12/2001", "--pdf",     "x.pdf"}
        << 2 << "La data finale non può essere minore della data iniziale!";
    // "NULL" is looked up like any other column code and reported as unknown.
    QTest::newRow("unknown column")
        << QStringList{"stampa", "colonne", "--cassa", "1", "--colonna", "NULL", "--pdf", "x.pdf"}
        << 1 << "Colonna inesistente: NULL";
    QTest::newRow("unknown reason")
        << QStringList{"stampa", "colonne",   "--cassa", "1",     "--colonna",
                       "AGEN",   "--causale", "QQ",      "--pdf", "x.pdf"}
        << 1 << "Causale mastrino inesistente: QQ";
    QTest::newRow("unknown option")
        << QStringList{"stampa", "colonne", "--cassa", "1", "--colore", "rosso"} << 2
        << "Argomento non valido: --colore";
    // The parent folder does not exist and is not created, matching the folder made by hand in
    // commandLine.
    QTest::newRow("unwritable") << QStringList{"stampa",    "colonne", "--cassa", "1",
                                               "--colonna", "AGEN",    "--pdf",   "/proc/no/x.pdf"}
                                << 1 << "La cartella /proc/no non esiste";
}

void TestColonne::commandLineRefusals() {
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(QString, message);
    Fixture fx;
    load(fx);
    const AdminRun r = runAdmin(args);
    QCOMPARE(r.code, code);
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    // "x.pdf" is relative to the working directory, and no refused run may leave it there.
    QVERIFY(!QFile::exists(QStringLiteral("x.pdf")));
}

// Because the Q_OBJECT class is declared in this .cpp file, its moc output is included at the end.
QTEST_MAIN(TestColonne)
#include "tst_colonne.moc"
