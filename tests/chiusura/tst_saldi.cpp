// The day's balances of a cash desk: column, drawer and bank sums, totals, figures and the
// availability statements, on small archives.
#include "ClosingCore.h"
#include "DmChiusura.h"
#include "Fixture.h"

#include "store/Query.h"
#include "store/StoreError.h"
#include "store/Table.h"

#include <QtTest>

namespace {

// The day every balance here is computed for; rows on other days must count for nothing.
const QDate kDay(2001, 12, 11);
const QString L = QStringLiteral("Ledora");
// The ABICAB and NumeroCC pair that marks a drawer line. Only the two together do, as
// unknownColumnsAndAccountsCountNowhere shows.
const QString kDrawerAbi = QStringLiteral("000000001");
const QString kDrawerCC = QStringLiteral("00000000000000000000");
// accounts of the fixture's reference data
const QString kAbi1 = QStringLiteral("306901600"), kCC1 = QStringLiteral("000000012345"); // group 1
// Group 2 account, expected first in Banche, whose key starts with the description.
const QString kAbi2 = QStringLiteral("503411700"), kCC2 = QStringLiteral("000000067890"); // group 2
// Group 3 account, which the availability statements leave out.
const QString kAbi3 = QStringLiteral("103002800"), kCC3 = QStringLiteral("000000099999"); // group 3

// Same column line as the carry-forward tests, with causale GIRO.
void addCol(int cassa, int num, const QDate& d, const QString& colonna, double in, double out) {
    Fixture::addRow(L, "Colonne",
                    {{"Cassa", cassa},
                     {"NumeroRegistrazione", num},
                     {"DataRegistrazione", d},
                     {"Colonna", colonna},
                     {"Polizza", "00000000"},
                     {"Quietanza", "0000000000"},
                     {"ColonnaEntrata", in},
                     {"ColonnaUscita", out},
                     {"CausaleMastrino", "GIRO"}});
}

// Drawer amounts go into cash Lire, cash Euro, cheque Lire and cheque Euro in that order.
void addDrawer(int cassa, int num, const QDate& d, double cl, double ce, double al, double ae) {
    Fixture::addRow(L, "Finanziario",
                    {{"Cassa", cassa},
                     {"NumeroRegistrazione", num},
                     {"DataRegistrazione", d},
                     {"ABICAB", kDrawerAbi},
                     {"NumeroCC", kDrawerCC},
                     {"Ragioneria", 1},
                     {"ContanteLire", cl},
                     {"ContanteEuro", ce},
                     {"AssegnoLire", al},
                     {"AssegnoEuro", ae}});
}

// euro goes into cash Euro. lire fills the other three amount fields, so a bank line can carry
// Lire and cheques that the computation must ignore.
void addBank(int cassa, int num, const QDate& d, const QString& abicab, const QString& cc,
             double euro, double lire = 0) {
    Fixture::addRow(L, "Finanziario",
                    {{"Cassa", cassa},
                     {"NumeroRegistrazione", num},
                     {"DataRegistrazione", d},
                     {"ABICAB", abicab},
                     {"NumeroCC", cc},
                     {"Ragioneria", 1},
                     {"ContanteEuro", euro},
                     {"ContanteLire", lire},
                     {"AssegnoLire", lire},
                     {"AssegnoEuro", lire}});
}

// Column code -> (entries, exits, balance) as ColonneTmp holds them, in table order.
QList<QStringList> columnRows(TdmChiusura& dm) {
    // The table is opened if needed but left open. Callers close it to force a fresh read.
    QList<QStringList> out;
    store::Table& t = dm.TbColonneTmp;
    if (!t.active())
        t.open();
    for (t.first(); !t.eof(); t.next())
        out << QStringList{t["Colonna"].asString(), t["ColonnaEntrata"].displayText(),
                           t["ColonnaUscita"].displayText(), t["SaldoColonna"].displayText()};
    return out;
}

// NaN for an account missing from Banche, so a QCOMPARE with 0.0 fails instead of passing for an
// absent row.
double bankBalance(TdmChiusura& dm, const QString& cc) {
    store::Table& t = dm.TbBanche;
    if (!t.active())
        t.open();
    for (t.first(); !t.eof(); t.next())
        if (t["NumeroCC"].asString() == cc)
            return t["Saldo"].asFloat();
    return qQNaN();
}

} // namespace

class TstSaldi : public QObject {
    Q_OBJECT
private slots:
    void emptyDayGivesZerosEverywhere();
    void workTablesCarryDescriptionsAndGroups();
    void cashDeskChoice_data();
    void cashDeskChoice();
    void unknownColumnsAndAccountsCountNowhere();
    void lireEnterOnlyThroughRoundedConversion();
    void figuresFormats();
    void availabilityByGroup();
    void dayStatementsUseDateIndex();
    void bancheTableRebuiltAndRemoved();
    void duplicateBankRowStopsTheComputation();
};

// An empty day still lists the three reference columns and every known account, all at zero. Euro
// figures print as "0,00" and Lire figures as "0".
void TstSaldi::emptyDayGivesZerosEverywhere() {
    Fixture fx;
    fx.loadReferenceData();
    // other days and other desks only
    addCol(1, 1, kDay.addDays(-1), "AGEN", 10, 0);
    addDrawer(1, 1, kDay.addDays(1), 1000, 5, 0, 0);
    TdmChiusura dm;
    ClosingCore core(dm);
    const ClosingFigures& f = core.CalcoloSaldi(1, kDay);

    const QList<QStringList> cols = columnRows(dm);
    QCOMPARE(cols.size(), 3);
    for (const QStringList& c : cols)
        QCOMPARE(c.mid(1), (QStringList{"0,00", "0,00", "0,00"}));
    for (const QString& cc : {kCC1, kCC2, kCC3})
        QCOMPARE(bankBalance(dm, cc), 0.0);
    for (double v : {dm.TotaleEntrate, dm.TotaleUscite, dm.TotaleSaldo, dm.ContantiLire,
                     dm.ContantiEuro, dm.AssegniLire, dm.AssegniEuro, dm.TotaleCassaLire,
                     dm.TotaleCassaEuro, dm.TotaleBanche, dm.TotaleGenerale})
        QCOMPARE(v, 0.0);
    QCOMPARE(f.TotaleGenerale, QStringLiteral("0,00"));
    QCOMPARE(f.ContantiLire, QStringLiteral("0"));
    QCOMPARE(f.TotaleCassaLire, QStringLiteral("0"));
    QCOMPARE(f.Cassa, QStringLiteral("1"));
    QCOMPARE(f.DataChiusura, QStringLiteral("11/12/2001"));
}

// ColonneTmp is read in Visualizzazione order (1 to 4) and carries description, Flag, Impegno and
// the group text. FUTU has group 7, which Gruppi lacks, so its group text is empty.
void TstSaldi::workTablesCarryDescriptionsAndGroups() {
    Fixture fx;
    fx.loadReferenceData();
    // a column whose group is missing from Gruppi gets an empty group text
    Fixture::addRow(L, "DsColonne",
                    {{"Colonna", "FUTU"},
                     {"Descrizione", "FUTURI"},
                     {"Visualizzazione", 4},
                     {"Flag", 7},
                     {"Impegno", 1}});
    TdmChiusura dm;
    ClosingCore core(dm);
    core.CalcoloSaldi(1, kDay);
    store::Table& t = dm.TbColonneTmp;
    t.open();
    QStringList got;
    for (t.first(); !t.eof(); t.next())
        got << QStringLiteral("%1|%2|%3|%4|%5|%6")
                   .arg(t["Visualizzazione"].asInteger())
                   .arg(t["Colonna"].asString(), t["DsCol"].asString())
                   .arg(t["Flag"].asInteger())
                   .arg(t["Impegno"].asInteger())
                   .arg(t["Gruppo"].asString());
    QCOMPARE(got, (QStringList{"1|AGEN|AGENZIA GENERALE|1|0|DISPONIBILITA' LIQUIDE",
                               "2|CASS|CASSA CONTANTI|1|0|DISPONIBILITA' LIQUIDE",
                               "3|SOSP|SOSPESI DA INCASSARE|2|1|IMPEGNI", "4|FUTU|FUTURI|7|1|"}));
    store::Table& b = dm.TbBanche;
    b.open();
    got.clear();
    for (b.first(); !b.eof(); b.next())
        got << QStringLiteral("%1|%2|%3|%4|%5")
                   .arg(b["Descrizione"].asString(), b["ABICAB"].asString(),
                        b["NumeroCC"].asString())
                   .arg(b["Rag"].asInteger())
                   .arg(b["Gruppo"].asString());
    // read in the order of its key: description first
    QCOMPARE(got,
             (QStringList{
                 "BANCO BPM C/C PREMI|503411700|000000067890|2|IMPEGNI",
                 "INTESA SANPAOLO C/C ORDINARIO|306901600|000000012345|1|DISPONIBILITA' LIQUIDE",
                 "MPS CONTO VINCOLATO|103002800|000000099999|3|CONTI VINCOLATI"}));

    // a group's text by its code, empty for a missing one; the restriction does not stay
    dm.TbGruppi.open();
    // Looking up code 7 finds nothing; recordCount 3 afterwards shows the lookup left no range on
    // TbGruppi.
    QCOMPARE(dm.DescrizioneGruppo(2), QStringLiteral("IMPEGNI"));
    QCOMPARE(dm.DescrizioneGruppo(7), QString());
    QCOMPARE(dm.TbGruppi.recordCount(), 3);
    dm.TbGruppi.close();
}

// Desk 1 sums desks 1, 2 and 3: AGEN 10+20+30 = 60, drawer 1+2+3 = 6, bank 100+200+300 = 600.
// Desks 2, 4 and 9 each count only themselves.
void TstSaldi::cashDeskChoice_data() {
    QTest::addColumn<int>("cassa");
    QTest::addColumn<double>("agen");    // AGEN balance
    QTest::addColumn<double>("cassaCE"); // drawer cash in Euro
    QTest::addColumn<double>("banca");   // account 1
    // desk N moves 10*N on AGEN, N on the drawer and 100*N on account 1
    QTest::newRow("main desk: 1, 2 and 3") << 1 << 60.0 << 6.0 << 600.0;
    QTest::newRow("secondary desk 2 alone") << 2 << 20.0 << 2.0 << 200.0;
    QTest::newRow("desk 4 alone") << 4 << 40.0 << 4.0 << 400.0;
    QTest::newRow("desk 9 alone") << 9 << 90.0 << 9.0 << 900.0;
}

void TstSaldi::cashDeskChoice() {
    QFETCH(int, cassa);
    QFETCH(double, agen);
    QFETCH(double, cassaCE);
    QFETCH(double, banca);
    Fixture fx(cassa);
    fx.loadReferenceData();
    store::Transaction tx(L, {"Colonne", "Finanziario"});
    for (int n : {1, 2, 3, 4, 9}) {
        // Entering 10n+5 and exiting 5 leaves an AGEN balance of exactly 10n.
        addCol(n, 1, kDay, "AGEN", 10.0 * n + 5, 5);
        addDrawer(n, 1, kDay, 0, n, 0, 0);
        addBank(n, 1, kDay, kAbi1, kCC1, 100.0 * n);
        // the day before counts for nobody
        addCol(n, 1, kDay.addDays(-1), "AGEN", 1000, 0);
        addDrawer(n, 1, kDay.addDays(-1), 0, 1000, 0, 0);
        addBank(n, 1, kDay.addDays(-1), kAbi1, kCC1, 1000);
    }
    tx.commit();
    TdmChiusura dm;
    ClosingCore core(dm);
    core.CalcoloSaldi(cassa, kDay);
    QCOMPARE(dm.TotaleSaldo, agen);
    QCOMPARE(dm.ContantiEuro, cassaCE);
    QCOMPARE(dm.TotaleBanche, banca);
    QCOMPARE(bankBalance(dm, kCC1), banca);
    // With no Lire in the drawer, the grand total is just drawer Euro plus banks, for example 6 +
    // 600 for desk 1.
    QCOMPARE(dm.TotaleGenerale, cassaCE + banca);
}

// Lines whose column or account is unknown, or that carry only half the drawer key, count neither
// in the column totals nor in the drawer nor in any bank.
void TstSaldi::unknownColumnsAndAccountsCountNowhere() {
    Fixture fx;
    fx.loadReferenceData();
    addCol(1, 1, kDay, "AGEN", 100, 30);
    addCol(1, 1, kDay, "SOSP", 0, 12.5);
    addCol(1, 2, kDay, "XXXX", 999, 0); // not a column of DsColonne
    addBank(1, 1, kDay, kAbi2, kCC2, 250);
    addBank(1, 1, kDay, "999999999", "000000000777", 555); // not an account of the agency
    // half a drawer key is neither drawer nor bank
    addBank(1, 2, kDay, kDrawerAbi, "000000012345", 77);
    addBank(1, 2, kDay, kAbi1, kDrawerCC, 88);
    TdmChiusura dm;
    ClosingCore core(dm);
    core.CalcoloSaldi(1, kDay);
    // XXXX's 999 is dropped: entries stay 100 and exits are 30 + 12.5 = 42.5, so the saldo is
    // 57.5.
    QCOMPARE(columnRows(dm), (QList<QStringList>{{"AGEN", "100,00", "30,00", "70,00"},
                                                 {"CASS", "0,00", "0,00", "0,00"},
                                                 {"SOSP", "0,00", "12,50", "-12,50"}}));
    QCOMPARE(dm.TotaleEntrate, 100.0);
    QCOMPARE(dm.TotaleUscite, 42.5);
    QCOMPARE(dm.TotaleSaldo, 57.5);
    QCOMPARE(dm.TotaleBanche, 250.0);
    QCOMPARE(bankBalance(dm, kCC2), 250.0);
    // The line at 764 has account 1's ABICAB with the drawer's NumeroCC, yet account 1 stays 0 and
    // the drawer Euro stays 0.
    QCOMPARE(bankBalance(dm, kCC1), 0.0);
    QCOMPARE(dm.TotaleCassaEuro, 0.0);
    QCOMPARE(dm.TotaleGenerale, 250.0);
}

// Drawer Lire are summed unrounded and enter the grand total only once converted at the fixture's
// rate and rounded to cents. Bank lines contribute their Euro cash only.
void TstSaldi::lireEnterOnlyThroughRoundedConversion() {
    Fixture fx; // 1936.27 Lire a Euro
    fx.loadReferenceData();
    addDrawer(1, 1, kDay, 60000.4, 10.004, 40000, 2.5);
    // bank lines count in Euro only: their Lire and cheque fields are ignored
    addBank(1, 1, kDay, kAbi1, kCC1, 100, 5000000);
    TdmChiusura dm;
    ClosingCore core(dm);
    const ClosingFigures& f = core.CalcoloSaldi(1, kDay);
    QCOMPARE(dm.ContantiLire, 60000.4);
    QCOMPARE(dm.AssegniLire, 40000.0);
    QCOMPARE(dm.TotaleCassaLire, 100000.4); // not rounded
    QCOMPARE(dm.TotaleCassaEuro, 12.504);
    QCOMPARE(dm.TotaleBanche, 100.0);
    // 100000.4 / 1936.27 = 51.6459..., rounded to 51.65 before the Euro amounts are added
    QCOMPARE(dm.TotaleGenerale, 51.65 + 10.004 + 2.5 + 100.0);
    // Lire figures have dot thousands separators and no decimals: 60000.4 prints "60.000", and
    // 100000.4 prints "100.000".
    QCOMPARE(f.ContantiLire, QStringLiteral("60.000"));
    QCOMPARE(f.TotaleCassaLire, QStringLiteral("100.000"));
    // 51.65 + 10.004 + 2.5 + 100 = 164.154, printed as "164,15".
    QCOMPARE(f.TotaleGenerale, QStringLiteral("164,15"));
}

// Euro figures use dot thousands and two comma decimals. Entries 1234567.891 print "1.234.567,89",
// exits 0.5 + 2000 print "2.000,50", and the saldo 1232567.391 prints "1.232.567,39".
void TstSaldi::figuresFormats() {
    Fixture fx;
    fx.loadReferenceData();
    addCol(1, 1, kDay, "AGEN", 1234567.891, 0.5);
    addCol(1, 1, kDay, "CASS", 0, 2000);
    addDrawer(1, 1, kDay, 1500000, 1234.5, 250000.6, 0.456);
    addBank(1, 1, kDay, kAbi1, kCC1, -5000.25);
    TdmChiusura dm;
    ClosingCore core(dm);
    const ClosingFigures& f = core.CalcoloSaldi(1, kDay);
    QCOMPARE(f.TotaleEntrate, QStringLiteral("1.234.567,89"));
    QCOMPARE(f.TotaleUscite, QStringLiteral("2.000,50"));
    QCOMPARE(f.TotaleSaldo, QStringLiteral("1.232.567,39"));
    QCOMPARE(f.ContantiLire, QStringLiteral("1.500.000"));
    // Lire text is rounded to units: 250000.6 prints "250.001" and 1750000.6 prints "1.750.001".
    QCOMPARE(f.AssegniLire, QStringLiteral("250.001"));
    QCOMPARE(f.TotaleCassaLire, QStringLiteral("1.750.001"));
    QCOMPARE(f.ContantiEuro, QStringLiteral("1.234,50"));
    QCOMPARE(f.AssegniEuro, QStringLiteral("0,46"));
    // 1234.5 + 0.456 = 1234.956, printed "1.234,96".
    QCOMPARE(f.TotaleCassaEuro, QStringLiteral("1.234,96"));
    QCOMPARE(f.TotaleBanche, QStringLiteral("-5.000,25"));
    // 1750000.6 / 1936.27 = 903.8004... -> 903.80
    QCOMPARE(dm.TotaleGenerale, 903.80 + 1234.5 + 0.456 - 5000.25);
    // 903.80 + 1234.5 + 0.456 - 5000.25 = -2861.494, printed "-2.861,49".
    QCOMPARE(f.TotaleGenerale, QStringLiteral("-2.861,49"));
}

// Of the four columns posted, only the commitment ones (Impegno 1) enter the commitment
// statements, and AGEN does not. Bank availability is grouped by Ragioneria, with group 3 left out
// of the grouped totals.
void TstSaldi::availabilityByGroup() {
    Fixture fx;
    fx.loadReferenceData();
    // commitments of group 3 (left out by group) and of group 7 (no bank account)
    Fixture::addRow(L, "DsColonne",
                    {{"Colonna", "VINC"},
                     {"Descrizione", "VINCOLI"},
                     {"Visualizzazione", 4},
                     {"Flag", 3},
                     {"Impegno", 1}});
    Fixture::addRow(L, "DsColonne",
                    {{"Colonna", "FUTU"},
                     {"Descrizione", "FUTURI"},
                     {"Visualizzazione", 5},
                     {"Flag", 7},
                     {"Impegno", 1}});
    addCol(1, 1, kDay, "SOSP", 300, 0);
    addCol(1, 1, kDay, "VINC", 80, 0);
    addCol(1, 1, kDay, "FUTU", 50, 0);
    addCol(1, 1, kDay, "AGEN", 20, 0);
    addBank(1, 1, kDay, kAbi1, kCC1, 400);  // group 1
    addBank(1, 1, kDay, kAbi2, kCC2, 1000); // group 2
    addBank(1, 1, kDay, kAbi3, kCC3, 9000); // group 3
    TdmChiusura dm;
    ClosingCore core(dm);
    core.CalcoloSaldi(1, kDay);

    // commitments list: every commitment column, group 3 included, by group
    dm.Qimpegni.open();
    QStringList imp;
    for (dm.Qimpegni.first(); !dm.Qimpegni.eof(); dm.Qimpegni.next())
        imp << dm.Qimpegni["Colonna"].asString() + '=' + dm.Qimpegni["SaldoColonna"].displayText();
    dm.Qimpegni.close();
    // Commitments listed in group order 2, 3, 7, with VINC of group 3 included here.
    QCOMPARE(imp, (QStringList{"SOSP=300,00", "VINC=80,00", "FUTU=50,00"}));

    // bank availability by group, group 3 left out
    dm.Qdisponibilita.open();
    QStringList disp;
    for (dm.Qdisponibilita.first(); !dm.Qdisponibilita.eof(); dm.Qdisponibilita.next())
        disp << QStringLiteral("%1|%2|%3")
                    .arg(dm.Qdisponibilita["Rag"].asInteger())
                    .arg(dm.Qdisponibilita["Gruppo"].asString(),
                         dm.Qdisponibilita["Tot"].displayText());
    dm.Qdisponibilita.close();
    // Group 3's 9000 is absent; groups 1 and 2 show 400 and 1000.
    QCOMPARE(disp, (QStringList{"1|DISPONIBILITA' LIQUIDE|400,00", "2|IMPEGNI|1.000,00"}));

    // commitments by group with the difference; group 3 left out; opening brings
    // QDisponibilita2 along and closing takes it away
    QVERIFY(!dm.QDisponibilita2.active());
    dm.QSaldiGruppi.open();
    QVERIFY(dm.QDisponibilita2.active());
    QStringList gruppi;
    for (dm.QSaldiGruppi.first(); !dm.QSaldiGruppi.eof(); dm.QSaldiGruppi.next())
        gruppi << QStringLiteral("%1|%2|%3")
                      .arg(dm.QSaldiGruppi["flag"].asInteger())
                      .arg(dm.QSaldiGruppi["Tot"].displayText(),
                           dm.QSaldiGruppi["Diff"].displayText());
    dm.QSaldiGruppi.close();
    QVERIFY(!dm.QDisponibilita2.active());
    // Diff is the group's bank total minus its commitments: group 2 gives 1000 - 300 = 700, and
    // group 7, with no account, gives 0 - 50 = -50.
    QCOMPARE(gruppi, (QStringList{"2|300,00|700,00", "7|50,00|-50,00"}));
}

// The day statements for the main desk's filter and for any other desk's filter must both use the
// date index.
void TstSaldi::dayStatementsUseDateIndex() {
    Fixture fx;
    fx.loadReferenceData();
    // rows on other days, so the planner has a reason to choose
    {
        store::Transaction tx(L, {"Colonne", "Finanziario"});
        // Sixty earlier days spread over desks 1 to 3.
        for (int i = 0; i < 60; ++i) {
            addCol(1 + i % 3, i, kDay.addDays(-i - 1), "AGEN", 1, 0);
            addDrawer(1 + i % 3, i, kDay.addDays(-i - 1), 0, 1, 0, 0);
        }
        tx.commit();
    }
    // the main desk's line (Cassa <> '4' and Cassa <> '9') and any other desk's (Cassa = :Cassa)
    for (int cassa : {1, 4}) {
        for (const QString& sql : {TdmChiusura::SqlColonne(cassa), TdmChiusura::SqlCassetto(cassa),
                                   TdmChiusura::SqlFinanziario(cassa)}) {
            store::Query q(L, sql);
            TdmChiusura::ImpostaParametri(q, cassa, kDay);
            const QString plan = q.queryPlan();
            const QString what = sql + QStringLiteral("\n-> ") + plan;
            // Each plan must name IdxData and contain no line starting with SCAN. The statement
            // and its plan go into the failure message.
            QVERIFY2(plan.contains(QLatin1String("IdxData"), Qt::CaseInsensitive),
                     qPrintable(what));
            QVERIFY2(!plan.contains(QRegularExpression(QStringLiteral("^SCAN"),
                                                       QRegularExpression::MultilineOption)),
                     qPrintable(what));
        }
    }
}

// Constructing the data module creates Banche.db empty in the local directory, deletes a leftover
// Banche.PX, and reads the Euro rate. Destroying the module removes Banche.db.
void TstSaldi::bancheTableRebuiltAndRemoved() {
    Fixture fx;
    const QString banche = fx.local() + QStringLiteral("/Banche.db");
    // a stale table of another layout and its old index file are replaced
    QFile stale(fx.local() + QStringLiteral("/Banche.PX"));
    QVERIFY(stale.open(QIODevice::WriteOnly));
    stale.close();
    {
        TdmChiusura dm;
        QVERIFY(QFile::exists(banche));
        QVERIFY(!QFile::exists(fx.local() + QStringLiteral("/Banche.PX")));
        QCOMPARE(dm.ValoreEuro, 1936.27);
        QCOMPARE(dm.LocaleDir(), fx.local());
        dm.TbBanche.open();
        QCOMPARE(dm.TbBanche.recordCount(), 0);
    }
    QVERIFY(!QFile::exists(banche));
}

// A failing computation must leave the work tables of the last complete one, and the next
// computation must succeed once the cause is removed.
void TstSaldi::duplicateBankRowStopsTheComputation() {
    Fixture fx;
    fx.loadReferenceData();
    addCol(1, 1, kDay, "AGEN", 10, 0);
    TdmChiusura dm;
    ClosingCore core(dm);
    core.CalcoloSaldi(1, kDay);
    const QList<QStringList> before = columnRows(dm);
    // Before: AGEN 10 and account 1 at 0.
    QCOMPARE(before.size(), 3);
    // two accounts that differ only past the 12 characters the bank table keeps
    Fixture::addRow(L, "ContiCorrentiBancari",
                    {{"NumeroCC", "000000012345XY"},
                     {"ABI", "3069"},
                     {"CAB", "01600"},
                     {"Descrizione", "INTESA SANPAOLO C/C ORDINARIO"},
                     {"Ragioneria", 1}});
    // A new column line, so a half-done rebuild would differ from the saved rows.
    addCol(1, 2, kDay, "AGEN", 5, 0);
    QVERIFY_THROWS_EXCEPTION(store::StoreError, core.CalcoloSaldi(1, kDay));
    // nothing half computed is kept: the work tables are those of the last whole calculation
    dm.TbColonneTmp.close();
    dm.TbBanche.close();
    QCOMPARE(columnRows(dm), before);
    QCOMPARE(bankBalance(dm, kCC1), 0.0);
    // and the next calculation works once the cause is gone
    store::Query del(L, QStringLiteral("Delete From ContiCorrentiBancari Where NumeroCC = "
                                       "'000000012345XY'"));
    del.execSQL();
    // With the clashing account deleted, AGEN becomes 10 + 5 = 15.
    core.CalcoloSaldi(1, kDay);
    dm.TbColonneTmp.close();
    QStringList agen;
    for (const QStringList& row : columnRows(dm))
        if (row.first() == QStringLiteral("AGEN"))
            agen = row;
    QCOMPARE(agen.value(1), QStringLiteral("15,00"));
}

QTEST_MAIN(TstSaldi)
#include "tst_saldi.moc"
