// bench-columns DIR [--pdf FILE]: on the installation bench-gen built in DIR, fills the history
// archives (LedoraStorico) with a year of lines when they hold fewer than 1,000,000, then runs
// the column report's generation in history mode for every column and every ordinary cash desk
// without date limits (the query opened and walked to its end, as "&Genera" does), against the
// same statement through the sqlite3 C library, three times each. Last line:
//   columns: suite X s, baseline Y s, ratio R    (medians of three, elapsed time)
// preceded by the same line for processor time, "columns (cpu): ...".
// With --pdf FILE it lays the same lines out as the column report into FILE instead, and says
// how many lines and pages it wrote and how long it took; --cassa C limits them to one desk
// (to compare the memory of a short and a long report).
#include "DmStampaColonne.h"
#include "QrColonne.h"

#include "foundation/Installation.h"
#include "store/Connection.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <random>
#include <sqlite3.h>
#include <string>
#include <vector>

namespace {

constexpr long kWanted = 1000000;

[[noreturn]] void die(sqlite3* db, const std::string& what) {
    std::fprintf(stderr, "bench-columns: %s: %s\n", what.c_str(), db ? sqlite3_errmsg(db) : "");
    std::exit(1);
}

void exec(sqlite3* db, const std::string& sql) {
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
        die(db, sql);
}

sqlite3* openWith(const QString& dir, const std::vector<const char*>& tables) {
    sqlite3* db = nullptr;
    if (sqlite3_open(":memory:", &db) != SQLITE_OK)
        die(db, "open");
    for (const char* t : tables)
        exec(db, "ATTACH DATABASE '" +
                     QDir(dir).absoluteFilePath(QString::fromLatin1(t) + ".db").toStdString() +
                     "' AS " + t);
    return db;
}

long historyLines(const QString& history) {
    sqlite3* db = openWith(history, {"Colonne"});
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT count(*) FROM Colonne.Colonne", -1, &s, nullptr) !=
        SQLITE_OK)
        die(db, "count");
    sqlite3_step(s);
    const long n = long(sqlite3_column_int64(s, 0));
    sqlite3_finalize(s);
    sqlite3_close(db);
    return n;
}

// A year of history before the current archives: 250 working days of 2000, 2,100
// registrations a day on desks 1, 2 and 3 with two lines each, 100 on desk 4, and the daily
// carry-forward of desk 1 (number 0, one line per column).
void fillHistory(const QString& history) {
    static const char* const kColumns[] = {"AGEN", "CASS", "SOSP", "RCA1", "VITA", "RAMI",
                                           "PROV", "SPES", "ANTI", "VINC", "DEPO", "SINI"};
    sqlite3* db = openWith(history, {"Movimenti", "Colonne"});
    for (const char* s : {"Movimenti", "Colonne"}) {
        exec(db, std::string("PRAGMA ") + s + ".journal_mode=OFF");
        exec(db, std::string("PRAGMA ") + s + ".synchronous=OFF");
    }
    exec(db, "DELETE FROM Movimenti.Movimenti");
    exec(db, "DELETE FROM Colonne.Colonne");
    exec(db, "BEGIN");
    sqlite3_stmt *mov = nullptr, *col = nullptr;
    if (sqlite3_prepare_v2(db,
                           "INSERT INTO Movimenti.Movimenti (Cassa, NumeroRegistrazione, "
                           "DataRegistrazione, Agente, "
                           "Zona, CausaleMastrino, TotaleOperazione, DescrizioneOperazione, "
                           "Storno, Stornato) VALUES "
                           "(?,?,?,?,?,?,?,?,0,0)",
                           -1, &mov, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(
            db,
            "INSERT INTO Colonne.Colonne (Cassa, NumeroRegistrazione, DataRegistrazione, Colonna, "
            "Riga, Polizza, Quietanza, DescrizioneOperazione, ColonnaEntrata, ColonnaUscita, Spef, "
            "CausaleMastrino) VALUES (?,?,?,?,?,?,?,?,?,?,NULL,?)",
            -1, &col, nullptr) != SQLITE_OK)
        die(db, "prepare");
    std::mt19937 rng(20001211);
    std::uniform_real_distribution<double> amount(5.0, 2500.0);
    std::uniform_int_distribution<int> pick(0, 99);
    auto text = [](sqlite3_stmt* s, int i, const std::string& t) {
        sqlite3_bind_text(s, i, t.c_str(), int(t.size()), SQLITE_TRANSIENT);
    };
    auto step = [db](sqlite3_stmt* s) {
        if (sqlite3_step(s) != SQLITE_DONE)
            die(db, "insert");
        sqlite3_reset(s);
    };
    int counter[10] = {};
    QDate d(2000, 1, 2);
    for (int day = 0; day < 250; ++day) {
        do
            d = d.addDays(1);
        while (d.dayOfWeek() > 5);
        const std::string data = d.toString(QStringLiteral("yyyy-MM-dd")).toStdString();
        auto registration = [&](int cassa, int num, const char* causale, int lines, bool carry) {
            sqlite3_bind_int(mov, 1, cassa);
            sqlite3_bind_int(mov, 2, num);
            text(mov, 3, data);
            text(mov, 4, carry ? "" : "0001");
            text(mov, 5, carry ? "" : "MI01");
            text(mov, 6, causale);
            sqlite3_bind_double(mov, 7, 0);
            text(mov, 8, carry ? "Riporto Saldi" : "INCASSO PREMIO");
            step(mov);
            for (int l = 0; l < lines; ++l) {
                const bool in = pick(rng) < 55;
                const double v = std::round(amount(rng) * 100) / 100;
                sqlite3_bind_int(col, 1, cassa);
                sqlite3_bind_int(col, 2, num);
                text(col, 3, data);
                text(col, 4, carry ? kColumns[l] : kColumns[pick(rng) % 12]);
                sqlite3_bind_int(col, 5, l + 1);
                text(col, 6, carry || pick(rng) < 30 ? "00000000" : "00012345");
                text(col, 7, carry ? "0000000000" : "0000067890");
                text(col, 8, carry ? "Riporto Saldi" : "INCASSO PREMIO");
                sqlite3_bind_double(col, 9, in || carry ? v : 0);
                if (carry)
                    sqlite3_bind_null(col, 10);
                else
                    sqlite3_bind_double(col, 10, in ? 0 : v);
                text(col, 11, causale);
                step(col);
            }
        };
        registration(1, 0, "MO01", 12, true);
        for (int r = 0; r < 2100; ++r) {
            const int cassa = r % 7 < 4 ? 1 : (r % 7 < 6 ? 2 : 3);
            registration(cassa, ++counter[cassa], pick(rng) < 30 ? "VERS" : "GIRO", 2, false);
        }
        for (int r = 0; r < 100; ++r)
            registration(4, ++counter[4], "GIRO", 2, false);
    }
    exec(db, "COMMIT");
    sqlite3_finalize(mov);
    sqlite3_finalize(col);
    sqlite3_close(db);
}

ColonneSelection everything(const QString& cassa = QStringLiteral("*")) {
    ColonneSelection s;
    s.cassa = cassa;
    s.colonna = QString::fromLatin1(TDmStampaColonne::kAll);
    return s;
}

// Processor time of the whole process (the runs are one after the other, so it is theirs).
double cpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

struct Result {
    double seconds = 0;
    double cpu = 0;
    long rows = 0;
    double saldo = 0;
};

// The suite: the data module of the program, in history mode.
Result suite() {
    QElapsedTimer t;
    t.start();
    const double cpu = cpuSeconds();
    TDmStampaColonne dm(true);
    dm.OpenTables();
    Result r;
    if (dm.Generate(everything())) {
        const ColonneTotals totals = dm.ComputeTotals();
        r.rows = totals.righe;
        r.saldo = totals.saldo;
    }
    dm.CloseTables();
    r.seconds = double(t.nsecsElapsed()) / 1e9;
    r.cpu = cpuSeconds() - cpu;
    return r;
}

// The same statement, parameters and walk through the sqlite3 library: every column of every
// row read, the amounts summed.
Result baseline(const QString& history) {
    QElapsedTimer t;
    t.start();
    const double cpu = cpuSeconds();
    sqlite3* db = openWith(history, {"Colonne", "Movimenti"});
    const QByteArray sql = TDmStampaColonne::StatementText(everything()).toUtf8();
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, sql.constData(), -1, &s, nullptr) != SQLITE_OK)
        die(db, "prepare");
    sqlite3_bind_text(s, sqlite3_bind_parameter_index(s, ":Dal"), "1899-12-30", -1, SQLITE_STATIC);
    const std::string today =
        QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")).toStdString();
    sqlite3_bind_text(s, sqlite3_bind_parameter_index(s, ":Al"), today.c_str(), -1,
                      SQLITE_TRANSIENT);
    Result r;
    const int n = sqlite3_column_count(s);
    double entrate = 0, uscite = 0;
    size_t bytes = 0;
    while (sqlite3_step(s) == SQLITE_ROW) {
        for (int i = 0; i < n; ++i) {
            switch (sqlite3_column_type(s, i)) {
            case SQLITE_INTEGER:
                bytes += size_t(sqlite3_column_int64(s, i) & 1);
                break;
            case SQLITE_FLOAT:
                bytes += size_t(sqlite3_column_double(s, i) > 0);
                break;
            case SQLITE_TEXT:
                bytes += size_t(sqlite3_column_bytes(s, i));
                break;
            default:
                break;
            }
        }
        entrate += sqlite3_column_double(s, 8);
        uscite += sqlite3_column_double(s, 9);
        ++r.rows;
    }
    sqlite3_finalize(s);
    sqlite3_close(db);
    r.saldo = entrate - uscite + double(bytes) * 0; // every value was read
    r.seconds = double(t.nsecsElapsed()) / 1e9;
    r.cpu = cpuSeconds() - cpu;
    return r;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const bool pdfMode = (argc == 4 || (argc == 6 && qstrcmp(argv[4], "--cassa") == 0)) &&
                         qstrcmp(argv[2], "--pdf") == 0;
    if (argc != 2 && !pdfMode) {
        std::fprintf(stderr, "uso: bench-columns DIR [--pdf FILE [--cassa C]]\n");
        return 2;
    }
    const QString root = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    qputenv("VELMORA_CONFIG_DIR",
            QDir(root).absoluteFilePath(QStringLiteral("config")).toLocal8Bit());
    const QString history = Installation::historyDir(root);
    if (!QDir(Installation::ledoraDir(root)).exists()) {
        std::fprintf(stderr, "bench-columns: %s non contiene un'installazione (bench-gen DIR)\n",
                     argv[1]);
        return 1;
    }
    long lines = historyLines(history);
    if (lines < kWanted) {
        QElapsedTimer t;
        t.start();
        store::Connection::closeAll();
        fillHistory(history);
        lines = historyLines(history);
        std::printf("columns: %ld history lines written in %.1f s\n", lines,
                    double(t.elapsed()) / 1000.0);
    }
    std::printf("columns: history archive of %ld lines\n", lines);

    if (pdfMode) {
        QElapsedTimer t;
        t.start();
        TDmStampaColonne dm(true);
        dm.OpenTables();
        if (!dm.Generate(
                everything(argc == 6 ? QString::fromLocal8Bit(argv[5]) : QStringLiteral("*"))))
            return 1;
        TQrColonne qr(&dm, {QStringLiteral("MILANO"), false, {}, {}});
        int pages = 0;
        QString error;
        if (!qr.WritePdf(QString::fromLocal8Bit(argv[3]), &pages, &error)) {
            std::fprintf(stderr, "bench-columns: %s\n", error.toUtf8().constData());
            return 1;
        }
        std::printf("columns pdf: %d pages in %.1f s\n", pages, double(t.elapsed()) / 1000.0);
        dm.CloseTables();
        return 0;
    }

    baseline(history); // the files into the page cache
    std::vector<double> s, b, sc, bc;
    for (int i = 0; i < 3; ++i) {
        const Result rb = baseline(history);
        const Result rs = suite();
        if (rs.rows != rb.rows ||
            std::fabs(rs.saldo - rb.saldo) > 1.0 + 1e-9 * std::fabs(rb.saldo)) {
            std::fprintf(
                stderr,
                "bench-columns: the suite read %ld lines (saldo %.2f), the baseline %ld (%.2f)\n",
                rs.rows, rs.saldo, rb.rows, rb.saldo);
            return 1;
        }
        std::printf("columns: run %d: %ld lines, suite %.3f s (cpu %.3f s), baseline %.3f s (cpu "
                    "%.3f s)\n",
                    i + 1, rs.rows, rs.seconds, rs.cpu, rb.seconds, rb.cpu);
        std::fflush(stdout);
        s.push_back(rs.seconds);
        b.push_back(rb.seconds);
        sc.push_back(rs.cpu);
        bc.push_back(rb.cpu);
    }
    // processor time first (steadier on a busy machine), then the elapsed time
    std::printf("columns (cpu): suite %.3f s, baseline %.3f s, ratio %.2f\n", median(sc),
                median(bc), median(sc) / median(bc));
    const double ms = median(s), mb = median(b);
    std::printf("columns: suite %.3f s, baseline %.3f s, ratio %.2f\n", ms, mb, ms / mb);
    return 0;
}
