// Opening, walking and appending on an archive of a million rows touch a page of rows, not
// the archive: the rows handed to the cursor and the SQLite instructions run are counted.
#include "Fixture.h"

#include "store/Connection.h"
#include "store/Query.h"
#include "store/Table.h"

#include <QDir>
#include <QtTest>
#include <sqlite3.h>

using namespace store;

namespace {

const int kRows = 1000000;

class CountingTable : public Table {
public:
    using Table::Table;
    int fetched = 0;

protected:
    QVector<Row> fetch(Dir dir, const Row* anchor, bool inclusive, int limit) override {
        const QVector<Row> rows = Table::fetch(dir, anchor, inclusive, limit);
        fetched += int(rows.size());
        return rows;
    }
};

// Counts SQLite virtual-machine instructions, in steps of 100, while it lives.
class InstructionCounter {
public:
    explicit InstructionCounter(sqlite3* db) : db_(db) {
        sqlite3_progress_handler(db_, 100, &tick, this);
    }
    ~InstructionCounter() { sqlite3_progress_handler(db_, 0, nullptr, nullptr); }
    qint64 instructions() const { return ticks_ * 100; }

private:
    static int tick(void* self) {
        ++static_cast<InstructionCounter*>(self)->ticks_;
        return 0;
    }
    sqlite3* db_;
    qint64 ticks_ = 0;
};

// A year of lines for the whole archive, written in one statement straight into the file.
void fillColonne(const QString& dir) {
    sqlite3* db = nullptr;
    QVERIFY(
        sqlite3_open(QDir(dir).absoluteFilePath(QStringLiteral("Colonne.db")).toUtf8().constData(),
                     &db) == SQLITE_OK);
    const char* sql =
        "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;"
        "WITH RECURSIVE n(x) AS (SELECT 0 UNION ALL SELECT x + 1 FROM n WHERE x < 999999) "
        "INSERT INTO Colonne (Cassa, NumeroRegistrazione, DataRegistrazione, Colonna, Riga, "
        "Polizza, Quietanza, "
        "DescrizioneOperazione, ColonnaEntrata, ColonnaUscita, Spef, CausaleMastrino) "
        "SELECT 1 + (x % 3), x / 3, date('2001-01-01', '+' || (x / 3000) || ' days'), "
        "CASE x % 4 WHEN 0 THEN 'AGEN' WHEN 1 THEN 'CASS' WHEN 2 THEN 'SOSP' ELSE 'PREM' END, 1, "
        "'00000000', '0000000000', 'INCASSO PREMI', (x % 997) * 1.5, 0, '', 'GIRO' FROM n;";
    char* err = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &err);
    const QString msg = err ? QString::fromUtf8(err) : QString();
    sqlite3_free(err);
    sqlite3_close(db);
    QVERIFY2(rc == SQLITE_OK, qPrintable(msg));
}

} // namespace

class LargeTableTest : public QObject {
    Q_OBJECT
private slots:
    void openWalkAndAppendReadOnlyAPage();
};

void LargeTableTest::openWalkAndAppendReadOnlyAPage() {
    Fixture fx;
    fillColonne(fx.ledora());
    if (QTest::currentTestFailed())
        return;
    Connection& conn = Connection::forAlias(QStringLiteral("Ledora"));

    // the yardstick: one pass over the archive
    qint64 scan = 0;
    {
        Query q(QStringLiteral("Ledora"),
                QStringLiteral("Select count(ColonnaEntrata), Sum(ColonnaEntrata) From Colonne"));
        InstructionCounter c(conn.db());
        q.open();
        QCOMPARE(q.fields(0).asInteger(), kRows);
        scan = c.instructions();
    }

    CountingTable t(QStringLiteral("Ledora"), QStringLiteral("Colonne.db"));
    qint64 work = 0;
    {
        InstructionCounter c(conn.db());
        t.open();
        for (int i = 0; i < 100; ++i)
            t.next();
        t.last();
        t.prior();
        t.append();
        t[QStringLiteral("Cassa")].setAsInteger(1);
        t[QStringLiteral("NumeroRegistrazione")].setAsInteger(7);
        t[QStringLiteral("DataRegistrazione")].setAsDate(QDate(2001, 1, 1));
        t[QStringLiteral("Colonna")].setAsString(QStringLiteral("AGEN"));
        t[QStringLiteral("ColonnaEntrata")].setAsFloat(10);
        t.post();
        // numbered after the registration's own line, found through the key, not the archive
        QCOMPARE(t[QStringLiteral("Riga")].asInteger(), 2);
        t.close();
        work = c.instructions();
    }
    qInfo("one pass: %lld instructions; open, walk, append: %lld instructions, %d rows fetched",
          scan, work, t.fetched);
    QVERIFY2(t.fetched <= 5 * 64, qPrintable(QString::number(t.fetched)));
    QVERIFY2(work * 100 < scan, qPrintable(QStringLiteral("%1 of %2").arg(work).arg(scan)));
}

QTEST_GUILESS_MAIN(LargeTableTest)
#include "tst_largetable.moc"
