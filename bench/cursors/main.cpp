// bench-cursors [DIR]: on a table of 1,000,000 column lines (built in DIR, or in a temporary
// folder), walks through the store's cursors and, in the same run, the same statements through
// the sqlite3 library:
//   - an unranged walk of 500,000 rows in the date index's order,
//   - a ranged walk over the same index (a range of dates holding 500,000 rows),
//   - a query of 1,000,000 rows and 6 columns walked to the end.
// Every row's fields are read on both sides. Times are the process's CPU time, which other
// work on a shared machine disturbs far less than the clock on the wall. Each walk runs three
// times on each side, the two sides taking turns; a ratio is that of the median times. Last
// line:
//   cursors: unranged ratio U, ranged ratio R, query ratio Q
#include "../Stats.h"
#include "store/Connection.h"
#include "store/Query.h"
#include "store/Schema.h"
#include "store/Table.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <time.h>

namespace {

constexpr int kRows = 1000000;
constexpr int kWalk = 500000; // rows of each table walk
constexpr int kRowsPerDay = 1000;
constexpr int kTurns = 3;
volatile double sink = 0; // keeps what is read from being optimised away

// CPU seconds used by the process so far.
double cpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + ts.tv_nsec / 1e9;
}

class CpuTimer {
public:
    void start() { t0_ = cpuSeconds(); }
    double seconds() const { return cpuSeconds() - t0_; }

private:
    double t0_ = 0;
};

[[noreturn]] void die(const std::string& what, sqlite3* db = nullptr) {
    std::fprintf(stderr, "bench-cursors: %s%s%s\n", what.c_str(), db ? ": " : "",
                 db ? sqlite3_errmsg(db) : "");
    std::exit(1);
}

QString day(int n) {
    return QDate(2001, 1, 1).addDays(n).toString(QStringLiteral("yyyy-MM-dd"));
}

// A million lines, 1,000 a day over 1,000 days, written straight into the file in date order,
// as an archive grows.
void build(const QString& dir) {
    store::TableFiles::create(dir, store::Schema::table(QStringLiteral("Colonne")));
    sqlite3* db = nullptr;
    if (sqlite3_open(QDir(dir).absoluteFilePath(QStringLiteral("Colonne.db")).toUtf8().constData(),
                     &db) != SQLITE_OK)
        die("cannot open the table", db);
    const std::string sql =
        "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;"
        "WITH RECURSIVE n(x) AS (SELECT 0 UNION ALL SELECT x + 1 FROM n WHERE x < " +
        std::to_string(kRows - 1) +
        ") INSERT INTO Colonne (Cassa, NumeroRegistrazione, DataRegistrazione, Colonna, Riga, "
        "Polizza, "
        "Quietanza, DescrizioneOperazione, ColonnaEntrata, ColonnaUscita, Spef, CausaleMastrino) "
        "SELECT 1 + (x % 3), x / 3, date('2001-01-01', '+' || (x / " +
        std::to_string(kRowsPerDay) +
        ") || ' days'), CASE x % 4 WHEN 0 THEN 'AGEN' WHEN 1 THEN 'CASS' WHEN 2 THEN 'SOSP' ELSE "
        "'PREM' END, 1, "
        "'00000000', '0000000000', 'INCASSO PREMI', (x % 997) * 1.5, 0, '', 'GIRO' FROM n;";
    char* err = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK)
        die(err ? err : "cannot fill the table");
    sqlite3_close(db);
}

// The same statement through the sqlite3 library: every column of every row read.
struct Baseline {
    sqlite3* db = nullptr;
    explicit Baseline(const QString& dir) {
        if (sqlite3_open_v2(
                QDir(dir).absoluteFilePath(QStringLiteral("Colonne.db")).toUtf8().constData(), &db,
                SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
            die("cannot open the table", db);
    }
    ~Baseline() { sqlite3_close(db); }
    // seconds; rows and a checksum through the pointers
    double run(const std::string& sql, const QStringList& params, qint64* rows, double* sum) {
        CpuTimer timer;
        timer.start();
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
            die(sql, db);
        for (int i = 0; i < params.size(); ++i) {
            const QByteArray p = params[i].toUtf8();
            sqlite3_bind_text(st, i + 1, p.constData(), int(p.size()), SQLITE_TRANSIENT);
        }
        const int n = sqlite3_column_count(st);
        *rows = 0;
        *sum = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            ++*rows;
            for (int c = 0; c < n; ++c) {
                switch (sqlite3_column_type(st, c)) {
                case SQLITE_INTEGER:
                    *sum += double(sqlite3_column_int64(st, c));
                    break;
                case SQLITE_FLOAT:
                    *sum += sqlite3_column_double(st, c);
                    break;
                case SQLITE_TEXT:
                    *sum += sqlite3_column_bytes(st, c) + (sqlite3_column_text(st, c) ? 0 : 1);
                    break;
                default:
                    break;
                }
            }
        }
        sqlite3_finalize(st);
        sink = *sum;
        return timer.seconds();
    }
};

// Reads every field of the current row, as a screen or report would.
double touch(store::Dataset& ds) {
    double sum = 0;
    for (int i = 0; i < ds.fieldCount(); ++i) {
        const QVariant v = ds.fields(i).value();
        if (v.typeId() == QMetaType::QString)
            sum += double(v.toString().size());
        else if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Double)
            sum += v.toDouble();
    }
    return sum;
}

double suiteWalk(const QString& dir, bool ranged, qint64* rows) {
    CpuTimer timer;
    timer.start();
    store::Table t;
    t.setDirectory(dir);
    t.setTableName(QStringLiteral("Colonne"));
    t.setIndexName(QStringLiteral("IdxData"));
    const int firstDay = (kRows / kRowsPerDay - kWalk / kRowsPerDay) / 2;
    if (ranged)
        t.setRange({QDate(2001, 1, 1).addDays(firstDay)},
                   {QDate(2001, 1, 1).addDays(firstDay + kWalk / kRowsPerDay - 1)});
    t.open();
    double sum = 0;
    *rows = 0;
    for (; !t.eof() && (ranged || *rows < kWalk); t.next()) {
        sum += touch(t);
        ++*rows;
    }
    t.close();
    sink = sum;
    return timer.seconds();
}

const char* const kQuery =
    "SELECT Cassa, NumeroRegistrazione, DataRegistrazione, Colonna, ColonnaEntrata, "
    "DescrizioneOperazione FROM Colonne";

double suiteQuery(const QString& dir, qint64* rows) {
    CpuTimer timer;
    timer.start();
    store::Query q;
    q.setDirectory(dir);
    q.setSQL(QString::fromLatin1(kQuery));
    q.open();
    double sum = 0;
    *rows = 0;
    for (; !q.eof(); q.next()) {
        sum += touch(q);
        ++*rows;
    }
    q.close();
    sink = sum;
    return timer.seconds();
}

long residentKb(const char* key) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(int(qstrlen(key))).trimmed().split(' ').value(0).toLong();
    return -1;
}

// Runs `base` and `suite` in turns, kTurns times each; prints their median times and ratio.
template <class Base, class Suite> double compare(const char* what, Base base, Suite suite) {
    QVector<qint64> baseNs, suiteNs;
    qint64 rows = 0;
    for (int turn = 0; turn < kTurns; ++turn) {
        qint64 baseRows = 0;
        if (turn % 2) // which side goes first changes at each turn
            suiteNs << qint64(suite(&rows) * 1e9);
        baseNs << qint64(base(&baseRows) * 1e9);
        if (turn % 2 == 0)
            suiteNs << qint64(suite(&rows) * 1e9);
        if (rows != baseRows)
            die(std::string(what) + ": " + std::to_string(rows) + " rows, expected " +
                std::to_string(baseRows));
    }
    const double s = benchstats::median(suiteNs) / 1e9, b = benchstats::median(baseNs) / 1e9;
    std::printf(
        "%s: %lld rows, median suite %.3f s, baseline %.3f s, ratio %.2f; resident %ld kB\n", what,
        static_cast<long long>(rows), s, b, s / b, residentKb("VmRSS:"));
    std::fflush(stdout);
    return s / b;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir tmp;
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : tmp.path();
    QDir().mkpath(dir);
    if (qEnvironmentVariableIsEmpty("VELMORA_CONFIG_DIR"))
        qputenv("VELMORA_CONFIG_DIR",
                QDir(tmp.path()).absoluteFilePath(QStringLiteral("config")).toUtf8());
    if (!QFile::exists(QDir(dir).absoluteFilePath(QStringLiteral("Colonne.db"))))
        build(dir);
    std::printf("table ready, resident %ld kB\n", residentKb("VmRSS:"));

    const std::string cols =
        "rowid, Cassa, NumeroRegistrazione, DataRegistrazione, Colonna, Riga, Polizza, "
        "Quietanza, DescrizioneOperazione, ColonnaEntrata, ColonnaUscita, Spef, CausaleMastrino";
    const int firstDay = (kRows / kRowsPerDay - kWalk / kRowsPerDay) / 2;
    double sum = 0;
    Baseline base(dir);
    const double unranged = compare(
        "unranged walk",
        [&](qint64* rows) {
            return base.run("SELECT " + cols +
                                " FROM Colonne ORDER BY DataRegistrazione, Cassa, rowid LIMIT " +
                                std::to_string(kWalk),
                            {}, rows, &sum);
        },
        [&](qint64* rows) { return suiteWalk(dir, false, rows); });
    const double ranged = compare(
        "ranged walk",
        [&](qint64* rows) {
            return base.run("SELECT " + cols +
                                " FROM Colonne WHERE DataRegistrazione BETWEEN ?1 AND ?2 ORDER BY "
                                "DataRegistrazione, Cassa, rowid",
                            {day(firstDay), day(firstDay + kWalk / kRowsPerDay - 1)}, rows, &sum);
        },
        [&](qint64* rows) {
            const double t = suiteWalk(dir, true, rows);
            if (*rows != kWalk)
                die("ranged walk: " + std::to_string(*rows) + " rows");
            return t;
        });
    const double query = compare(
        "query walk", [&](qint64* rows) { return base.run(kQuery, {}, rows, &sum); },
        [&](qint64* rows) {
            const double t = suiteQuery(dir, rows);
            if (*rows != kRows)
                die("query: " + std::to_string(*rows) + " rows");
            return t;
        });

    store::Connection::closeAll();
    std::printf("peak resident %ld kB\n", residentKb("VmHWM:"));
    std::printf("cursors: unranged ratio %.2f, ranged ratio %.2f, query ratio %.2f\n", unranged,
                ranged, query);
    return 0;
}
