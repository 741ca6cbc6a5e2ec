// Rows appended by position from a table of another folder: the line numbers the main table
// gives them, over source tables long enough to be written several rows a statement, with
// numbers already taken in the main table at every place of a block.
#include "Fixture.h"

#include "store/Connection.h"
#include "store/Query.h"
#include "store/RowCopy.h"
#include "store/Schema.h"
#include "store/StoreError.h"
#include "store/Table.h"

#include <QMap>
#include <QSet>
#include <QtTest>

using namespace store;

namespace {

const QDate kDay(2001, 12, 11);
constexpr int kCassa = 2;

struct Line {
    int registration;
    int riga;
};

// The registrations of the source rows, in the order they were appended.
using Registrations = QVector<int>;
// Lines the main table already holds (same desk and day as the source).
using Taken = QVector<Line>;

// What the main table's numbering comes to, row by row: the first line of a run of rows of one
// registration is 1, the next ones follow; a number the table already holds moves the line after
// the registration's highest number, and the run goes on from there.
QVector<int> expectedNumbers(const Registrations& source, const Taken& taken) {
    QMap<int, QSet<int>> held;
    for (const Line& l : taken)
        held[l.registration].insert(l.riga);
    QVector<int> out;
    int previous = 0, number = 0;
    for (int i = 0; i < source.size(); ++i) {
        const int reg = source[i];
        number = (i == 0 || reg != previous) ? 1 : number + 1;
        previous = reg;
        QSet<int>& h = held[reg];
        if (h.contains(number))
            number = *std::max_element(h.begin(), h.end()) + 1;
        h.insert(number);
        out << number;
    }
    return out;
}

void fill(const QString& dir, const Registrations& source) {
    Connection& c = Connection::forDirectory(dir);
    Transaction tx(c, {QStringLiteral("Colonne")});
    Table t;
    t.setDirectory(dir);
    t.setTableName(QStringLiteral("Colonne"));
    t.open();
    for (int i = 0; i < source.size(); ++i)
        t.appendRow({{"Cassa", kCassa},
                     {"NumeroRegistrazione", source[i]},
                     {"DataRegistrazione", kDay},
                     {"Colonna", "AGEN"},
                     {"Riga", 1000 + i}, // the source's own numbers, never kept
                     {"DescrizioneOperazione", QStringLiteral("riga %1").arg(i)},
                     {"ColonnaEntrata", 10.5 + i}});
    t.close();
    tx.commit();
}

Registrations runs(int rows, int length, int registrations) {
    Registrations r;
    for (int i = 0; i < rows; ++i)
        r << (i / length) % registrations + 1;
    return r;
}

} // namespace

class RowCopyTest : public QObject {
    Q_OBJECT
private slots:
    void lineNumbers_data();
    void lineNumbers();
    void refusedRowStopsTheCopy();
};

void RowCopyTest::lineNumbers_data() {
    QTest::addColumn<Registrations>("source");
    QTest::addColumn<Taken>("taken");
    QTest::newRow("a few rows") << runs(5, 2, 100) << Taken{};
    QTest::newRow("several blocks and a short last one") << runs(200, 3, 1000) << Taken{};
    QTest::newRow("a registration in runs apart") << runs(150, 2, 7) << Taken{};
    QTest::newRow("lines held, in the middle of a block")
        << runs(200, 4, 1000) << Taken{{26, 1}, {26, 2}};
    QTest::newRow("line 5 held") << runs(200, 8, 1000) << Taken{{10, 5}};
    QTest::newRow("held first line of the first and last rows")
        << runs(192, 4, 1000) << Taken{{1, 1}, {48, 1}};
    QTest::newRow("a high line held and runs apart") << runs(160, 2, 40) << Taken{{3, 9}};
}

void RowCopyTest::lineNumbers() {
    QFETCH(Registrations, source);
    QFETCH(Taken, taken);
    Fixture fx;
    QTemporaryDir exportDir;
    TableFiles::create(exportDir.path(), Schema::table(QStringLiteral("Colonne")));
    fill(exportDir.path(), source);
    for (const Line& l : taken)
        Fixture::addRow(QStringLiteral("Ledora"), QStringLiteral("Colonne"),
                        {{"Cassa", kCassa},
                         {"NumeroRegistrazione", l.registration},
                         {"DataRegistrazione", kDay},
                         {"Colonna", "CASS"},
                         {"Riga", l.riga},
                         {"DescrizioneOperazione", "del principale"}});

    Table from;
    from.setDirectory(exportDir.path());
    from.setTableName(QStringLiteral("Colonne"));
    Table into(QStringLiteral("Ledora"), QStringLiteral("Colonne.db"));
    int ticks = 0;
    {
        Transaction tx(into.connection(), {QStringLiteral("Colonne")});
        QCOMPARE(appendRows(from, into, [&ticks] { ++ticks; }), qint64(source.size()));
        tx.commit();
    }
    QCOMPARE(ticks, int(source.size() / 512));

    const QVector<int> expected = expectedNumbers(source, taken);
    into.open();
    QMap<int, int> got; // source row -> line number
    int held = 0;
    for (into.first(); !into.eof(); into.next()) {
        const QString text = into[QStringLiteral("DescrizioneOperazione")].asString();
        if (text == QLatin1String("del principale")) {
            ++held;
            continue;
        }
        const int i = text.mid(5).toInt();
        QVERIFY(!got.contains(i));
        got.insert(i, into[QStringLiteral("Riga")].asInteger());
        QCOMPARE(into[QStringLiteral("NumeroRegistrazione")].asInteger(), source[i]);
        QCOMPARE(into[QStringLiteral("ColonnaEntrata")].asFloat(), 10.5 + i);
    }
    into.close();
    QCOMPARE(held, int(taken.size()));
    QCOMPARE(got.size(), int(source.size()));
    for (int i = 0; i < source.size(); ++i)
        QVERIFY2(got.value(i) == expected[i], qPrintable(QStringLiteral("riga %1: %2 invece di %3")
                                                             .arg(i)
                                                             .arg(got.value(i))
                                                             .arg(expected[i])));
}

// A row the main table refuses for any other reason than its line number stops the copy with
// the table store's error, inside a block as on its own.
void RowCopyTest::refusedRowStopsTheCopy() {
    Fixture fx;
    QTemporaryDir exportDir;
    TableFiles::create(exportDir.path(), Schema::table(QStringLiteral("Colonne")));
    fill(exportDir.path(), runs(130, 2, 1000));
    Connection& c = Connection::forAlias(QStringLiteral("Ledora"));
    const QString schema = c.attach(QStringLiteral("Colonne"));
    c.exec(QStringLiteral("CREATE TRIGGER %1.Rifiuta BEFORE INSERT ON Colonne WHEN "
                          "NEW.DescrizioneOperazione = 'riga 100' BEGIN SELECT RAISE(ABORT, "
                          "'riga rifiutata'); END")
               .arg(quoteIdent(schema)));

    Table from;
    from.setDirectory(exportDir.path());
    from.setTableName(QStringLiteral("Colonne"));
    Table into(QStringLiteral("Ledora"), QStringLiteral("Colonne.db"));
    {
        Transaction tx(into.connection(), {QStringLiteral("Colonne")});
        QVERIFY_THROWS_EXCEPTION(StoreError, appendRows(from, into));
    }
    QCOMPARE(Fixture::count(QStringLiteral("Ledora"), QStringLiteral("Colonne")), 0);
}

QTEST_MAIN(RowCopyTest)
#include "tst_rowcopy.moc"
