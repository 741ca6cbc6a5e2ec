/*
 * Fills a freshly installed agency's archives with demonstration data for one cash desk. load
 * first checks, on a local installation, that the store::kLedora alias points at the
 * installation's folder. It then writes the reference tables and edits the agency header. For a
 * desk that carries its balances forward, it writes a registration 0 that opens the working day.
 * Any desk but the main one then gets five giros numbered through the header's registration
 * counter. Every desk gets five weekdays of seeded random history in the store::kLedoraStorico
 * alias, each step writing in a transaction of its own.
 */
#include "DemoData.h"

#include "CashDesk.h"
#include "Clock.h"
#include "Installation.h"
#include "NemboLib.h"
#include "SampleData.h"

#include "store/AliasOps.h"
#include "store/Aliases.h"
#include "store/Query.h"
#include "store/StoreError.h"
#include "store/Table.h"
#include "store/TableFolder.h"

#include <QMap>
#include <QRandomGenerator>
#include <QTime>
#include <utility>
#include <vector>

namespace DemoData {

namespace {

using Values = std::vector<std::pair<const char*, QVariant>>;

// The sample agency's reference data and what a demonstration adds to it: more columns,
// reasons, bank accounts and branches, accounts, zones and agents.
SampleData::Rows referenceTables() {
    SampleData::Rows rows = SampleData::reference();
    // Group 4 is the group that the SUB1 and SUB2 columns below name in their Flag.
    rows.append({"Gruppi", {{"Flag", 4}, {"Descrizione", "SUBAGENZIE"}}});
    struct Col {
        const char *code, *name;
        int group, commitment;
    };
    const Col cols[] = {
        {"DIRE", "DIREZIONE C/PREMI", 2, 1},        {"SINI", "SINISTRI DA LIQUIDARE", 2, 1},
        {"PROV", "PROVVIGIONI DA LIQUIDARE", 2, 1}, {"SPES", "SPESE GENERALI DI AGENZIA", 1, 0},
        {"ANTI", "ANTICIPI AD AGENTI", 1, 0},       {"SUB1", "SUBAGENZIA DI MONZA", 4, 0},
        {"SUB2", "SUBAGENZIA DI LODI", 4, 0}};
    // Pre-incremented in the loop, so the seven columns take display positions 4 to 10 in list
    // order: DIRE is 4, SUB2 is 10.
    int pos = 3; // after the sample's three
    for (const Col& col : cols)
        rows.append({"DsColonne",
                     {{"Colonna", col.code},
                      {"Descrizione", col.name},
                      {"Visualizzazione", ++pos},
                      {"Flag", col.group},
                      {"Impegno", col.commitment}}});
    const char* const reasons[][2] = {
        {"PREL", "PRELEVAMENTO DA BANCA"},  {"INCP", "INCASSO PREMI"},
        {"RIMD", "RIMESSA ALLA DIREZIONE"}, {"PAGS", "PAGAMENTO SINISTRI"},
        {"PROV", "PAGAMENTO PROVVIGIONI"},  {"SPES", "SPESE DI AGENZIA"},
        {"ANTI", "ANTICIPO AD AGENTE"},     {"INCR", "INCASSO PREMI RCA"},
        {"INCB", "INCASSO PREMI SU BANCA"}};
    for (const auto& r : reasons)
        rows.append({"CausaliMastrino", {{"Causale", r[0]}, {"Descrizione", r[1]}}});
    // Each account's ABI and CAB match a branch in the Abi rows below, e.g. 5034 with 01633.
    const char* const accounts[][4] = {
        {"000000765432", "5034", "01633", "BANCO BPM C/C INCASSI"},
        {"000000998877", "2008", "01634", "UNICREDIT C/C PREMI DIREZIONE"},
        {"000000112233", "6230", "01620", "CREDIT AGRICOLE C/C SINISTRI"}};
    // groups[i] is the Ragioneria of accounts[i]: the first account is in group 1, the other two
    // in group 2.
    const int groups[] = {1, 2, 2};
    for (int i = 0; i < 3; ++i)
        rows.append({"ContiCorrentiBancari",
                     {{"NumeroCC", accounts[i][0]},
                      {"ABI", accounts[i][1]},
                      {"CAB", accounts[i][2]},
                      {"Descrizione", accounts[i][3]},
                      {"Ragioneria", groups[i]}}});
    const char* const banks[][4] = {
        {"3069", "01601", "INTESA SANPAOLO", "MILANO CORSO BUENOS AIRES"},
        {"5034", "01633", "BANCO BPM", "MILANO PIAZZA MEDA"},
        {"2008", "00000", "UNICREDIT", "SEDE CENTRALE"},
        {"2008", "01634", "UNICREDIT", "MILANO PIAZZA GAE AULENTI"},
        {"6230", "00000", "CREDIT AGRICOLE ITALIA", "SEDE CENTRALE"},
        {"6230", "01620", "CREDIT AGRICOLE ITALIA", "MILANO VIA ARMORARI"},
        {"1030", "00000", "BANCA MONTE DEI PASCHI DI SIENA", "SEDE CENTRALE"},
        {"1030", "01601", "BANCA MONTE DEI PASCHI DI SIENA", "MILANO VIA SAN VITTORE"},
        {"3104", "00000", "DEUTSCHE BANK", "SEDE CENTRALE"},
        {"3104", "01600", "DEUTSCHE BANK", "MONZA VIA ITALIA"},
        {"3111", "00000", "BANCA POPOLARE DI SONDRIO", "SEDE CENTRALE"},
        {"3111", "20300", "BANCA POPOLARE DI SONDRIO", "LODI CORSO ROMA"}};
    for (const auto& r : banks)
        rows.append({"Abi", {{"ABI", r[0]}, {"CAB", r[1]}, {"Banca", r[2]}, {"Filiale", r[3]}}});
    // Mastro and Conto joined give the eight-digit accounts that CausaliCoge names: mastro 30 with
    // conto 010001 is 30010001.
    const char* const chart[][4] = {{"18", "020002", "BANCO BPM C/C INCASSI", "A"},
                                    {"18", "020003", "UNICREDIT C/C PREMI DIREZIONE", "A"},
                                    {"30", "010001", "DIREZIONE C/PREMI", "P"},
                                    {"40", "100002", "BIANCHI LUCIA", "P"},
                                    {"40", "100003", "VERDI GIUSEPPE", "P"},
                                    {"60", "010001", "SPESE POSTALI", "C"},
                                    {"60", "010002", "CANCELLERIA E STAMPATI", "C"},
                                    {"70", "010001", "PROVVIGIONI ATTIVE", "R"}};
    for (const auto& r : chart)
        rows.append({"PianoConti",
                     {{"Mastro", r[0]}, {"Conto", r[1]}, {"Descrizione", r[2]}, {"Tipo", r[3]}}});
    // every account named here is in the chart of accounts
    const char* const coge[][7] = {
        {"003", "PR", "PRELEVAMENTO DA BANCA", "D", "18010001", "A", "18020001"},
        {"004", "RD", "RIMESSA ALLA DIREZIONE", "D", "30010001", "A", "18020003"},
        {"005", "SP", "SPESE POSTALI", "D", "60010001", "A", "18010001"},
        {"006", "AN", "ANTICIPO AD AGENTE", "D", "40100001", "A", "18010001"},
        {"007", "PA", "PROVVIGIONI MATURATE", "D", "18020002", "A", "70010001"},
        {"008", "IP", "INCASSO PREMI IN CONTANTI", "D", "18010001", "A", "30010001"},
        {"009", "IB", "INCASSO PREMI SU BANCA", "D", "18020002", "A", "30010001"}};
    // Each row pairs side DaAv1 with account Conto1 and side DaAv2 with account Conto2.
    for (const auto& r : coge)
        rows.append({"CausaliCoge",
                     {{"Codice", r[0]},
                      {"Classe", r[1]},
                      {"Descrizione", r[2]},
                      {"DaAv1", r[3]},
                      {"Conto1", r[4]},
                      {"DaAv2", r[5]},
                      {"Conto2", r[6]}}});
    const char* const zones[][2] = {{"MI02", "MILANO NORD"},
                                    {"MI03", "MILANO SUD"},
                                    {"MB01", "MONZA E BRIANZA"},
                                    {"LO01", "LODI E PROVINCIA"}};
    for (const auto& r : zones)
        rows.append({"Zone", {{"Codice", r[0]}, {"Descrizione", r[1]}}});
    // Code 0001 is not here: agencyHeader gives it to the agency itself as CodiceAgente, and
    // history draws it like the others.
    const char* const agents[][3] = {{"0002", "BIANCHI LUCIA", "MONZA"},
                                     {"0003", "VERDI GIUSEPPE", "LODI"},
                                     {"0004", "ESPOSITO ANNA", "MILANO"},
                                     {"0005", "COLOMBO PAOLO", "SESTO SAN GIOVANNI"}};
    for (const auto& r : agents)
        rows.append({"Produttori", {{"Codice", r[0]}, {"Nominativo", r[1]}, {"Citta", r[2]}}});
    return rows;
}

void agencyHeader(const QString& alias) {
    // The header's lock is taken before the table is opened, so the whole edit happens under it;
    // the commit comes after close.
    store::Transaction tx(alias, {QStringLiteral("IntestazioneAgenzia")});
    store::Table h(alias, QStringLiteral("IntestazioneAgenzia"));
    h.open();
    // Edits the row the installation already made instead of appending one; only the listed fields
    // are overwritten.
    h.edit();
    const Values v{{"DescrizioneAG", "AGENZIA GENERALE MILANO CENTRO"},
                   {"Indirizzo", "VIA DANTE 12"},
                   {"Citta", "MILANO"},
                   {"CAP", "20121"},
                   {"Provincia", "MI"},
                   {"CodFisc", "RSSMRA60A01F205Z"},
                   {"PIva", "01234567897"},
                   {"CodiceAgente", "0001"},
                   {"MastroContoAgenti", "4010"}};
    for (const auto& f : v)
        h.fieldByName(QString::fromLatin1(f.first)).setValue(f.second);
    h.post();
    h.close();
    tx.commit();
}

// Whether a desk's day opens with the balances carried forward: the main desk and the desks
// with working dates of their own. A secondary desk exports and empties its archives instead.
bool opensOnACarryForward(int cassa) {
    return CashDesk::worksInMainArchives(cassa);
}

// Five working days, two months back, of an agency's ordinary business. The main desk's
// history holds secondary desk 2's merged registrations beside its own; any other desk's holds
// its own only. Each day of a desk that carries its balances forward opens with the
// carry-forward of the day before.
void history(const QString& alias, int cassa) {
    // Fixed seed: every run draws the same sequence, so a desk always gets the same history,
    // placed relative to the day it runs.
    QRandomGenerator rnd(20011211);
    // Whole cents drawn from [lo, hi) euro: for lo 5 and hi 60, bounded(500, 6000) gives 5.00 to
    // 59.99.
    auto amount = [&](int lo, int hi) { return double(rnd.bounded(lo * 100, hi * 100)) / 100.0; };
    // n independent decimal digits with leading zeros kept, so an eight-digit policy number may
    // start with 0.
    auto digits = [&](int n) {
        QString s;
        for (int i = 0; i < n; ++i)
            s += QChar('0' + rnd.bounded(10));
        return s;
    };
    // in tells whether the amount is an entry or an exit on the column, lo and hi bound it in
    // euro, and policy whether the registration gets drawn policy and receipt numbers instead of
    // zeros.
    struct Kind {
        const char *reason, *text, *column;
        bool in;
        int lo, hi;
        bool policy;
    };
    const Kind kinds[] = {
        {"INCP", "INCASSO PREMI RCA", "AGEN", true, 250, 1800, true},
        {"INCP", "INCASSO PREMI INCENDIO", "AGEN", true, 120, 900, true},
        {"RIMD", "RIMESSA PREMI ALLA DIREZIONE", "DIRE", false, 1500, 6000, false},
        {"PAGS", "LIQUIDAZIONE SINISTRO", "SINI", false, 300, 4500, true},
        {"PROV", "PROVVIGIONI SUBAGENTE", "PROV", false, 150, 800, false},
        {"SPES", "SPESE POSTALI E VALORI BOLLATI", "SPES", false, 5, 60, false},
        {"ANTI", "ANTICIPO SU PROVVIGIONI", "ANTI", false, 100, 500, false},
        {"INCP", "INCASSO PREMI SUBAGENZIA MONZA", "SUB1", true, 200, 1500, true}};
    // Indexed together by who: agent 0002 always comes with zone MI02.
    const char* const agents[] = {"0001", "0002", "0003", "0004", "0005"};
    const char* const zones[] = {"MI01", "MI02", "MI03", "MB01", "LO01"};

    // Both tables stay locked for all five days and are committed once at the end.
    store::Transaction tx(alias, {QStringLiteral("Movimenti"), QStringLiteral("Colonne")});
    store::Table mov(alias, QStringLiteral("Movimenti"));
    store::Table col(alias, QStringLiteral("Colonne"));
    mov.open();
    col.open();

    // Writes one Movimenti row; the operation date is the registration day, and no row is a
    // reversal or reversed.
    auto header = [&](int desk, int numero, const QDate& day, const char* reason,
                      const QString& text, double total, int who, const QTime& at) {
        mov.append();
        const Values v{{"Cassa", desk},
                       {"NumeroRegistrazione", numero},
                       {"DataRegistrazione", day},
                       {"Agente", agents[who]},
                       {"Zona", zones[who]},
                       {"CausaleMastrino", reason},
                       {"TotaleOperazione", total},
                       {"DataOperazione", day},
                       {"OraOperazione", at},
                       {"DescrizioneOperazione", text},
                       {"Storno", false},
                       {"Stornato", false}};
        for (const auto& f : v)
            mov.fieldByName(QString::fromLatin1(f.first)).setValue(f.second);
        mov.post();
    };
    // Writes the Colonne row of a registration on one column; its key fields repeat the Movimenti
    // row's so the two join.
    auto line = [&](int desk, int numero, const QDate& day, const char* column, const char* reason,
                    const QString& text, double in, double out, const QString& policy,
                    const QString& receipt) {
        col.append();
        const Values v{{"Cassa", desk},
                       {"NumeroRegistrazione", numero},
                       {"DataRegistrazione", day},
                       {"Colonna", column},
                       {"Polizza", policy},
                       {"Quietanza", receipt},
                       {"DescrizioneOperazione", text},
                       {"ColonnaEntrata", in},
                       {"ColonnaUscita", out},
                       {"Spef", ""},
                       {"CausaleMastrino", reason}};
        for (const auto& f : v)
            col.fieldByName(QString::fromLatin1(f.first)).setValue(f.second);
        col.post();
    };

    // Sixty days before today, whatever weekday that is; weekend days are skipped below.
    QDate day = Clock::today().addDays(-60);
    // Keyed by column code; QMap keeps the codes sorted, so the carry-forward lines come out in
    // code order.
    QMap<QString, double> balance; // running balance of each column on the desk
    // Last number used per desk, indexed by desk number up to 9. It is not reset per day, so a
    // desk's numbers keep rising across the five days; 0 stays free for the carry-forward.
    int number[10] = {};
    // day moves on every pass because continue still runs the increment; days counts only Monday
    // to Friday, so the loop ends after five weekdays.
    for (int days = 0; days < 5; day = day.addDays(1)) {
        if (day.dayOfWeek() > 5)
            continue;
        ++days;
        // the day opens with the balances carried forward (number 0, reason "MO01")
        if (!balance.isEmpty() && opensOnACarryForward(cassa)) {
            double total = 0;
            for (auto it = balance.begin(); it != balance.end(); ++it)
                total += it.value();
            header(cassa, 0, day, "MO01", QStringLiteral("RIPORTO SALDI"), total, 0, QTime(8, 0));
            for (auto it = balance.begin(); it != balance.end(); ++it)
                line(cassa, 0, day, qPrintable(it.key()), "MO01", QStringLiteral("RIPORTO SALDI"),
                     it.value(), 0, QStringLiteral("00000000"), QStringLiteral("0000000000"));
        }
        // Each registration comes 600 to 3599 seconds after the one before, so at most seven of
        // them end the day before about 15:30.
        QTime at(8, 30);
        // Four to seven registrations a day.
        const int count = 4 + rnd.bounded(4);
        for (int i = 0; i < count; ++i) {
            const Kind& k = kinds[rnd.bounded(int(std::size(kinds)))];
            // One draw in five picks desk 2, but only the main desk's history uses it; any other
            // desk writes every registration under its own number.
            const int drawn = rnd.bounded(5) == 0 ? 2 : 1;
            const int desk = cassa == CashDesk::kMain ? drawn : cassa;
            const int n = ++number[desk];
            const int who = rnd.bounded(int(std::size(agents)));
            const double a = amount(k.lo, k.hi);
            at = at.addSecs(600 + rnd.bounded(3000));
            const QString text = QString::fromLatin1(k.text);
            header(desk, n, day, k.reason, text, a, who, at);
            // Digits are drawn only for kinds with a policy, so those kinds move the random
            // sequence on by eighteen draws.
            const QString policy = k.policy ? digits(8) : QStringLiteral("00000000");
            const QString receipt = k.policy ? digits(10) : QStringLiteral("0000000000");
            line(desk, n, day, k.column, k.reason, text, k.in ? a : 0, k.in ? 0 : a, policy,
                 receipt);
            // Only the desk's own registrations move the balance, so on the main desk desk 2's
            // rows never enter the next day's carry-forward. An entry adds the amount, an exit
            // subtracts it.
            if (desk == cassa)
                balance[QString::fromLatin1(k.column)] += k.in ? a : -a;
        }
    }
    mov.close();
    col.close();
    tx.commit();
}

// The desk's working date: DataCassa4 or DataCassa9 for those desks, else DataDiLavoro.
QDate workingDate(const QString& alias, int cassa) {
    store::Table h(alias, QStringLiteral("IntestazioneAgenzia"));
    return CashDeskWorkingDate(h, cassa);
}

// The working day opens as a real one does: the balances carried forward onto the desk
// (registration 0, reason "MO01") on every column, in the drawer and on every bank account,
// so the drawer does not start from nothing and the columns balance the money.
void openingDay(const QString& alias, int cassa) {
    // Without a valid working date nothing is written.
    const QDate day = workingDate(alias, cassa);
    if (!day.isValid())
        return;
    const QString text = QStringLiteral("Riporto Saldi");
    // The same key on every row, so the Movimenti, Colonne and Finanziario rows form one
    // registration 0.
    const QVariantMap key{{"Cassa", cassa},
                          {"NumeroRegistrazione", 0},
                          {"DataRegistrazione", day},
                          {"CausaleMastrino", "MO01"}};
    // Adds the key's fields to the row's; a key field overwrites any field of the same name.
    auto with = [&](QVariantMap v) {
        v.insert(key);
        return v;
    };
    const struct {
        const char* column;
        double balance;
    } columns[] = {{"CASS", 1250.00}, {"SOSP", 450.00},  {"AGEN", 7550.00}, {"DIRE", 21600.00},
                   {"SINI", 6400.00}, {"PROV", 2150.00}, {"SPES", 0.00},    {"ANTI", 1000.00},
                   {"SUB1", 3200.00}, {"SUB2", 1800.00}};
    // abicab is ABI and CAB joined: 503401633 is ABI 5034 with CAB 01633, the branch of account
    // 000000765432 in the reference data.
    const struct {
        const char *account, *abicab;
        int rag;
        double balance;
    } banks[] = {
        {"000000012345", "306901600", 1, 12400.00}, {"000000067890", "503411700", 2, 1000.00},
        {"000000765432", "503401633", 1, 5300.00},  {"000000998877", "200801634", 2, 8750.00},
        {"000000112233", "623001620", 2, 2100.00},  {"000000099999", "103002800", 3, 14000.00}};
    // The money adds up to the columns: the columns total 45400.00; the drawer's 1250.00 cash and
    // 600.00 cheques make 1850.00, the banks 43550.00, together 45400.00.
    const double cash = 1250.00, cheques = 600.00;
    double total = 0;
    for (const auto& c : columns)
        total += c.balance;

    SampleData::Rows rows;
    // The Movimenti row carries the columns' total; each Colonne row holds its balance as an entry
    // only.
    rows.append({"Movimenti", with({{"TotaleOperazione", total},
                                    {"DataOperazione", day},
                                    {"OraOperazione", QTime(7, 55)},
                                    {"DescrizioneOperazione", text},
                                    {"Storno", false},
                                    {"Stornato", false}})});
    for (const auto& col : columns)
        rows.append({"Colonne", with({{"Colonna", col.column},
                                      {"DescrizioneOperazione", text},
                                      {"Polizza", "00000000"},
                                      {"Quietanza", "0000000000"},
                                      {"ColonnaEntrata", col.balance}})});
    // The drawer's row has its cash and cheques in euro with lire at zero; the bank rows below set
    // euro cash only.
    rows.append({"Finanziario", with({{"ABICAB", CashDesk::kDrawerAbiCab},
                                      {"NumeroCC", CashDesk::kDrawerAccount},
                                      {"Ragioneria", 1},
                                      {"DataValuta", day},
                                      {"DataEC", day},
                                      {"ContanteLire", 0.0},
                                      {"ContanteEuro", cash},
                                      {"AssegnoLire", 0.0},
                                      {"AssegnoEuro", cheques}})});
    for (const auto& b : banks)
        rows.append({"Finanziario", with({{"ABICAB", b.abicab},
                                          {"NumeroCC", b.account},
                                          {"Ragioneria", b.rag},
                                          {"DataValuta", day},
                                          {"DataEC", day},
                                          {"ContanteEuro", b.balance}})});
    SampleData::writeToAlias(alias, rows); // one transaction: the registration is whole or absent
}

// A morning's work on the desk, posted as the entry program posts a giro: premiums in cash,
// by cheque and on the bank, postal expenses, cash paid into the bank. Each giro's columns
// balance its money; the registrations take the desk's next numbers and its counter moves on
// with each, all in one transaction.
void giros(const QString& alias, int cassa) {
    // Nothing is posted without a valid working date.
    const QDate day = workingDate(alias, cassa);
    if (!day.isValid())
        return;
    struct Bank {
        const char *abicab, *account;
        double euro;
    };
    struct Cheque {
        const char *abi, *cab, *bank, *branch, *number;
    };
    // in and out go on the column; cash and cheque are the drawer's change, negative when money
    // leaves it; bank is what is paid into an account; a null or zero member writes no row for it.
    struct Giro {
        const char *reason, *text, *column;
        double in, out;
        const char *policy, *receipt;
        double cash, cheque;
        Bank bank;
        Cheque check;
    };
    // Each giro balances: 640.00 in on AGEN against 640.00 cash, 385.50 against a cheque of that
    // amount, 1200.00 against the bank, 23.40 out on SPES against -23.40 cash, and the deposit
    // moves 500.00 from the drawer to a bank with no column.
    const Giro list[] = {{"INCP",
                          "INCASSO PREMI RCA",
                          "AGEN",
                          640.00,
                          0,
                          "40217735",
                          "0000512290",
                          640.00,
                          0,
                          {},
                          {}},
                         {"INCP",
                          "INCASSO PREMI INCENDIO",
                          "AGEN",
                          385.50,
                          0,
                          "40311802",
                          "0000512291",
                          0,
                          385.50,
                          {},
                          {"3069", "01600", "INTESA SANPAOLO", "MILANO AG. 16", "4012558731"}},
                         {"INCB",
                          "INCASSO PREMI SU BANCA",
                          "AGEN",
                          1200.00,
                          0,
                          "40298410",
                          "0000512292",
                          0,
                          0,
                          {"503401633", "000000765432", 1200.00},
                          {}},
                         {"SPES",
                          "SPESE POSTALI E VALORI BOLLATI",
                          "SPES",
                          0,
                          23.40,
                          nullptr,
                          nullptr,
                          -23.40,
                          0,
                          {},
                          {}},
                         {"VERS",
                          "VERSAMENTO IN BANCA",
                          nullptr,
                          0,
                          0,
                          nullptr,
                          nullptr,
                          -500.00,
                          0,
                          {"306901600", "000000012345", 500.00},
                          {}}};

    // The header is locked as well because each giro advances its counter there.
    store::Transaction tx(alias, {QStringLiteral("Movimenti"), QStringLiteral("Colonne"),
                                  QStringLiteral("Finanziario"), QStringLiteral("Assegni"),
                                  QStringLiteral("IntestazioneAgenzia")});
    // Default-built, then pointed at the alias; header is never opened here but handed as it is to
    // NextRegistrationNumber and AdvanceRegistrationCounter.
    store::Table header, mov, col, fin, chq;
    const char* const names[] = {"IntestazioneAgenzia", "Movimenti", "Colonne", "Finanziario",
                                 "Assegni"};
    store::Table* const tables[] = {&header, &mov, &col, &fin, &chq};
    for (int i = 0; i < 5; ++i) {
        tables[i]->setDatabaseName(alias);
        tables[i]->setTableName(QString::fromLatin1(names[i]));
    }
    for (store::Table* t : {&mov, &col, &fin, &chq})
        t->open();
    // Each giro comes 27 minutes after the last: 9:32, 9:59, 10:26, 10:53, 11:20.
    QTime at(9, 5);
    for (const Giro& g : list) {
        // The number is read before the giro's rows and the counter advanced only after them, so
        // every row of one giro shares it and the next giro reads the advanced counter.
        const int numero = NextRegistrationNumber(header, cassa);
        const QString text = QString::fromLatin1(g.text);
        const QVariantMap key{
            {"Cassa", cassa}, {"NumeroRegistrazione", numero}, {"DataRegistrazione", day}};
        auto with = [&](QVariantMap v) {
            v.insert(key);
            return v;
        };
        at = at.addSecs(27 * 60);
        // The total is in minus out: -23.40 for the postal expenses, 0 for the deposit.
        mov.appendRow(with({{"CausaleMastrino", g.reason},
                            {"TotaleOperazione", g.in - g.out},
                            {"DataOperazione", day},
                            {"OraOperazione", at},
                            {"DescrizioneOperazione", text},
                            {"Storno", false},
                            {"Stornato", false}}));
        // The deposit has no column and writes no Colonne row; a missing policy or receipt becomes
        // zeros of its width.
        if (g.column)
            col.appendRow(with({{"Colonna", g.column},
                                {"Polizza", g.policy ? g.policy : "00000000"},
                                {"Quietanza", g.receipt ? g.receipt : "0000000000"},
                                {"DescrizioneOperazione", text},
                                {"ColonnaEntrata", g.in},
                                {"ColonnaUscita", g.out},
                                {"Spef", ""},
                                {"CausaleMastrino", g.reason}}));
        // A drawer row only when cash or cheques move; the giro paid on the bank writes none.
        if (g.cash != 0 || g.cheque != 0)
            fin.appendRow(with({{"ABICAB", CashDesk::kDrawerAbiCab},
                                {"NumeroCC", CashDesk::kDrawerAccount},
                                {"Ragioneria", 1},
                                {"CausaleMastrino", g.reason},
                                {"DataValuta", day},
                                {"DataEC", day},
                                {"ContanteLire", 0.0},
                                {"ContanteEuro", g.cash},
                                {"AssegnoLire", 0.0},
                                {"AssegnoEuro", g.cheque}}));
        // The bank member is zero-initialised where left as {}, so only giros naming an account
        // write this row.
        if (g.bank.abicab)
            fin.appendRow(with({{"ABICAB", g.bank.abicab},
                                {"NumeroCC", g.bank.account},
                                {"Ragioneria", 1},
                                {"CausaleMastrino", g.reason},
                                {"DataValuta", day},
                                {"DataEC", day},
                                {"ContanteLire", 0.0},
                                {"ContanteEuro", g.bank.euro},
                                {"AssegnoLire", 0.0},
                                {"AssegnoEuro", 0.0}}));
        // The cheque row's amount is the giro's cheque amount, the same as the drawer's
        // AssegnoEuro.
        if (g.check.abi)
            chq.appendRow(with({{"ABI", g.check.abi},
                                {"CAB", g.check.cab},
                                {"NumeroAssegno", g.check.number},
                                {"FlagDistinta", "0"},
                                {"TipoPagamento", "B"},
                                {"DataAssegno", day},
                                {"Banca", g.check.bank},
                                {"Filiale", g.check.branch},
                                {"ImportoLire", 0.0},
                                {"ImportoEuro", g.cheque}}));
        AdvanceRegistrationCounter(header, cassa);
    }
    for (store::Table* t : {&mov, &col, &fin, &chq})
        t->close();
    tx.commit();
}
} // namespace

void load(const QString& root, int cassa) {
    // the installation at `root` registered the aliases: its tables are written through them
    // (on a server, the schemas the installation just made)
    if (!Installation::onServer(root)) {
        // On a local installation an alias pointing elsewhere would write another folder's
        // archives: StoreError is thrown before anything is written. On a server the check is
        // skipped.
        const store::TableFolder installed(Installation::ledoraDir(root));
        if (!store::AliasOps::samePlace(store::kLedora, installed.alias()))
            throw store::StoreError(
                QStringLiteral("L'alias %1 non indica la cartella %2 dell'installazione.")
                    .arg(store::kLedora, Installation::ledoraDir(root)));
    }
    // Reference data and header first; openingDay and giros read their working date from the
    // header edited here.
    SampleData::writeToAlias(store::kLedora, referenceTables());
    agencyHeader(store::kLedora);
    // Registration 0 goes in before the giros, which take their numbers from the counter.
    if (opensOnACarryForward(cassa))
        openingDay(store::kLedora, cassa);
    // the main desk's day is left to the user; any other desk shows a morning's work
    if (cassa != CashDesk::kMain)
        giros(store::kLedora, cassa);
    // Every desk gets its history, written to the history alias rather than the working one.
    history(store::kLedoraStorico, cassa);
}

} // namespace DemoData
