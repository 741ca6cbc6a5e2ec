// bench-merge [N] [ROUNDS]: a secondary desk's export of N registrations (default 100000) with
// their column, drawer and bank, cheque and policy lines, merged into a main desk's archives that
// already hold half as many registrations of their own: by the merge's data module (every row
// checked), and by INSERT ... SELECT over ATTACHed files through the sqlite3 library (nothing
// checked), on two copies of the same archives put back before each round, taking turns for
// ROUNDS rounds (default 3). Last line, the median times and their ratio:
//   merge: suite X s, baseline Y s, ratio R
#include "../Stats.h"
#include "DmFusione.h"

#include "foundation/Installation.h"

#include "store/Connection.h"
#include "store/Schema.h"
#include "store/Table.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <sqlite3.h>
#include <string>

namespace {

// The five archive tables, each kept in its own file named after the table with ".db" added; every
// helper below attaches them under these same names, and the baseline inserts into them in this
// order.
const char* const kTables[] = {"Movimenti", "Colonne", "Finanziario", "Titoli", "Assegni"};

// Prints the failing step with sqlite's last error message, or an empty message when db is null,
// and ends the process with status 1, so any error stops the whole benchmark.
[[noreturn]] void die(sqlite3* db, const std::string& what) {
    std::fprintf(stderr, "bench-merge: %s: %s\n", what.c_str(), db ? sqlite3_errmsg(db) : "");
    std::exit(1);
}

void exec(sqlite3* db, const std::string& sql) {
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
        die(db, sql);
}

sqlite3_stmt* prepare(sqlite3* db, const std::string& sql) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) != SQLITE_OK)
        die(db, sql);
    return s;
}

// Resetting lets the same prepared insert be used for the next row; a reset keeps the old
// bindings, so fill rebinds every parameter on each use.
void done(sqlite3* db, sqlite3_stmt* s) {
    if (sqlite3_step(s) != SQLITE_DONE)
        die(db, "insert");
    sqlite3_reset(s);
}

// For example, directory "/tmp/x" and table "Colonne" give "/tmp/x/Colonne.db".
std::string path(const QString& dir, const char* table) {
    return QDir(dir).absoluteFilePath(QString::fromLatin1(table) + ".db").toStdString();
}

// Fills the archive tables of `dir` with `count` registrations of desk `cassa`.
void fill(const QString& dir, int cassa, int count) {
    // The in-memory main database only hosts the attachments, and every row goes into the attached
    // table files. Those files must already hold tables whose column counts match the VALUES lists
    // below.
    sqlite3* db = nullptr;
    if (sqlite3_open(":memory:", &db) != SQLITE_OK)
        die(db, "open");
    for (const char* t : kTables)
        exec(db, "ATTACH DATABASE '" + path(dir, t) + "' AS " + t);
    // A single transaction covers every insert into every attached file.
    exec(db, "BEGIN");
    sqlite3_stmt* mov = prepare(
        db, "INSERT INTO Movimenti.Movimenti VALUES (?1, ?2, ?3, '0001', 'MI01', 'GIRO', '001', "
            "?4, 0, 0, ?3, '10:30:00', 'GIROCONTO ' || ?2, 0, 0)");
    sqlite3_stmt* col = prepare(
        db, "INSERT INTO Colonne.Colonne VALUES (?1, ?2, ?3, ?4, ?5, '00000000', '0000000000', "
            "'GIROCONTO', ?6, ?7, 'X', 'GIRO')");
    sqlite3_stmt* fin = prepare(
        db, "INSERT INTO Finanziario.Finanziario VALUES (?5, ?1, ?2, ?3, ?4, ?6, 1, ?3, ?3, "
            "'GIRO', 0, ?7, 0, 0)");
    sqlite3_stmt* chq = prepare(
        db, "INSERT INTO Assegni.Assegni VALUES (?1, ?2, ?3, '3069', '01600', 'A' || ?2, '0', "
            "'B', ?3, 'INTESA SANPAOLO', 'MILANO AG. 16', 0, ?4, 1)");
    sqlite3_stmt* tit = prepare(
        db, "INSERT INTO Titoli.Titoli VALUES (?1, ?2, ?3, 1, '12345678', '0000000001', 'RCA', "
            "?3, 0, ?4)");
    const QDate first(2001, 1, 2);
    for (int n = 1; n <= count; ++n) {
        // Dates cycle over 300 days from 2 January 2001, so n = 301 falls on the same day as n =
        // 1. Amounts run from 10 to 1006, and n = 997 gives 10 again.
        const std::string day = first.addDays(n % 300).toString("yyyy-MM-dd").toStdString();
        const double euro = 10.0 + n % 997;
        // Binds the three parameters shared by every statement: the desk, the registration number
        // n and the date. The date is bound as transient because day is rebuilt on each pass.
        auto key = [&](sqlite3_stmt* s) {
            sqlite3_bind_int(s, 1, cassa);
            sqlite3_bind_int(s, 2, n);
            sqlite3_bind_text(s, 3, day.c_str(), -1, SQLITE_TRANSIENT);
        };
        key(mov);
        sqlite3_bind_double(mov, 4, euro);
        done(db, mov);
        // Each registration gets two column rows and two drawer-and-bank rows. Column row 1
        // carries the amount as an entry and row 2 as an exit, and the bank rows carry +euro and
        // -euro, so each pair balances.
        for (int r = 1; r <= 2; ++r) {
            key(col);
            sqlite3_bind_text(col, 4, r == 1 ? "AGEN" : "CASS", -1, SQLITE_STATIC);
            sqlite3_bind_int(col, 5, r);
            sqlite3_bind_double(col, 6, r == 1 ? euro : 0.0);
            sqlite3_bind_double(col, 7, r == 1 ? 0.0 : euro);
            done(db, col);
            key(fin);
            sqlite3_bind_text(fin, 4, r == 1 ? "000000001" : "306901600", -1, SQLITE_STATIC);
            sqlite3_bind_int(fin, 5, r);
            sqlite3_bind_text(fin, 6, r == 1 ? "00000000000000000000" : "000000012345", -1,
                              SQLITE_STATIC);
            sqlite3_bind_double(fin, 7, r == 1 ? euro : -euro);
            done(db, fin);
        }
        // Every fourth registration also gets a cheque and every tenth a policy line, so 100000
        // registrations give 25000 cheques and 10000 policy rows.
        if (n % 4 == 0) {
            key(chq);
            sqlite3_bind_double(chq, 4, euro);
            done(db, chq);
        }
        if (n % 10 == 0) {
            key(tit);
            sqlite3_bind_double(tit, 4, euro);
            done(db, tit);
        }
    }
    for (sqlite3_stmt* s : {mov, col, fin, chq, tit})
        sqlite3_finalize(s);
    exec(db, "COMMIT");
    sqlite3_close(db);
}

// Adds up count(*) over the five tables of dir, which gives the total number of archive rows
// there.
qint64 rows(const QString& dir) {
    sqlite3* db = nullptr;
    sqlite3_open(":memory:", &db);
    qint64 n = 0;
    for (const char* t : kTables) {
        exec(db, "ATTACH DATABASE '" + path(dir, t) + "' AS " + t);
        sqlite3_stmt* s = prepare(db, std::string("SELECT count(*) FROM ") + t + "." + t);
        sqlite3_step(s);
        n += sqlite3_column_int64(s, 0);
        sqlite3_finalize(s);
    }
    sqlite3_close(db);
    return n;
}

// Reads every file of dir through in 1 MiB chunks and discards the data, so the timed merges find
// the files already read once.
void warm(const QString& dir) {
    for (const QString& f : QDir(dir).entryList(QDir::Files)) {
        QFile file(QDir(dir).absoluteFilePath(f));
        if (file.open(QIODevice::ReadOnly))
            while (!file.read(1 << 20).isEmpty()) {
            }
    }
}

// The same merge through the sqlite3 library: one connection whose main database is a file,
// the main tables and the export's tables attached, one INSERT ... SELECT a table, one commit.
double baseline(const QString& mainDir, const QString& exportDir, const QString& scratch) {
    // The timer starts before the open, so opening and attaching count toward the baseline's time.
    QElapsedTimer t;
    t.start();
    sqlite3* db = nullptr;
    if (sqlite3_open(QDir(scratch).absoluteFilePath("baseline.db").toUtf8().constData(), &db) !=
        SQLITE_OK)
        die(db, "open");
    exec(db, "PRAGMA journal_mode=DELETE");
    for (const char* t : kTables) {
        // The prefixes keep the two sides apart, for example mColonne for the main file and
        // eColonne for the export.
        exec(db, "ATTACH DATABASE '" + path(mainDir, t) + "' AS m" + t);
        exec(db, "ATTACH DATABASE '" + path(exportDir, t) + "' AS e" + t);
    }
    exec(db, "BEGIN");
    for (const char* t : kTables)
        exec(db, std::string("INSERT INTO m") + t + "." + t + " SELECT * FROM e" + t + "." + t);
    exec(db, "COMMIT");
    sqlite3_close(db);
    return t.elapsed() / 1000.0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // atoi gives 0 for a non-numeric argument.
    const int count = argc > 1 ? std::atoi(argv[1]) : 100000;
    QTemporaryDir tmp;
    const QString root = tmp.filePath("suite"), exportDir = tmp.filePath("export"),
                  baseDir = tmp.filePath("baseline"), scratch = tmp.filePath("scratch");
    for (const QString& d : {root, exportDir, baseDir, scratch})
        QDir().mkpath(d);
    // Sends the configuration of the installation created below into the temporary directory.
    qputenv("VELMORA_CONFIG_DIR", tmp.filePath("config").toUtf8());

    Installation::Options o;
    o.cassa = 1;
    o.workingDate = QDate(2001, 12, 11);
    Installation::create(root, o);
    const QString ledora = Installation::ledoraDir(root);
    for (const char* t : kTables)
        store::TableFiles::create(exportDir, store::Schema::table(QString::fromLatin1(t)));
    // Releases the store's connections before fill writes the same files through a separate sqlite
    // connection.
    store::Connection::closeAll();
    // Desk 1 holds count/2 registrations and desk 2 holds count, so keys that begin with the desk
    // never collide. With the defaults, that is 50000 plus 100000.
    fill(ledora, 1, count / 2);
    fill(exportDir, 2, count);
    // The baseline merges into its own copy of the filled main archives.
    for (const char* t : kTables)
        QFile::copy(QString::fromStdString(path(ledora, t)),
                    QString::fromStdString(path(baseDir, t)));
    // After every round, both merged copies must reach this sum of the two sides' rows.
    const qint64 expected = rows(ledora) + rows(exportDir);
    // the main archives before any merge, put back before each round
    const QString pristine = tmp.filePath("pristine");
    QDir().mkpath(pristine);
    for (const char* t : kTables)
        QFile::copy(QString::fromStdString(path(ledora, t)),
                    QString::fromStdString(path(pristine, t)));
    // Removes each file before copying, because QFile::copy does not overwrite an existing file.
    const auto putBack = [&](const QString& dir) {
        for (const char* t : kTables) {
            QFile::remove(QString::fromStdString(path(dir, t)));
            QFile::copy(QString::fromStdString(path(pristine, t)),
                        QString::fromStdString(path(dir, t)));
        }
    };

    // The number of rounds is at least 1.
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    QVector<qint64> suiteNs, baseNs;
    double suiteCpu = 0, baseCpu = 0;
    qint64 merged = 0;
    for (int round = 0; round < rounds; ++round) {
        // Closes the store's connections so that none of them holds the files being replaced.
        store::Connection::closeAll();
        putBack(ledora);
        putBack(baseDir);
        warm(exportDir);
        warm(ledora);
        warm(baseDir);

        // std::clock measures processor time, and the totals are divided by rounds when printed.
        std::clock_t cpu = std::clock();
        // In every round the baseline runs first and the suite second.
        baseNs << qint64(baseline(baseDir, exportDir, scratch) * 1e9);
        baseCpu += double(std::clock() - cpu) / CLOCKS_PER_SEC;

        QElapsedTimer t;
        t.start();
        cpu = std::clock();
        {
            // The data module lives in this block so that its destruction is timed along with the
            // merge.
            TDmFusione dm;
            dm.LeggiIntestazione();
            dm.PuntaCartella(exportDir);
            const TDmFusione::Risultato r = dm.Fondi();
            // Any outcome other than Fusa prints the module's reason and ends with status 1.
            if (r.esito != TDmFusione::Esito::Fusa) {
                std::fprintf(stderr, "bench-merge: %s\n", qPrintable(r.motivo));
                return 1;
            }
            // Keeps the row count reported by the last round.
            merged = r.righe;
        }
        suiteNs << t.nsecsElapsed();
        suiteCpu += double(std::clock() - cpu) / CLOCKS_PER_SEC;
        store::Connection::closeAll();

        // Both copies are checked after every round, not just after the last.
        if (rows(ledora) != expected || rows(baseDir) != expected) {
            std::fprintf(stderr, "bench-merge: row counts differ (%lld, %lld, expected %lld)\n",
                         (long long)rows(ledora), (long long)rows(baseDir), (long long)expected);
            return 1;
        }
    }
    // The medians of the nanosecond timings are converted to seconds; a ratio above 1 means the
    // suite took longer than the baseline.
    const double suite = benchstats::median(suiteNs) / 1e9;
    const double base = benchstats::median(baseNs) / 1e9;
    std::printf("%d registrations, %lld rows merged, %d rounds; processor time a round: suite "
                "%.3f s, baseline %.3f s\n",
                count, (long long)merged, rounds, suiteCpu / rounds, baseCpu / rounds);
    std::printf("merge: suite %.3f s, baseline %.3f s, ratio %.2f\n", suite, base, suite / base);
    return 0;
}
