// bench-gen DIR: builds in DIR an installation (alias registry DIR/config) holding a year of
// activity: 250 working days on cash desks 1, 2, 3, 4 and 9, 400 registrations a day in all,
// with their column, drawer, bank and cheque lines and the daily carry-forwards. The last
// day is left open: it is the cash date of the header, ready to be closed.
#include "foundation/Installation.h"
#include "foundation/SampleData.h"

#include "store/Aliases.h"
#include "store/Connection.h"
#include "store/Query.h"
#include "store/Table.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QTextStream>

#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <sqlite3.h>
#include <string>
#include <vector>

namespace {

constexpr int kDays = 250;
constexpr int kRegsPerDay = 400;
// Each desk pairs with the entry of kShare at the same index.
const std::array<int, 5> kDesks{1, 2, 3, 4, 9};
// These sum to 200 + 70 + 60 + 40 + 30 = 400, which is kRegsPerDay; kRegsPerDay itself is only
// printed, so changing a share changes the real daily count without updating it.
const std::array<int, 5> kShare{200, 70, 60, 40, 30}; // registrations a day per desk
// The test is (day + 1) % 25 == 0 and the last day breaks out before it, so with 250 days desk 9
// is carried onto desk 1 after days 25, 50, … 225, nine times in all.
constexpr int kSuppletivoEvery = 25; // desk 9 is carried onto desk 1 every this many days

// group is written as the Flag of DsColonne and commitment as its Impegno when referenceData adds
// a column.
struct Column {
    const char* code;
    const char* name;
    int group;
    int commitment;
};
// A column's index plus one is its Riga in a carry-forward, and colPick draws indexes into this
// list.
const std::vector<Column> kColumns{
    {"AGEN", "AGENZIA GENERALE", 1, 0},     {"CASS", "CASSA CONTANTI", 1, 0},
    {"SOSP", "SOSPESI DA INCASSARE", 2, 1}, {"RCA1", "PREMI RC AUTO", 1, 0},
    {"VITA", "PREMI RAMO VITA", 1, 0},      {"RAMI", "PREMI RAMI ELEMENTARI", 1, 0},
    {"PROV", "PROVVIGIONI", 2, 1},          {"SPES", "SPESE DI AGENZIA", 2, 0},
    {"ANTI", "ANTICIPI AGENTI", 2, 1},      {"VINC", "SOMME VINCOLATE", 3, 1},
    {"DEPO", "DEPOSITI CAUZIONALI", 3, 0},  {"SINI", "SINISTRI DA LIQUIDARE", 4, 1}};

// rag becomes the Ragioneria of the reference row and of the account's line in a carry-forward.
struct Account {
    const char* abi;
    const char* cab;
    const char* numero;
    const char* name;
    int rag;
};
// listed in the order of their descriptions, as the closing's bank table reads them
const std::vector<Account> kAccounts{
    {"5034", "11700", "000000067890", "BANCO BPM C/C PREMI", 2},
    {"5034", "11701", "000000067891", "BANCO BPM C/C SINISTRI", 2},
    {"3069", "01600", "000000012345", "INTESA SANPAOLO C/C ORDINARIO", 1},
    {"3069", "01601", "000000012346", "INTESA SANPAOLO C/C VITA", 1},
    {"1030", "02800", "000000099999", "MPS CONTO VINCOLATO", 3},
    {"2008", "01234", "000000055555", "UNICREDIT C/C AGENZIA", 1},
    {"2008", "01235", "000000055556", "UNICREDIT C/C DEPOSITI", 3},
    {"6230", "04500", "000000044444", "CREDIT AGRICOLE C/C", 4}};

// The drawer's line is written with this ABICAB and NumeroCC, with Riga 1 in a carry-forward and
// Ragioneria 1.
const char* const kDrawerAbi = "000000001";
const char* const kDrawerCC = "00000000000000000000";

// Running balances of what one closing sums: columns, drawer, bank accounts.
struct Balances {
    // Indexed like kColumns: the net amount, entries minus exits.
    std::vector<double> col = std::vector<double>(kColumns.size(), 0.0);
    // In the order finanziario binds them: ContanteLire, ContanteEuro, AssegnoLire, AssegnoEuro.
    double cl = 0, ce = 0, al = 0, ae = 0;
    // Indexed like kAccounts; only the euro cash amount of a bank line is summed here.
    std::vector<double> bank = std::vector<double>(kAccounts.size(), 0.0);
    // Adds element by element; both sides are sized from kColumns and kAccounts by their
    // initialisers, so the loops never run past either vector.
    void add(const Balances& o) {
        for (size_t i = 0; i < col.size(); ++i)
            col[i] += o.col[i];
        for (size_t i = 0; i < bank.size(); ++i)
            bank[i] += o.bank[i];
        cl += o.cl, ce += o.ce, al += o.al, ae += o.ae;
    }
};

// OK, DONE and ROW all count as success, so the same check serves open, exec, prepare and step;
// std::exit does not run the destructors of local objects, so ~Writer's COMMIT is skipped on a
// failure.
void check(sqlite3* db, int rc, const char* what) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "bench-gen: %s: %s\n", what, sqlite3_errmsg(db));
        std::exit(1);
    }
}

// Raw writer over the four archive files: one connection, three attached databases, four prepared
// inserts reused for every row, and a single transaction opened in the constructor and committed
// in the destructor.
class Writer {
public:
    explicit Writer(const QString& ledora) {
        const QDir d(ledora);
        check(db_, sqlite3_open(d.absoluteFilePath("Movimenti.db").toUtf8().constData(), &db_),
              "open");
        // Each file is attached under its table's name, which is why the statements qualify the
        // tables as Colonne.Colonne and so on.
        for (const char* t : {"Colonne", "Finanziario", "Assegni"}) {
            const std::string sql = "ATTACH DATABASE '" +
                                    d.absoluteFilePath(QString(t) + ".db").toStdString() + "' AS " +
                                    t;
            exec(sql.c_str());
        }
        for (const char* s : {"main", "Colonne", "Finanziario", "Assegni"}) {
            exec((std::string("PRAGMA ") + s + ".journal_mode=OFF").c_str());
            exec((std::string("PRAGMA ") + s + ".synchronous=OFF").c_str());
        }
        // A negative cache_size is in KiB, about 200 MB here.
        exec("PRAGMA cache_size=-200000");
        // Agente and Zona are fixed to empty strings, CausaleC, ImpR and AliR to NULL, and Storno
        // and Stornato to 0; placeholders 3 and 6 both take the registration date.
        mov_ = prepare("INSERT INTO main.Movimenti (Cassa, NumeroRegistrazione, DataRegistrazione, "
                       "Agente, Zona, "
                       "CausaleMastrino, CausaleC, TotaleOperazione, ImpR, AliR, DataOperazione, "
                       "OraOperazione, "
                       "DescrizioneOperazione, Storno, Stornato) VALUES "
                       "(?,?,?,'','',?,NULL,?,NULL,NULL,?,?,?,0,0)");
        // Spef is always NULL; the other ten columns and CausaleMastrino are bound.
        col_ = prepare(
            "INSERT INTO Colonne.Colonne (Cassa, NumeroRegistrazione, DataRegistrazione, Colonna, "
            "Riga, "
            "Polizza, Quietanza, DescrizioneOperazione, ColonnaEntrata, ColonnaUscita, Spef, "
            "CausaleMastrino) VALUES (?,?,?,?,?,?,?,?,?,?,NULL,?)");
        fin_ = prepare("INSERT INTO Finanziario.Finanziario (Riga, Cassa, NumeroRegistrazione, "
                       "DataRegistrazione, ABICAB, "
                       "NumeroCC, Ragioneria, DataValuta, DataEC, CausaleMastrino, ContanteLire, "
                       "ContanteEuro, "
                       "AssegnoLire, AssegnoEuro) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
        // FlagDistinta '0' and TipoPagamento 'B' are literals for every cheque.
        ass_ = prepare(
            "INSERT INTO Assegni.Assegni (Cassa, NumeroRegistrazione, DataRegistrazione, ABI, CAB, "
            "NumeroAssegno, FlagDistinta, TipoPagamento, DataAssegno, Banca, Filiale, ImportoLire, "
            "ImportoEuro, Riga) VALUES (?,?,?,?,?,?,'0','B',?,?,?,?,?,?)");
        // All rows go into this one transaction, which is what makes the bulk inserts fast.
        exec("BEGIN");
    }
    // The destructor commits before finalizing, so the rows survive only if the Writer goes out of
    // scope normally.
    ~Writer() {
        exec("COMMIT");
        for (sqlite3_stmt* s : {mov_, col_, fin_, ass_})
            sqlite3_finalize(s);
        sqlite3_close(db_);
    }

    void movimento(int cassa, int num, const std::string& data, const char* causale, double totale,
                   const std::string& descr) {
        // Every placeholder is rebound on each call, so nothing is left over from the previous
        // row.
        bindText(mov_, 3, data);
        sqlite3_bind_int(mov_, 1, cassa);
        sqlite3_bind_int(mov_, 2, num);
        bindText(mov_, 4, causale);
        sqlite3_bind_double(mov_, 5, totale);
        bindText(mov_, 6, data);
        // The time is the same for every registration.
        bindText(mov_, 7, "17:45:00");
        bindText(mov_, 8, descr);
        run(mov_);
        ++rows;
    }
    // With nullExit, ColonnaUscita is NULL instead of out; only the carry-forwards use it.
    void colonna(int cassa, int num, const std::string& data, int riga, const char* colonna,
                 const char* polizza, const char* quietanza, const std::string& descr, double in,
                 double out, const char* causale, bool nullExit = false) {
        sqlite3_bind_int(col_, 1, cassa);
        sqlite3_bind_int(col_, 2, num);
        bindText(col_, 3, data);
        bindText(col_, 4, colonna);
        sqlite3_bind_int(col_, 5, riga);
        bindText(col_, 6, polizza);
        bindText(col_, 7, quietanza);
        bindText(col_, 8, descr);
        sqlite3_bind_double(col_, 9, in);
        if (nullExit)
            sqlite3_bind_null(col_, 10);
        else
            sqlite3_bind_double(col_, 10, out);
        bindText(col_, 11, causale);
        run(col_);
        ++rows;
    }
    // The date fills DataRegistrazione, DataValuta and DataEC alike.
    void finanziario(int riga, int cassa, int num, const std::string& data, const char* abicab,
                     const char* cc, int rag, const char* causale, double cl, double ce, double al,
                     double ae) {
        sqlite3_bind_int(fin_, 1, riga);
        sqlite3_bind_int(fin_, 2, cassa);
        sqlite3_bind_int(fin_, 3, num);
        bindText(fin_, 4, data);
        bindText(fin_, 5, abicab);
        bindText(fin_, 6, cc);
        sqlite3_bind_int(fin_, 7, rag);
        bindText(fin_, 8, data);
        bindText(fin_, 9, data);
        bindText(fin_, 10, causale);
        sqlite3_bind_double(fin_, 11, cl);
        sqlite3_bind_double(fin_, 12, ce);
        sqlite3_bind_double(fin_, 13, al);
        sqlite3_bind_double(fin_, 14, ae);
        run(fin_);
        ++rows;
    }
    // The bank name goes into Banca and "SEDE" into Filiale; lire and euro are stored as given,
    // unsigned.
    void assegno(int cassa, int num, const std::string& data, int riga, const Account& a,
                 const std::string& numero, double lire, double euro) {
        sqlite3_bind_int(ass_, 1, cassa);
        sqlite3_bind_int(ass_, 2, num);
        bindText(ass_, 3, data);
        bindText(ass_, 4, a.abi);
        bindText(ass_, 5, a.cab);
        bindText(ass_, 6, numero);
        bindText(ass_, 7, data);
        bindText(ass_, 8, a.name);
        bindText(ass_, 9, "SEDE");
        sqlite3_bind_double(ass_, 10, lire);
        sqlite3_bind_double(ass_, 11, euro);
        sqlite3_bind_int(ass_, 12, riga);
        run(ass_);
        ++rows;
    }
    // Counts rows inserted across all four tables, for the closing message.
    long rows = 0;

private:
    void exec(const char* sql) {
        check(db_, sqlite3_exec(db_, sql, nullptr, nullptr, nullptr), sql);
    }
    sqlite3_stmt* prepare(const char* sql) {
        sqlite3_stmt* s = nullptr;
        check(db_, sqlite3_prepare_v2(db_, sql, -1, &s, nullptr), sql);
        return s;
    }
    // SQLITE_TRANSIENT makes SQLite copy the text, which matters because callers pass const char*
    // that becomes a temporary std::string destroyed right after the bind.
    static void bindText(sqlite3_stmt* s, int i, const std::string& t) {
        sqlite3_bind_text(s, i, t.c_str(), int(t.size()), SQLITE_TRANSIENT);
    }
    // The reset after each step lets the prepared statement run again for the next row.
    void run(sqlite3_stmt* s) {
        check(db_, sqlite3_step(s), "insert");
        sqlite3_reset(s);
    }
    sqlite3* db_ = nullptr;
    sqlite3_stmt *mov_ = nullptr, *col_ = nullptr, *fin_ = nullptr, *ass_ = nullptr;
};

std::string iso(const QDate& d) {
    return d.toString(QStringLiteral("yyyy-MM-dd")).toStdString();
}

// Always moves at least one day and skips Saturday and Sunday (dayOfWeek 6 and 7), so Friday leads
// to Monday; holidays are not considered.
QDate nextWorkingDay(QDate d) {
    do
        d = d.addDays(1);
    while (d.dayOfWeek() > 5);
    return d;
}

// Rounds to two decimals, e.g. 1234.5678 → 123456.78 → 123457 → 1234.57.
double cents(double v) {
    return std::round(v * 100.0) / 100.0;
}

// The carry-forward registration of `b` onto `cassa`, dated `data`.
void riporto(Writer& w, int cassa, int num, const std::string& data, const Balances& b,
             const std::string& descr) {
    // The movement's total is the sum of the column balances only; drawer and bank amounts are not
    // part of it.
    double totale = 0;
    for (double v : b.col)
        totale += v;
    w.movimento(cassa, num, data, "MO01", totale, descr);
    // All columns get a line, zero balances included, numbered 1 to 12.
    for (size_t i = 0; i < kColumns.size(); ++i)
        w.colonna(cassa, num, data, int(i) + 1, kColumns[i].code, "00000000", "0000000000", descr,
                  b.col[i], 0, "MO01", true);
    w.finanziario(1, cassa, num, data, kDrawerAbi, kDrawerCC, 1, "MO01", b.cl, b.ce, b.al, b.ae);
    // The bank lines follow the drawer as Riga 2 to 9, each carrying its balance as euro cash with
    // the account's own Ragioneria.
    for (size_t i = 0; i < kAccounts.size(); ++i) {
        // ABI and CAB are concatenated, e.g. "5034" + "11700" = "503411700".
        const std::string abicab = std::string(kAccounts[i].abi) + kAccounts[i].cab;
        w.finanziario(int(i) + 2, cassa, num, data, abicab.c_str(), kAccounts[i].numero,
                      kAccounts[i].rag, "MO01", 0, b.bank[i], 0, 0);
    }
}

// The sample agency's reference data, and the columns, group and accounts of this archive
// that it does not hold.
void referenceData(const QString& ledora) {
    const SampleData::Rows sample = SampleData::reference();
    // Linear scan: true if any sample row of `table` has `field` equal to `value`.
    auto has = [&](const char* table, const char* field, const char* value) {
        for (const SampleData::Row& r : sample)
            if (r.table == QLatin1String(table) &&
                r.values.value(QLatin1String(field)).toString() == QLatin1String(value))
                return true;
        return false;
    };
    // The group row is always appended, without checking the sample for it.
    SampleData::Rows more{{"Gruppi", {{"Flag", 4}, {"Descrizione", "SINISTRI"}}}};
    int vis = 0;
    for (const Column& c : kColumns) {
        // vis counts every column, added or not, so an added column keeps its position in
        // kColumns; SINI, the twelfth, gets 12.
        ++vis; // the sample's columns come first, in this order
        if (!has("DsColonne", "Colonna", c.code))
            more.append({"DsColonne",
                         {{"Colonna", c.code},
                          {"Descrizione", c.name},
                          {"Visualizzazione", vis},
                          {"Flag", c.group},
                          {"Impegno", c.commitment}}});
    }
    for (const Account& a : kAccounts)
        if (!has("ContiCorrentiBancari", "NumeroCC", a.numero))
            more.append({"ContiCorrentiBancari",
                         {{"NumeroCC", a.numero},
                          {"ABI", a.abi},
                          {"CAB", a.cab},
                          {"Descrizione", a.name},
                          {"Ragioneria", a.rag}}});
    // The sample's rows and the additions are written together.
    SampleData::write(ledora, sample + more);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "uso: bench-gen DIR\n");
        return 2;
    }
    // Made absolute so the derived paths don't depend on the working directory.
    const QString root = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    QDir().mkpath(root);
    // Set before Installation::create so the alias registry is made in DIR/config.
    qputenv("VELMORA_CONFIG_DIR",
            QDir(root).absoluteFilePath(QStringLiteral("config")).toLocal8Bit());
    QElapsedTimer timer;
    timer.start();

    std::vector<QDate> days;
    // nextWorkingDay advances before the push, so the start date itself is never one of the days.
    for (QDate d(2001, 1, 1); int(days.size()) < kDays;) {
        d = nextWorkingDay(d);
        days.push_back(d);
    }
    Installation::Options o;
    o.cassa = 1;
    // The header's cash date is the last generated day, the one left open.
    o.workingDate = days.back();
    Installation::create(root, o);
    referenceData(Installation::ledoraDir(root));
    // Closing every store connection leaves the files to the raw writer alone.
    store::Connection::closeAll(); // the raw writer below takes the files

    // A fixed seed makes reruns generate the same archive with the same standard library, whose
    // distributions may differ between implementations.
    std::mt19937 rng(20011211);
    std::uniform_real_distribution<double> amount(5.0, 2500.0);
    // Draws 0 to 99, used as a percentage: pick(rng) < 30 holds about 30% of the time.
    std::uniform_int_distribution<int> pick(0, 99);
    std::uniform_int_distribution<int> colPick(0, int(kColumns.size()) - 1);
    std::uniform_int_distribution<int> accPick(0, int(kAccounts.size()) - 1);

    // A desk missing from the map starts at 0, so its first registration is number 1;
    // carry-forwards use number 0 and do not advance it.
    std::map<int, int> counter; // last number per desk
    // Running totals since the first day: desks 1 to 3 share mainDesk, desk 4 has its own, and
    // desk 9 is not accumulated daily.
    Balances mainDesk, desk4;
    long cheques = 0;
    {
        // The scope ends before the header update, so the Writer's COMMIT and close happen first.
        Writer w(Installation::ledoraDir(root));
        for (size_t day = 0; day < days.size(); ++day) {
            const std::string data = iso(days[day]);
            Balances today[3]; // the day's movements: desks 1-3, desk 4, desk 9
            for (size_t k = 0; k < kDesks.size(); ++k) {
                const int cassa = kDesks[k];
                Balances& b = today[cassa == 4 ? 1 : cassa == 9 ? 2 : 0];
                for (int r = 0; r < kShare[k]; ++r) {
                    const int num = ++counter[cassa];
                    const bool vers = pick(rng) < 30; // a deposit into a bank account
                    const std::string descr = vers ? "VERSAMENTO IN BANCA" : "INCASSO PREMIO";
                    double total = 0;
                    // One to three column lines per registration.
                    const int lines = 1 + pick(rng) % 3;
                    for (int l = 0; l < lines; ++l) {
                        const int c = colPick(rng);
                        const bool in = pick(rng) < 50;
                        const double v = cents(amount(rng));
                        w.colonna(cassa, num, data, l + 1, kColumns[size_t(c)].code, "00012345",
                                  "0000067890", descr, in ? v : 0, in ? 0 : v,
                                  vers ? "VERS" : "GIRO");
                        b.col[size_t(c)] += in ? v : -v;
                        total += in ? v : -v;
                    }
                    // The movement follows its column lines with the net total, e.g. 100 in and 40
                    // out give 60.
                    w.movimento(cassa, num, data, vers ? "VERS" : "GIRO", total, descr);
                    int riga = 0;
                    // About 80% of registrations get a drawer line.
                    if (pick(rng) < 80) {
                        const double ce = cents(amount(rng));
                        const bool cheque = pick(rng) < 35;
                        const double ae = cheque ? cents(amount(rng)) : 0;
                        // Lire cash appears on about 20% of them, as whole lire, e.g. 12.3456 ×
                        // 1000 → 12346.
                        const double cl = pick(rng) < 20 ? std::round(amount(rng) * 1000) : 0;
                        const double al = 0;
                        // deposits take money out of the drawer, and about as much comes in
                        const double sign = vers || pick(rng) < 25 ? -1 : 1;
                        w.finanziario(++riga, cassa, num, data, kDrawerAbi, kDrawerCC, 1,
                                      vers ? "VERS" : "GIRO", sign * cl, sign * ce, sign * al,
                                      sign * ae);
                        b.cl += sign * cl, b.ce += sign * ce, b.al += sign * al, b.ae += sign * ae;
                        // The cheque carries the unsigned euro amount of the drawer line; numbers
                        // start at 100001 and run across all desks.
                        if (cheque) {
                            const Account& a = kAccounts[size_t(accPick(rng))];
                            w.assegno(cassa, num, data, 1, a, std::to_string(100000 + ++cheques), 0,
                                      ae);
                        }
                    }
                    // Every deposit and about 10% of the others get a bank line, numbered after
                    // the drawer line if there is one, so Riga is 1 or 2.
                    if (vers || pick(rng) < 10) {
                        const size_t a = size_t(accPick(rng));
                        const double v = cents(amount(rng));
                        const std::string abicab = std::string(kAccounts[a].abi) + kAccounts[a].cab;
                        // A deposit always adds to the account; other bank lines add or subtract
                        // with even chance.
                        const double moved = vers || pick(rng) < 50 ? v : -v;
                        w.finanziario(++riga, cassa, num, data, abicab.c_str(), kAccounts[a].numero,
                                      1, vers ? "VERS" : "GIRO", 0, moved, 0, 0);
                        b.bank[a] += moved;
                    }
                }
            }
            // Added after the whole day, so the carry-forward below holds everything up to and
            // including this day.
            mainDesk.add(today[0]);
            desk4.add(today[1]);
            // No carry-forward follows the last day, and that day's desk 9 sums are not carried.
            if (day + 1 == days.size())
                break; // the last day stays open: it is the one to close
            // Carry-forwards are dated on the next working day, the day they open.
            const std::string next = iso(days[day + 1]);
            riporto(w, 1, 0, next, mainDesk, "Riporto Saldi");
            riporto(w, 4, 0, next, desk4, "Riporto Saldi");
            if ((day + 1) % kSuppletivoEvery == 0) {
                // desk 9 closed onto desk 1 with desk 1's next number: its day's sums
                riporto(w, 1, ++counter[1], next, today[2], "Riporto Saldi da Suppletivo");
                // Added after the riporto, so from the next day desk 1's carry-forward includes
                // desk 9's sums.
                mainDesk.add(today[2]);
            }
        }
        std::printf("bench-gen: %ld archive rows written\n", w.rows);
    }

    // The header is updated through the store layer, which reopens the files the Writer has
    // committed and closed.
    store::Transaction tx(store::kLedora, {QStringLiteral("IntestazioneAgenzia")});
    store::Table h(store::kLedora, QStringLiteral("IntestazioneAgenzia"));
    h.open();
    h.edit();
    // Each NumRegCassaN field gets the desk's last number, so the next registration on that desk
    // continues from it.
    for (int cassa : kDesks)
        h.fieldByName(QStringLiteral("NumRegCassa%1").arg(cassa)).setAsInteger(counter[cassa]);
    h.post();
    h.close();
    tx.commit();
    store::Connection::closeAll();
    std::printf(
        "bench-gen: %d working days, %d registrations a day, cash date %s, in %s (%.1f s)\n", kDays,
        kRegsPerDay, days.back().toString(QStringLiteral("dd/MM/yyyy")).toUtf8().constData(),
        root.toUtf8().constData(), double(timer.elapsed()) / 1000.0);
    return 0;
}
