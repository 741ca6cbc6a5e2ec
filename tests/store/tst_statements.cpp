// The statements the programs run, exactly as they write them, on real table files.
#include "Fixture.h"

#include "store/Query.h"
#include "store/StoreError.h"
#include "store/Table.h"

#include <QtTest>

using namespace store;

namespace {

// Every query, table and added row of these cases goes through this one alias, so all of them
// share the single installation that fx_ holds.
const QString L = QStringLiteral("Ledora");

// one registration: its header and one column line
void registration(int cassa, int numero, const QDate& day, const QString& colonna, double in,
                  double out, const QString& causale = QStringLiteral("GIRO")) {
    // The header row carries the same Cassa, NumeroRegistrazione and DataRegistrazione as the line
    // below; the column statement joins on exactly these three, so a line without its header would
    // never be listed. Agente and Zona are fixed here, and columnQuery reads them back through the
    // join.
    Fixture::addRow(L, QStringLiteral("Movimenti"),
                    {{"Cassa", cassa},
                     {"NumeroRegistrazione", numero},
                     {"DataRegistrazione", day},
                     {"Agente", "A01"},
                     {"Zona", "MI01"},
                     {"CausaleMastrino", causale}});
    Fixture::addRow(L, QStringLiteral("Colonne"),
                    {{"Cassa", cassa},
                     {"NumeroRegistrazione", numero},
                     {"DataRegistrazione", day},
                     {"Colonna", colonna},
                     {"ColonnaEntrata", in},
                     {"ColonnaUscita", out},
                     {"CausaleMastrino", causale},
                     {"DescrizioneOperazione", "RIGA"}});
}

// The column report's statement; the date test names the line table, as SQLite wants it.
QString columnStatement(
    const QString& colonna, const QString& cassa, bool withReason,
    const QString& dateLine = QStringLiteral("And a.DataRegistrazione between :Dal and :Al")) {
    // The statement is built line by line and joined with newlines; each argument swaps one line,
    // so every case shares the same join and order.
    QStringList s{QStringLiteral("Select a.*, b.Agente, b.Zona"),
                  QStringLiteral("From Colonne a, Movimenti b")};
    // "TUTTE" keeps every line with a non-empty code, which drops the empty-code registration of
    // initTestCase; any other code is written into the text as a quoted literal.
    s << (colonna == QLatin1String("TUTTE")
              ? QStringLiteral("Where a.Colonna <> ''")
              : QStringLiteral("Where a.Colonna = '") + colonna + '\'');
    // The date line is an argument so unqualifiedDateInJoinIsAClearError can pass the bare,
    // unqualified name.
    s << dateLine;
    // "*" leaves out desks 4 and 9, compared as text literals; with it the AGEN rows of 1000 and
    // 2000 on desks 4 and 9 disappear from "all desks but 4 and 9".
    s << (cassa == QLatin1String("*") ? QStringLiteral("And a.Cassa <> '4' and a.Cassa <> '9'")
                                      : QStringLiteral("And a.Cassa = '") + cassa + '\'');
    // Only reasonWithQuoteIsBoundAsData asks for this line, and the reason is then a bound
    // parameter.
    if (withReason)
        s << QStringLiteral("And a.CausaleMastrino = :Causale");
    // The order starts with the column code, so under "TUTTE" all AGEN rows come before CASS, then
    // SOSP, and within a code by desk, day and number.
    s << QStringLiteral("And a.Cassa = b.Cassa")
      << QStringLiteral("And a.DataRegistrazione = b.DataRegistrazione")
      << QStringLiteral("And a.NumeroRegistrazione = b.NumeroRegistrazione")
      << QStringLiteral("Order by a.Colonna,a.Cassa, a.DataRegistrazione, a.NumeroRegistrazione, "
                        "a.CausaleMastrino");
    return s.join('\n');
}

// Rewinds with first() before walking to eof, so it works on a query already walked; each row
// becomes "Colonna/Cassa/NumeroRegistrazione" and the list keeps the query's order.
QStringList keys(Query& q) {
    QStringList out;
    for (q.first(); !q.eof(); q.next())
        out << QStringLiteral("%1/%2/%3")
                   .arg(q[QStringLiteral("Colonna")].asString())
                   .arg(q[QStringLiteral("Cassa")].asInteger())
                   .arg(q[QStringLiteral("NumeroRegistrazione")].asInteger());
    return out;
}

} // namespace

class StatementsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void columnQuery_data();
    void columnQuery();
    void columnQueryWithoutDateLimitsStopsAtToday();
    void unqualifiedDateInJoinIsAClearError();
    void reasonWithQuoteIsBoundAsData();
    void groupedDaySums();
    void sumOverNoRowsReadsAsZero();
    void daySumsUseTheDateIndex();

private:
    // Created in initTestCase and deleted in cleanupTestCase, so every case runs against the same
    // rows.
    Fixture* fx_ =
        nullptr; // one installation for every case: they read, or write days of their own
};

// The reference data goes in before the registrations. The rows on 2001-12-11 are what
// groupedDaySums adds up: AGEN desk 1 out 40, desk 2 in 10, desk 4 in 1000, desk 9 in 2000, CASS
// desk 1 in 25.5, SOSP desk 3 in 7 out 2.
void StatementsTest::initTestCase() {
    fx_ = new Fixture;
    fx_->loadReferenceData();
    const QDate d10(2001, 12, 10), d11(2001, 12, 11), d12(2001, 12, 12);
    registration(1, 1, d10, QStringLiteral("AGEN"), 100, 0);
    registration(1, 2, d11, QStringLiteral("AGEN"), 0, 40);
    registration(1, 3, d11, QStringLiteral("CASS"), 25.5, 0, QStringLiteral("VERS"));
    registration(2, 1, d11, QStringLiteral("AGEN"), 10, 0);
    registration(3, 1, d11, QStringLiteral("SOSP"), 7, 2);
    registration(4, 1, d11, QStringLiteral("AGEN"), 1000, 0);
    registration(9, 1, d11, QStringLiteral("AGEN"), 2000, 0);
    registration(1, 4, d12, QStringLiteral("AGEN"), 5, 0);
    // a line whose column code is empty is never listed
    registration(1, 5, d11, QString(), 1, 0);
}

void StatementsTest::cleanupTestCase() {
    delete fx_;
    fx_ = nullptr;
}

void StatementsTest::columnQuery_data() {
    QTest::addColumn<QString>("colonna");
    QTest::addColumn<QString>("cassa");
    QTest::addColumn<QDate>("dal");
    QTest::addColumn<QDate>("al");
    QTest::addColumn<QStringList>("expected");
    const QDate d10(2001, 12, 10), d11(2001, 12, 11), d12(2001, 12, 12);
    // Desk 1's AGEN rows on days 10, 11 and 12, then desk 2; the rows of desks 4 and 9 are left
    // out by the "*" line.
    QTest::newRow("all desks but 4 and 9")
        << "AGEN"
        << "*" << d10 << d12 << QStringList{"AGEN/1/1", "AGEN/1/2", "AGEN/1/4", "AGEN/2/1"};
    QTest::newRow("desk 4 only") << "AGEN"
                                 << "4" << d10 << d12 << QStringList{"AGEN/4/1"};
    QTest::newRow("desk 9 only") << "AGEN"
                                 << "9" << d10 << d12 << QStringList{"AGEN/9/1"};
    // "between" takes both bounds, so Dal = Al = the 11th keeps desk 1's registration 2 alone.
    QTest::newRow("one day, bounds included") << "AGEN"
                                              << "1" << d11 << d11 << QStringList{"AGEN/1/2"};
    QTest::newRow("every column, grouped by code")
        << "TUTTE"
        << "*" << d10 << d12
        << QStringList{"AGEN/1/1", "AGEN/1/2", "AGEN/1/4", "AGEN/2/1", "CASS/1/3", "SOSP/3/1"};
    // With the start after the end, "between" matches no row and the list is empty.
    QTest::newRow("end before start") << "TUTTE"
                                      << "*" << d12 << d10 << QStringList{};
}

void StatementsTest::columnQuery() {
    QFETCH(QString, colonna);
    QFETCH(QString, cassa);
    QFETCH(QDate, dal);
    QFETCH(QDate, al);
    QFETCH(QStringList, expected);
    Query q(L, columnStatement(colonna, cassa, false));
    q.setParam(QStringLiteral("Dal"), dal);
    q.setParam(QStringLiteral("Al"), al);
    q.open();
    QCOMPARE(keys(q), expected);
    // keys() has left the query at eof, so first() goes back to a row to read the fields that come
    // from Movimenti.
    if (!expected.isEmpty()) {
        q.first();
        QCOMPARE(q[QStringLiteral("Agente")].asString(), QStringLiteral("A01"));
        QCOMPARE(q[QStringLiteral("Zona")].asString(), QStringLiteral("MI01"));
        // The date comes back typed as a date, not as text or a number.
        QCOMPARE(q[QStringLiteral("DataRegistrazione")].type(), FieldType::Date);
    }
}

// The lower bound reaches far back and the upper bound is the 11th, so registration 4 of the 12th
// is the only desk 1 AGEN row left out.
void StatementsTest::columnQueryWithoutDateLimitsStopsAtToday() {
    Query q(L, columnStatement(QStringLiteral("AGEN"), QStringLiteral("1"), false));
    q.setParam(QStringLiteral("Dal"), QDate(1899, 12, 30));
    q.setParam(QStringLiteral("Al"), QDate(2001, 12, 11));
    q.open();
    QCOMPARE(keys(q), (QStringList{"AGEN/1/1", "AGEN/1/2"}));
}

void StatementsTest::unqualifiedDateInJoinIsAClearError() {
    // both tables hold DataRegistrazione: SQLite refuses the bare name, with the store's error
    Query q(L, columnStatement(QStringLiteral("AGEN"), QStringLiteral("*"), false,
                               QStringLiteral("And DataRegistrazione between :Dal and :Al")));
    q.setParam(QStringLiteral("Dal"), QDate(2001, 12, 10));
    q.setParam(QStringLiteral("Al"), QDate(2001, 12, 12));
    // The error must come from open(); if open returns, the case fails at once.
    try {
        q.open();
        QFAIL("the ambiguous column was accepted");
    } catch (const StoreError& e) {
        // the server folds the name to lower case
        QVERIFY2(e.message().contains(QStringLiteral("DataRegistrazione"), Qt::CaseInsensitive),
                 qPrintable(e.message()));
    }
    // A refused statement leaves the query closed, not half open.
    QVERIFY(!q.active());
}

void StatementsTest::reasonWithQuoteIsBoundAsData() {
    // The two registrations below would otherwise fall inside the 10th–12th range of the other
    // cases and change their lists.
    const QDate day(2001, 12, 20); // a day of its own: the other cases keep their rows
    // The reason with a quote is also put in CausaliMastrino, so the table find and filter below
    // have a row to find.
    Fixture::addRow(L, QStringLiteral("CausaliMastrino"),
                    {{"Causale", "MO'1"}, {"Descrizione", "CON APICE"}});
    registration(1, 10, day, QStringLiteral("AGEN"), 3, 0, QStringLiteral("MO'1"));
    registration(1, 11, day, QStringLiteral("AGEN"), 4, 0, QStringLiteral("MO01"));

    struct Case {
        QString typed;
        QStringList expected;
    };
    // Each text is bound whole as :Causale, so a row is listed only when its reason equals the
    // text; the last two texts match no stored reason and give empty lists.
    const QVector<Case> cases{{QStringLiteral("MO'1"), {"AGEN/1/10"}},
                              {QStringLiteral("MO01"), {"AGEN/1/11"}},
                              {QStringLiteral("' OR '1'='1"), {}},
                              {QStringLiteral("'--"), {}}};
    for (const Case& c : cases) {
        // A new Query for each case, so no parameter value carries over from the case before.
        Query q(L, columnStatement(QStringLiteral("TUTTE"), QStringLiteral("*"), true));
        q.setParam(QStringLiteral("Dal"), day);
        q.setParam(QStringLiteral("Al"), day);
        q.setParam(QStringLiteral("Causale"), c.typed);
        q.open();
        QVERIFY2(keys(q) == c.expected, qPrintable(c.typed));
    }

    // the same code through a table find and a filter with a parameter
    Table t(L, QStringLiteral("CausaliMastrino.DB"));
    t.open();
    QVERIFY(t.findKey({QStringLiteral("MO'1")}));
    QCOMPARE(t[QStringLiteral("Descrizione")].asString(), QStringLiteral("CON APICE"));
    // The key is looked up as a value, and no reason holds this text, so the find fails.
    QVERIFY(!t.findKey({QStringLiteral("' OR ''='")}));
    // After setFiltered(true), recordCount counts only the rows the filter passes: the one reason
    // "MO'1".
    t.setFilter(QStringLiteral("Causale = :c"), {{QStringLiteral("c"), QStringLiteral("MO'1")}});
    t.setFiltered(true);
    QCOMPARE(t.recordCount(), 1);
    // The second filter takes the place of the first; its text equals no reason, and the expected
    // count is 0.
    t.setFilter(QStringLiteral("Causale = :c"),
                {{QStringLiteral("c"), QStringLiteral("x' OR 'a'='a")}});
    QCOMPARE(t.recordCount(), 0);
}

void StatementsTest::groupedDaySums() {
    const QString head =
        QStringLiteral("Select Sum(ColonnaEntrata) as TotEntrate, Sum(colonnaUscita) as TotUscite, "
                       "Colonna\nFrom Colonne\nWhere DataRegistrazione = :Data\n");
    // closing of the main desk: every desk but 4 and 9
    Query q(L, head + QStringLiteral("And Cassa <> '4' and Cassa <> '9'\nGroup bY Colonna"));
    q.setParam(QStringLiteral("Data"), QDate(2001, 12, 11));
    q.open();
    QMap<QString, QPair<double, double>> sums;
    for (q.first(); !q.eof(); q.next())
        sums[q[QStringLiteral("Colonna")].asString()] = {q[QStringLiteral("TotEntrate")].asFloat(),
                                                         q[QStringLiteral("TotUscite")].asFloat()};
    // AGEN on the 11th without desks 4 and 9: desk 1 (0 in, 40 out) plus desk 2 (10 in, 0 out)
    // gives (10, 40).
    QCOMPARE(sums.value(QStringLiteral("AGEN")), qMakePair(10.0, 40.0));
    QCOMPARE(sums.value(QStringLiteral("CASS")), qMakePair(25.5, 0.0));
    QCOMPARE(sums.value(QStringLiteral("SOSP")), qMakePair(7.0, 2.0));
    // A Sum over float fields is read back as Float.
    QCOMPARE(q[QStringLiteral("TotEntrate")].type(), FieldType::Float);
    q.close();

    // closing of another desk: the desk as an integer parameter
    Query q4(L, head + QStringLiteral("And Cassa = :Cassa\nGroup bY Colonna"));
    q4.setParam(QStringLiteral("Data"), QDate(2001, 12, 11));
    q4.setParam(QStringLiteral("Cassa"), 4);
    q4.open();
    QCOMPARE(q4.recordCount(), 1);
    QCOMPARE(q4[QStringLiteral("TotEntrate")].asFloat(), 1000.0);

    // the bank balances: grouped by two fields, "Group By"
    Fixture::addRow(L, QStringLiteral("Finanziario"),
                    {{"Cassa", 1},
                     {"NumeroRegistrazione", 2},
                     {"DataRegistrazione", QDate(2001, 12, 11)},
                     {"ABICAB", "306901600"},
                     {"NumeroCC", "000000012345"},
                     {"ContanteEuro", 40.0}});
    Fixture::addRow(L, QStringLiteral("Finanziario"),
                    {{"Cassa", 1},
                     {"NumeroRegistrazione", 3},
                     {"DataRegistrazione", QDate(2001, 12, 11)},
                     {"ABICAB", "306901600"},
                     {"NumeroCC", "000000012345"},
                     {"ContanteEuro", -15.25}});
    // Both rows share ABICAB and NumeroCC, so they form one group: 40 + (-15.25) = 24.75.
    Query qf(L,
             QStringLiteral("Select Sum(ContanteEuro) as CE,ABICAB,NumeroCC\nFrom Finanziario\n"
                            "Where ABICAB <> '000000001' and NumeroCC <> '00000000000000000000'\n"
                            "And Cassa <> '4' and Cassa <> '9'\nAnd DataRegistrazione = :Data\n"
                            "Group By ABICAB, NumeroCC"));
    qf.setParam(QStringLiteral("data"), QDate(2001, 12, 11)); // names match without regard to case
    qf.open();
    QCOMPARE(qf.recordCount(), 1);
    QCOMPARE(qf[QStringLiteral("CE")].asFloat(), 24.75);
}

// An aggregate with no Group By still returns one row when nothing matches, and each Sum over no
// rows must read as 0.0 of type Float. No Finanziario row has the ABICAB '000000001' these filters
// ask for.
void StatementsTest::sumOverNoRowsReadsAsZero() {
    Query q(L,
            QStringLiteral(
                "Select Sum(ContanteLire) as CL, Sum(ContanteEuro) as CE, SUM(AssegnoLire) as AL, "
                "Sum(AssegnoEuro) as AE\nFrom Finanziario\n"
                "Where ABICAB = '000000001' and NumeroCC = '00000000000000000000'\n"
                "And Cassa = :Cassa\nAnd DataRegistrazione = :Data"));
    q.setParam(QStringLiteral("Cassa"), 1);
    q.setParam(QStringLiteral("Data"), QDate(2001, 12, 11));
    q.open();
    QCOMPARE(q.recordCount(), 1);
    for (const char* f : {"CL", "CE", "AL", "AE"}) {
        QCOMPARE(q[QString::fromLatin1(f)].type(), FieldType::Float);
        QCOMPARE(q[QString::fromLatin1(f)].asFloat(), 0.0);
    }
    q.close();

    // the same on a work table that is empty
    Query w(QStringLiteral("LedoraLocale"),
            QStringLiteral("Select Sum(ColonnaEntrata) as TotEntrate, Sum(ColonnaUscita) as "
                           "TotUscite  \nfrom ColonneTmp"));
    // ColonneTmp is reached through the LedoraLocale alias and holds no rows; both totals are
    // expected to read as 0.0.
    w.open();
    QCOMPARE(w[QStringLiteral("TotEntrate")].asFloat(), 0.0);
    QCOMPARE(w[QStringLiteral("TotUscite")].asFloat(), 0.0);
}

void StatementsTest::daySumsUseTheDateIndex() {
    // a day's sums on an archive go through its date index, never a scan of the whole table
    Query q(L, QStringLiteral(
                   "Select Sum(ColonnaEntrata) as TotEntrate, Sum(colonnaUscita) as TotUscite, "
                   "Colonna\nFrom Colonne\nWhere DataRegistrazione = :Data\nAnd Cassa = :Cassa\n"
                   "Group bY Colonna"));
    q.setParam(QStringLiteral("Data"), QDate(2001, 12, 11));
    q.setParam(QStringLiteral("Cassa"), 2);
    // The plan is asked for with the parameters set and the query never opened.
    const QString plan = q.queryPlan();
    // the server names its indexes after their table, in lower case
    QVERIFY2(plan.contains(QStringLiteral("IdxData"), Qt::CaseInsensitive), qPrintable(plan));
    // "SCAN Colonne" is the wording of a full scan in SQLite's plan, and "Seq Scan" is the same in
    // PostgreSQL's, so the check covers both stores.
    QVERIFY2(!plan.contains(QStringLiteral("SCAN Colonne")), qPrintable(plan));
    QVERIFY2(!plan.contains(QStringLiteral("Seq Scan")), qPrintable(plan));
}

QTEST_MAIN(StatementsTest)
#include "tst_statements.moc"
