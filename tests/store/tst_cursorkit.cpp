// Every walk of a cursor, forward and backward and with pages of any size, gives the rows in
// the order the engine's own ORDER BY gives them over the same table (blanks first): keys
// holding NULL and '', repeated index values, ranges on one and on two fields, filters with
// parameters. The expected sequence is read with one plain statement; the cursor reads by
// pages of its own. The tables are made in the test installation's Ledora, a folder or a schema
// on a server as the installation is.
#include "Fixture.h"

#include "store/Aliases.h"
#include "store/Connection.h"
#include "store/Query.h"
#include "store/StoreError.h"
#include "store/Table.h"

#include <QtTest>
#include <memory>

using namespace store;

namespace {

const int kRows = 700;

// Kit(Id, G, K, D, N): Id the key; G, K, D, N full of repeats, NULLs, and '' in K as another
// tool writes it. Rows go in out of key order, so rowid and key order differ.
TableDef kitLayout() {
    TableDef d;
    d.name = QStringLiteral("Kit");
    // K is six wide, more than the generated codes need: one or two letters, or '' or NULL.
    d.fields = {{QStringLiteral("Id"), FieldType::Integer, 0},
                {QStringLiteral("G"), FieldType::Integer, 0},
                {QStringLiteral("K"), FieldType::String, 6},
                {QStringLiteral("D"), FieldType::Date, 0},
                {QStringLiteral("N"), FieldType::Integer, 0}};
    d.primaryKey = {QStringLiteral("Id")};
    // Every index is built over fields that repeat, so ties among equal values are broken by rowid
    // in the expected order. IdxGK and IdxDG give two-field ranges, IdxDG with a date first.
    d.indexes = {
        IndexDef{QStringLiteral("IdxGK"), {QStringLiteral("G"), QStringLiteral("K")}, false},
        IndexDef{QStringLiteral("IdxK"), {QStringLiteral("K")}, false},
        IndexDef{QStringLiteral("IdxN"), {QStringLiteral("N")}, false},
        IndexDef{QStringLiteral("IdxDG"), {QStringLiteral("D"), QStringLiteral("G")}, false}};
    return d;
}

// Plain statements on the test's Ledora.
class Sql {
public:
    // Runs a statement whose result is not read, such as the bulk INSERT of initTestCase.
    void exec(const QString& sql) {
        Query q(kLedora, sql);
        q.execSQL();
    }
    // rowids of a statement's first column; parameters :P1, :P2... in order
    QVector<qint64> rowids(const QString& sql, const QVariantList& params = {}) {
        Query q(kLedora, sql);
        for (int i = 0; i < params.size(); ++i)
            q.setParam(QStringLiteral("P%1").arg(i + 1), params[i]);
        q.open();
        // Each value is read as an integer, so the same call also serves a SELECT count(*), whose
        // single row is taken with value(0). A statement with no rows gives an empty vector, which
        // the callers read as no match.
        QVector<qint64> out;
        for (q.first(); !q.eof(); q.next())
            out << q.fields(0).asInteger();
        return out;
    }
};

// ORDER BY over the columns, blanks first as the cursor walks, then the row's identity.
QString orderBy(const QString& columns, bool descending = false) {
    // On the server both NULLS FIRST and DESC NULLS LAST are spelled out. SQLite already sorts
    // NULL first ascending and last descending, so there only DESC is added.
    const bool server = Fixture::onServer();
    QStringList terms;
    // SkipEmptyParts and trimmed accept lists written as "G, K". Example on the server:
    // orderBy("G, K") gives " ORDER BY G NULLS FIRST, K NULLS FIRST, rowid", and with descending
    // true its exact reverse, " ORDER BY G DESC NULLS LAST, K DESC NULLS LAST, rowid DESC".
    for (const QString& c : columns.split(',', Qt::SkipEmptyParts))
        terms << c.trimmed() + (descending ? (server ? QStringLiteral(" DESC NULLS LAST")
                                                     : QStringLiteral(" DESC"))
                                           : (server ? QStringLiteral(" NULLS FIRST") : QString()));
    // rowid breaks ties among repeated values, and the cursor must reproduce that order.
    // Descending reverses it too, so the descending order is the ascending one read backwards.
    terms << (descending ? QStringLiteral("rowid DESC") : QStringLiteral("rowid"));
    return QStringLiteral(" ORDER BY ") + terms.join(QStringLiteral(", "));
}

// A new table of the test's Ledora, replacing one of the same name.
void createTable(const TableDef& d) {
    Table t(kLedora, d.name);
    t.createTable(d);
}

// Rowids from first() to eof. When recNos is given, the record number is sampled every 41 rows, at
// output positions 0, 41, 82 and on, where it must read 1, 42, 83. The cap of 2 * kRows + 1 rows
// makes a cursor that never reaches its end fail the comparison instead of hanging.
QVector<qint64> walkForward(Table& t, QVector<int>* recNos = nullptr) {
    QVector<qint64> out;
    for (t.first(); !t.eof() && out.size() <= 2 * kRows; t.next()) {
        if (recNos && out.size() % 41 == 0)
            *recNos << t.recNo();
        // The bookmark's rowid is the row's identity, the same value the plain SELECT rowid
        // returns.
        out << t.bookmark().row.rowid;
    }
    return out;
}

// Walks from last() through prior() to bof and reverses the result, so it compares directly with
// the forward sequence; it has the same cap as walkForward.
QVector<qint64> walkBackward(Table& t) {
    QVector<qint64> out;
    for (t.last(); !t.bof() && out.size() <= 2 * kRows; t.prior())
        out << t.bookmark().row.rowid;
    std::reverse(out.begin(), out.end());
    return out;
}

} // namespace

class CursorKitTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void walksMatchOrderBy_data();
    void walksMatchOrderBy();
    void twoFieldRangeIsARowValueRange();
    void findsMatchOrderBy_data();
    void findsMatchOrderBy();
    void emptyTextOneRule();

private:
    // Created before the table and held for the whole test case; reset in cleanupTestCase.
    std::unique_ptr<Fixture> fx_;
};

void CursorKitTest::initTestCase() {
    fx_ = std::make_unique<Fixture>();
    // Kit is made after the Fixture exists, and every test function below reads these same 700
    // rows.
    createTable(kitLayout());
    // The server and SQLite dialects differ in the character function and in date arithmetic, so
    // the statement is built with the spelling each one needs.
    const bool server = Fixture::onServer();
    Sql s;
    // Id = (i * 337) % 700 + 1 runs over 1..700 once each, since 337 and 700 share no factor. For
    // example i = 1, 2, 3 give Ids 338, 675, 312, so insertion order, and rowid, differ from key
    // order. G is NULL every 5th row and otherwise 0..3. K is NULL when i % 7 = 0 and '' when i %
    // 7 = 1. D is NULL every 9th row, and N is NULL every 11th and otherwise 0..49.
    s.exec(QStringLiteral(
               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
               "INSERT INTO Kit (Id, G, K, D, N) SELECT (i * 337) % %1 + 1, "
               "CASE WHEN i % 5 = 0 THEN NULL ELSE i % 4 END, "
               "CASE WHEN i % 7 = 0 THEN NULL WHEN i % 7 = 1 THEN '' ELSE %2(97 + (i * 13) % 6) || "
               "CASE WHEN i % 3 = 0 THEN 'x' ELSE '' END END, "
               "CASE WHEN i % 9 = 0 THEN NULL ELSE %3 END, "
               "CASE WHEN i % 11 = 0 THEN NULL ELSE (i * 7) % 50 END FROM n")
               .arg(kRows)
               .arg(server ? QStringLiteral("chr") : QStringLiteral("char"),
                    server ? QStringLiteral("date '2001-01-01' + (i % 30)")
                           : QStringLiteral("date('2001-01-01', '+' || (i % 30) || ' days')")));
}

void CursorKitTest::cleanupTestCase() {
    // Dropping the Fixture ends the test installation after the last test function.
    fx_.reset();
}

void CursorKitTest::walksMatchOrderBy_data() {
    QTest::addColumn<QString>("index");
    QTest::addColumn<QVariantList>("from");
    QTest::addColumn<QVariantList>("to");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QVariantMap>("params");
    QTest::addColumn<QString>("where"); // the same rows in plain SQL
    // whereParams bind :P1, :P2 and on of where by position, while params are named to match
    // filter.
    QTest::addColumn<QVariantList>("whereParams");
    QTest::addColumn<int>("page");

    // Page size is not part of a case; the loop at the end pairs every case with each size.
    struct Case {
        const char* name;
        QString index;
        QVariantList from, to;
        QString filter;
        QVariantMap params;
        QString where;
        QVariantList whereParams;
    };
    // In the where texts a blank sorts before every value. At G = 1, rows with K NULL or '' fall
    // below the lower bound 'c' and are left out. At G = 3 they fall below the upper bound 'b' and
    // are kept, which is why only the upper side names K IS NULL. A one-field bound on a two-field
    // index, as in "range of blanks", covers every K under that G.
    const QVector<Case> cases{
        {"key", {}, {}, {}, {}, {}, {}, {}},
        {"two fields with NULLs", "IdxGK", {}, {}, {}, {}, {}, {}},
        {"text with NULL and ''", "IdxK", {}, {}, {}, {}, {}, {}},
        {"repeated numbers", "IdxN", {}, {}, {}, {}, {}, {}},
        {"range on text from ''", "IdxK", {""}, {"c"}, {}, {}, "K >= '' AND K <= 'c'", {}},
        {"range equal to ''", "IdxK", {""}, {""}, {}, {}, "K = ''", {}},
        {"range on first of two fields", "IdxGK", {1}, {2}, {}, {}, "G BETWEEN 1 AND 2", {}},
        {"range on two fields",
         "IdxGK",
         {1, "c"},
         {3, "b"},
         {},
         {},
         "(G > 1 OR (G = 1 AND K >= 'c')) AND (G < 3 OR (G = 3 AND (K <= 'b' OR K IS NULL)))",
         {}},
        {"range from blank", "IdxN", {QVariant()}, {10}, {}, {}, "N IS NULL OR N <= 10", {}},
        {"range of blanks", "IdxGK", {QVariant()}, {QVariant()}, {}, {}, "G IS NULL", {}},
        {"range of dates",
         "IdxDG",
         {QDate(2001, 1, 5)},
         {QDate(2001, 1, 10)},
         {},
         {},
         "D BETWEEN '2001-01-05' AND '2001-01-10'",
         {}},
        {"range of dates and a field",
         "IdxDG",
         {QDate(2001, 1, 5), 2},
         {QDate(2001, 1, 10), 1},
         {},
         {},
         "(D > '2001-01-05' OR (D = '2001-01-05' AND G >= 2)) AND "
         "(D < '2001-01-10' OR (D = '2001-01-10' AND (G <= 1 OR G IS NULL)))",
         {}},
        {"filter with a parameter", "IdxGK", {}, {}, "N >= :Min", {{"Min", 20}}, "N >= :P1", {20}},
        {"filter for ''", "IdxN", {}, {}, "K = :K", {{"K", ""}}, "K = :P1", {""}},
        {"range and filter",
         "IdxK",
         {"b"},
         {"e"},
         "G <> :G",
         {{"G", 2}},
         "K BETWEEN 'b' AND 'e' AND G <> :P1",
         {2}},
    };
    // Each of the 15 cases runs with pages of 1, 5, 64 and 1000 rows, 60 data rows in all. 1000
    // exceeds kRows, so one page holds the whole table.
    for (const Case& c : cases)
        for (int page : {1, 5, 64, 1000})
            QTest::addRow("%s, page %d", c.name, page)
                << c.index << c.from << c.to << c.filter << c.params << c.where << c.whereParams
                << page;
}

void CursorKitTest::walksMatchOrderBy() {
    QFETCH(QString, index);
    QFETCH(QVariantList, from);
    QFETCH(QVariantList, to);
    QFETCH(QString, filter);
    QFETCH(QVariantMap, params);
    QFETCH(QString, where);
    QFETCH(QVariantList, whereParams);
    QFETCH(int, page);

    // Maps the index to its columns for the expected ORDER BY. No index means the key Id, and the
    // last branch stands for IdxDG.
    const QString order = index.isEmpty()                   ? QStringLiteral("Id")
                          : index == QLatin1String("IdxGK") ? QStringLiteral("G, K")
                          : index == QLatin1String("IdxK")  ? QStringLiteral("K")
                          : index == QLatin1String("IdxN")  ? QStringLiteral("N")
                                                            : QStringLiteral("D, G");
    Sql s;
    const QString tail =
        (where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where) + orderBy(order);
    const QVector<qint64> expected =
        s.rowids(QStringLiteral("SELECT rowid FROM Kit") + tail, whereParams);
    // An empty expected sequence would let an empty walk pass, so every case must select at least
    // one row.
    QVERIFY(!expected.isEmpty());

    Table t(kLedora, QStringLiteral("Kit"));
    // An empty name is passed as it stands; the expected order above treats it as the key Id.
    t.setIndexName(index);
    t.setPageSize(page);
    // The cursor's filter uses the named params, the plain statement the positional whereParams.
    if (!filter.isEmpty()) {
        t.setFilter(filter, params);
        t.setFiltered(true);
    }
    // A range is set only when a bound is given. "range from blank" has a from holding one invalid
    // QVariant, which is not an empty list.
    if (!from.isEmpty() || !to.isEmpty())
        t.setRange(from, to);
    t.open();

    QVector<int> recNos;
    // recNo is 1-based: the sample taken at output position i * 41 must read i * 41 + 1.
    QCOMPARE(walkForward(t, &recNos), expected);
    for (int i = 0; i < recNos.size(); ++i)
        QCOMPARE(recNos[i], i * 41 + 1);
    // Backward over the same open cursor, the rows must come in the same order once reversed.
    QCOMPARE(walkBackward(t), expected);
    // The count must reflect the range and filter, not the whole table.
    QCOMPARE(t.recordCount(), int(expected.size()));

    // moves of any length land where the sequence says
    t.first();
    // Example with 700 rows: mid is 350, so moveBy(350) from the first row lands on expected[350]
    // with recNo 351.
    const int mid = int(expected.size()) / 2;
    QCOMPARE(t.moveBy(mid), mid);
    QCOMPARE(t.bookmark().row.rowid, expected[mid]);
    QCOMPARE(t.recNo(), mid + 1);
    // Asking for 5 rows more than lie before the current one moves only mid rows back and returns
    // -mid. The cursor stops on the first row with bof set.
    QCOMPARE(t.moveBy(-mid - 5), -mid);
    QVERIFY(t.bof());
    QCOMPARE(t.bookmark().row.rowid, expected.first());
    // After last() this cursor must report eof while on the final row, whose recNo equals the row
    // count.
    t.last();
    QVERIFY(t.eof());
    QCOMPARE(t.recNo(), int(expected.size()));
}

void CursorKitTest::twoFieldRangeIsARowValueRange() {
    TableDef d;
    d.name = QStringLiteral("Pairs");
    d.fields = {{QStringLiteral("g"), FieldType::Integer, 0},
                {QStringLiteral("k"), FieldType::Integer, 0}};
    // The key (g, k) is the only order; with no index name set, the range below applies to it.
    d.primaryKey = {QStringLiteral("g"), QStringLiteral("k")};
    createTable(d);
    {
        Sql s;
        // i from 0 to 99 gives g = i / 10 + 1 and k = i % 10 + 1, every pair of 1..10 once. They
        // are inserted in random order, so rowids tell nothing of key order.
        s.exec(QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 99) "
            "INSERT INTO Pairs (g, k) SELECT i / 10 + 1, i % 10 + 1 FROM n ORDER BY random()"));
        // The engine's own row-value BETWEEN gives the expected count: (1, 5) to (2, 3) holds 1.5
        // to 1.10, six rows, and 2.1 to 2.3, three rows.
        QCOMPARE(s.rowids(QStringLiteral(
                              "SELECT count(*) FROM Pairs WHERE (g, k) BETWEEN (1, 5) AND (2, 3)"))
                     .value(0),
                 9);
    }
    Table t(kLedora, QStringLiteral("Pairs"));
    // The bounds are compared as rows: read field by field, k from 5 to 3 would hold nothing.
    t.setRange({1, 5}, {2, 3});
    t.open();
    QCOMPARE(t.recordCount(), 9);
    QStringList seen;
    for (t.first(); !t.eof(); t.next())
        seen << t[QStringLiteral("g")].asString() + '.' + t[QStringLiteral("k")].asString();
    // 1.10 follows 1.9, so k is compared as a number.
    QCOMPARE(seen, QStringList({"1.5", "1.6", "1.7", "1.8", "1.9", "1.10", "2.1", "2.2", "2.3"}));
    // (1, 4) is in the table but lies below the range, so findKey fails.
    QVERIFY(!t.findKey({1, 4}));
    // A one-field key matches the first row with g = 2, which is 2.1.
    QVERIFY(t.findKey({2}));
    QCOMPARE(t[QStringLiteral("k")].asInteger(), 1);
    // (1, 0) is below every row of the range, so findNearest lands on the range's first row, 1.5.
    t.findNearest({1, 0});
    QCOMPARE(t[QStringLiteral("k")].asInteger(), 5);
    t.close();
}

void CursorKitTest::findsMatchOrderBy_data() {
    QTest::addColumn<QString>("index");
    QTest::addColumn<QVariantList>("key");
    QTest::addColumn<QString>("nearest"); // the rows at or after the key, in plain SQL
    QTest::addColumn<QString>("equal");   // the rows holding the key

    QTest::newRow("text ''") << "IdxK" << QVariantList{""} << "K >= ''"
                             << "K = ''";
    // 'bb' is absent and lies between the codes 'b' and 'c'.
    QTest::newRow("text between values") << "IdxK" << QVariantList{"bb"} << "K >= 'bb'"
                                         << "K = 'bb'";
    QTest::newRow("text past the end") << "IdxK" << QVariantList{"zz"} << "K >= 'zz'"
                                       << "K = 'zz'";
    // A blank key lies before every row, so the nearest row is the first of the whole order and
    // the condition is simply TRUE.
    QTest::newRow("blank number") << "IdxN" << QVariantList{QVariant()} << "TRUE"
                                  << "N IS NULL";
    // N holds 0..49 or NULL, so -1 matches nothing. Its nearest row is the first non-blank N,
    // since N >= -1 leaves the blanks out.
    QTest::newRow("absent number") << "IdxN" << QVariantList{-1} << "N >= -1"
                                   << "N = -1";
    // 60 is past every N, so nearest selects nothing and the cursor must stay on the last row.
    QTest::newRow("number past the end") << "IdxN" << QVariantList{60} << "N >= 60"
                                         << "N = 60";
    // a blank text is the empty string
    QTest::newRow("two fields, blank second")
        << "IdxGK" << QVariantList{2, QVariant()} << "G > 2 OR (G = 2 AND K >= '')"
        << "G = 2 AND K = ''";
    // bb is absent under G = 2 as well, so findKey fails and findNearest lands on the next code
    // under G = 2, or on G = 3.
    QTest::newRow("two fields, second absent")
        << "IdxGK" << QVariantList{2, "bb"} << "G > 2 OR (G = 2 AND K >= 'bb')"
        << "G = 2 AND K = 'bb'";
    QTest::newRow("blank first") << "IdxGK" << QVariantList{QVariant()} << "TRUE"
                                 << "G IS NULL";
    // A one-field key on IdxGK finds the first row of G = 3 in (G, K) order.
    QTest::newRow("first of two") << "IdxGK" << QVariantList{3} << "G >= 3"
                                  << "G = 3";
}

void CursorKitTest::findsMatchOrderBy() {
    QFETCH(QString, index);
    QFETCH(QVariantList, key);
    QFETCH(QString, nearest);
    QFETCH(QString, equal);
    const QString order = index == QLatin1String("IdxGK")  ? QStringLiteral("G, K")
                          : index == QLatin1String("IdxK") ? QStringLiteral("K")
                                                           : QStringLiteral("N");
    Sql s;
    // The first rowid, in the cursor's order, among the rows a condition selects; empty when none
    // does.
    auto firstWhere = [&](const QString& where) {
        return s.rowids(QStringLiteral("SELECT rowid FROM Kit WHERE ") + where + orderBy(order) +
                        QStringLiteral(" LIMIT 1"));
    };
    const QVector<qint64> after = firstWhere(nearest);
    const QVector<qint64> same = firstWhere(equal);
    // The last row of the whole order, read with the descending ORDER BY. When firstWhere(TRUE) is
    // empty the table has no rows and the read is skipped.
    const QVector<qint64> last = firstWhere(QStringLiteral("TRUE")).isEmpty()
                                     ? QVector<qint64>()
                                     : s.rowids(QStringLiteral("SELECT rowid FROM Kit") +
                                                orderBy(order, true) + QStringLiteral(" LIMIT 1"));

    Table t(kLedora, QStringLiteral("Kit"));
    t.setIndexName(index);
    t.open();
    // Starting from the last row makes a search past every key observable, since the cursor must
    // stay there.
    t.last();
    t.findNearest(key);
    // past every key the cursor stays on the last row
    QCOMPARE(t.bookmark().row.rowid, after.isEmpty() ? last.first() : after.first());
    // from the row found the walk goes on both ways in the engine's order
    const QVector<qint64> all = s.rowids(QStringLiteral("SELECT rowid FROM Kit") + orderBy(order));
    // Position of the found row in the full order, used to check its neighbours.
    const int at = int(all.indexOf(t.bookmark().row.rowid));
    t.next();
    if (at + 1 < all.size())
        QCOMPARE(t.bookmark().row.rowid, all[at + 1]);
    else
        QVERIFY(t.eof());
    // next() moved the cursor, so the search is repeated before checking the row before.
    t.findNearest(key);
    t.prior();
    if (at > 0)
        QCOMPARE(t.bookmark().row.rowid, all[at - 1]);
    else
        QVERIFY(t.bof());
    // The cursor starts on the first row so a failed findKey can be seen to leave it there.
    t.first();
    const qint64 before = t.bookmark().row.rowid;
    QCOMPARE(t.findKey(key), !same.isEmpty());
    // a key not found leaves the cursor where it was
    QCOMPARE(t.bookmark().row.rowid, same.isEmpty() ? before : same.first());
}

// An empty text is stored as the empty string and searched as one: posted through a cursor,
// it is found by a filter, a query and a key search for "", and a walk over rows holding ''
// from another tool ends.
void CursorKitTest::emptyTextOneRule() {
    TableDef d;
    d.name = QStringLiteral("Testi");
    d.fields = {{QStringLiteral("Codice"), FieldType::String, 4},
                {QStringLiteral("Nota"), FieldType::String, 10}};
    d.primaryKey = {QStringLiteral("Codice")};
    createTable(d);
    Table t(kLedora, QStringLiteral("Testi"));
    t.open();
    // Three rows, one with an empty code; every Nota is posted from a null QString.
    for (const char* code : {"", "A", "B"}) {
        t.append();
        t[QStringLiteral("Codice")].setAsString(QString::fromLatin1(code));
        t[QStringLiteral("Nota")].setAsString(QString());
        t.post();
    }
    // A filter for '' matches all three Nota, so text posted as null is found by the empty string.
    t.setFilter(QStringLiteral("Nota = :N"), {{QStringLiteral("N"), QString(QLatin1String(""))}});
    t.setFiltered(true);
    QCOMPARE(t.recordCount(), 3);
    // Changing the filter while filtering stays on applies at once; only the row with the empty
    // code matches.
    t.setFilter(QStringLiteral("Codice = :C"), {{QStringLiteral("C"), QString(QLatin1String(""))}});
    QCOMPARE(t.recordCount(), 1);
    // That code, posted as "", reads as null.
    QVERIFY(t[QStringLiteral("Codice")].isNull());
    t.setFiltered(false);
    // Unfiltered, the empty code sorts before A and B, so findKey lands on record 1.
    QVERIFY(t.findKey({""}));
    QCOMPARE(t.recNo(), 1);
    // From the last row, findNearest with '' must go back to the first row rather than stay.
    t.last();
    t.findNearest({""});
    QCOMPARE(t.recNo(), 1);

    // :C appears twice and one setParam binds both; only the row with the empty code matches both
    // conditions.
    Query q(kLedora, QStringLiteral("Select Codice From Testi Where Codice = :C and Nota = :C"));
    q.setParam(QStringLiteral("C"), QString(QLatin1String("")));
    q.open();
    QCOMPARE(q.recordCount(), 1);
    q.close();
    t.close();
}

QTEST_GUILESS_MAIN(CursorKitTest)
#include "tst_cursorkit.moc"
