// The carry-forward registration and the agency header's move to the next day, case by case,
// its all-or-nothing write, and the agency lock it holds.
#include "ClosingCore.h"
#include "DmChiusura.h"
#include "Fixture.h"

#include "foundation/Clock.h"
#include "foundation/NemboLib.h"

#include "store/AgencyLock.h"
#include "store/Connection.h"
#include "store/Query.h"
#include "store/StoreError.h"
#include "store/Table.h"

#include <QtTest>

namespace {

// The store alias that every helper here writes and reads through.
const QString L = QStringLiteral("Ledora");
// init pins the clock to this moment, so the carry-forward's DataOperazione and OraOperazione are
// expected as 11/12/2001 and 18:30:05 in cases().
const QDateTime kNow(QDate(2001, 12, 11), QTime(18, 30, 5));

// Same dd/MM/yyyy text used by headerSnapshot and the expected row strings, so dates compare as
// plain text.
QString d(const QDate& date) {
    return date.toString(QStringLiteral("dd/MM/yyyy"));
}

// One column line with causale GIRO. The checks filter on MO01, so these input lines never show up
// among the carried rows.
void addCol(int cassa, int num, const QDate& day, const QString& colonna, double in, double out) {
    Fixture::addRow(L, "Colonne",
                    {{"Cassa", cassa},
                     {"NumeroRegistrazione", num},
                     {"DataRegistrazione", day},
                     {"Colonna", colonna},
                     {"Polizza", "00000000"},
                     {"Quietanza", "0000000000"},
                     {"ColonnaEntrata", in},
                     {"ColonnaUscita", out},
                     {"CausaleMastrino", "GIRO"}});
}

// The four amounts go into ContanteLire, ContanteEuro, AssegnoLire and AssegnoEuro in that order;
// Ragioneria is always 1.
void addFin(int cassa, int num, const QDate& day, const QString& abicab, const QString& cc,
            double cl, double ce, double al, double ae) {
    Fixture::addRow(L, "Finanziario",
                    {{"Cassa", cassa},
                     {"NumeroRegistrazione", num},
                     {"DataRegistrazione", day},
                     {"ABICAB", abicab},
                     {"NumeroCC", cc},
                     {"Ragioneria", 1},
                     {"ContanteLire", cl},
                     {"ContanteEuro", ce},
                     {"AssegnoLire", al},
                     {"AssegnoEuro", ae}});
}

// The day of desk `cassa`: AGEN ends negative, CASS does not move, SOSP positive; a drawer in
// Lire and Euro; one known and one unknown bank account.
void fillDay(int cassa, const QDate& day) {
    // Both tables are written under one transaction that is committed after the five rows.
    store::Transaction tx(L, {"Colonne", "Finanziario"});
    // AGEN balance 100 - 250 = -150, SOSP +40, CASS untouched: the day's TotaleSaldo is -150 + 40
    // = -110, as cases() checks.
    addCol(cassa, 1, day, "AGEN", 100, 250);
    addCol(cassa, 2, day, "SOSP", 40, 0);
    // The drawer key, with Lire fractions left in, so the carried row can show that nothing is
    // converted or rounded.
    addFin(cassa, 1, day, "000000001", "00000000000000000000", 100000.4, 12.5, 5000, 7.25);
    // The same registration number is used twice. Only the first account belongs to the reference
    // data; the carried rows expected in cases() leave 999999999 out.
    addFin(cassa, 2, day, "306901600", "000000012345", 0, 500, 0, 0);
    addFin(cassa, 2, day, "999999999", "000000000777", 0, 99, 0, 0);
    tx.commit();
}

// The header fields that a carry-forward may touch, in one string, so a whole header state is
// compared in one go.
QString headerSnapshot() {
    return QStringLiteral("DL=%1 D4=%2 D9=%3 A=%4 N1=%5 N2=%6 N3=%7 N4=%8 N9=%9")
        .arg(d(Fixture::header("DataDiLavoro").toDate()), d(Fixture::header("DataCassa4").toDate()),
             d(Fixture::header("DataCassa9").toDate()), Fixture::header("AnnoDiLavoro").toString())
        .arg(Fixture::header("NumRegCassa1").toInt())
        .arg(Fixture::header("NumRegCassa2").toInt())
        .arg(Fixture::header("NumRegCassa3").toInt())
        .arg(Fixture::header("NumRegCassa4").toInt())
        .arg(Fixture::header("NumRegCassa9").toInt());
}

// Rows of a table as text, in the order they were written.
QStringList rows(const QString& sql, const QStringList& fields) {
    // Null fields become "-", date fields go through d(), and all others use asString. Rows keep
    // the order of the SQL, so callers add "order by" where it matters.
    store::Query q(L, sql);
    q.open();
    QStringList out;
    for (q.first(); !q.eof(); q.next()) {
        QStringList v;
        for (const QString& f : fields) {
            const store::Field& fld = q[f];
            v << (fld.isNull()                           ? QStringLiteral("-")
                  : fld.type() == store::FieldType::Date ? d(fld.asDate())
                                                         : fld.asString());
        }
        out << v.join('|');
    }
    q.close();
    return out;
}

// Row count of a whole table, used to prove that nothing was written.
int total(const QString& table) {
    return Fixture::count(L, table);
}

} // namespace

class TstRiporto : public QObject {
    Q_OBJECT
private slots:
    // Every test runs with the clock fixed at kNow; cleanup clears the clock with a null
    // QDateTime.
    void init() { Clock::setNow(kNow); }
    void cleanup() { Clock::setNow(QDateTime()); }
    void cases_data();
    void cases();
    void nextDayStartsFromCarriedBalances();
    void suppletivoAdvancesMainCounter();
    void failedLastWriteLeavesEverythingAsItWas();
    void refusedTargetsWriteNothing();
    void notWhileAnotherOperationRuns();
};

// op is the desk being closed and target is the desk that receives the balances. numero, dataReg
// and descrizione are the expected key and text of the carried registration.
void TstRiporto::cases_data() {
    QTest::addColumn<int>("op");
    QTest::addColumn<int>("target");
    QTest::addColumn<QDate>("closing");
    QTest::addColumn<QDate>("opening");
    QTest::addColumn<QString>("headerAfter");
    QTest::addColumn<int>("numero");
    QTest::addColumn<QDate>("dataReg");
    QTest::addColumn<QString>("descrizione");

    // c and o are consecutive days. ye and ny go from 31/12 to 02/01, skipping the 1st and
    // crossing into a new year.
    const QDate c(2001, 12, 11), o(2001, 12, 12);
    const QDate ye(2001, 12, 31), ny(2002, 1, 2);
    // before: DL, D4, D9 = the closing date of the row's own desk, the others 01/12/2001;
    // A=2001, N1=41 N2=12 N3=13 N4=4 N9=9
    QTest::newRow("1 -> 1")
        << 1 << 1 << c << o
        << "DL=12/12/2001 D4=01/12/2001 D9=01/12/2001 A=2001 N1=41 N2=12 N3=13 N4=4 N9=9" << 0 << o
        << "Riporto Saldi";
    // Desk 1 into desk 4: DL and D4 both move to the opening date, desk 4's counter takes desk 1's
    // 41, and N1 goes to 0.
    QTest::newRow("1 -> 4")
        << 1 << 4 << c << o
        << "DL=12/12/2001 D4=12/12/2001 D9=01/12/2001 A=2001 N1=0 N2=12 N3=13 N4=41 N9=9" << 0 << o
        << "Riporto Saldi";
    // Desk 1 into desk 9: D9 and the registration take the closing date, not the opening. N9 takes
    // 41 and N1 goes to 0.
    QTest::newRow("1 -> 9")
        << 1 << 9 << c << o
        << "DL=12/12/2001 D4=01/12/2001 D9=11/12/2001 A=2001 N1=0 N2=12 N3=13 N4=4 N9=41" << 0 << c
        << "Riporto Saldi";
    // Desk 4 into itself moves only D4, and every counter keeps its value.
    QTest::newRow("4 -> 4")
        << 4 << 4 << c << o
        << "DL=01/12/2001 D4=12/12/2001 D9=01/12/2001 A=2001 N1=41 N2=12 N3=13 N4=4 N9=9" << 0 << o
        << "Riporto Saldi";
    // Desk 9 into desk 1: N1 goes from 41 to 42 and the registration takes 42 with the "da
    // Suppletivo" text, while DL and D9 stay where they were.
    QTest::newRow("9 -> 1")
        << 9 << 1 << c << o
        << "DL=01/12/2001 D4=01/12/2001 D9=11/12/2001 A=2001 N1=42 N2=12 N3=13 N4=4 N9=9" << 42 << o
        << "Riporto Saldi da Suppletivo";
    // Crossing the year sets A=2002 and resets N1, N2 and N3 to 0, leaving N4 and N9 alone.
    QTest::newRow("1 -> 1 into a new year")
        << 1 << 1 << ye << ny
        << "DL=02/01/2002 D4=01/12/2001 D9=01/12/2001 A=2002 N1=0 N2=0 N3=0 N4=4 N9=9" << 0 << ny
        << "Riporto Saldi";
    // Into desk 9 across the year, N9 still takes 41 and D9 and the registration stay on 31/12.
    QTest::newRow("1 -> 9 into a new year: desk 9 keeps the old year's number")
        << 1 << 9 << ye << ny
        << "DL=02/01/2002 D4=01/12/2001 D9=31/12/2001 A=2002 N1=0 N2=0 N3=0 N4=4 N9=41" << 0 << ye
        << "Riporto Saldi";
    // Desk 4 crossing the year moves only D4, and A stays 2001.
    QTest::newRow("4 -> 4 into a new year changes no year")
        << 4 << 4 << ye << ny
        << "DL=01/12/2001 D4=02/01/2002 D9=01/12/2001 A=2001 N1=41 N2=12 N3=13 N4=4 N9=9" << 0 << ny
        << "Riporto Saldi";
}

void TstRiporto::cases() {
    QFETCH(int, op);
    QFETCH(int, target);
    QFETCH(QDate, closing);
    QFETCH(QDate, opening);
    QFETCH(QString, headerAfter);
    QFETCH(int, numero);
    QFETCH(QDate, dataReg);
    QFETCH(QString, descrizione);

    // The fixture is built with the closing desk as its argument.
    Fixture fx(op);
    fx.loadReferenceData();
    const QDate other(2001, 12, 1);
    // Only the closing desk's own date holds the closing date; the others sit at 01/12/2001, so
    // the expected header shows exactly which fields the step moved.
    Fixture::setHeader({{"DataDiLavoro", op == 1 ? closing : other},
                        {"DataCassa4", op == 4 ? closing : other},
                        {"DataCassa9", op == 9 ? closing : other},
                        {"AnnoDiLavoro", "2001"},
                        {"NumRegCassa1", 41},
                        {"NumRegCassa2", 12},
                        {"NumRegCassa3", 13},
                        {"NumRegCassa4", 4},
                        {"NumRegCassa9", 9}});
    fillDay(op, closing);

    TdmChiusura dm;
    ClosingCore core(dm);
    // Balances are computed before every carry-forward; -110 checks the figures built by fillDay.
    core.CalcoloSaldi(op, closing);
    QCOMPARE(dm.TotaleSaldo, -110.0);
    core.RiportoSaldi(op, target, closing, closing, opening);

    QCOMPARE(headerSnapshot(), headerAfter);

    // Restricts each query to the carry-forward's own rows, since fillDay wrote only GIRO lines.
    const QString key = QStringLiteral(" where CausaleMastrino = 'MO01'");
    // Exactly one registration: total -110, date and time from kNow, not reversed, and with null
    // Agente and ImpR.
    QCOMPARE(rows("select * from Movimenti" + key,
                  {"Cassa", "NumeroRegistrazione", "DataRegistrazione", "TotaleOperazione",
                   "DataOperazione", "OraOperazione", "DescrizioneOperazione", "Storno", "Stornato",
                   "Agente", "ImpR"}),
             QStringList{QStringLiteral("%1|%2|%3|-110|11/12/2001|18:30:05|%4|False|False|-|-")
                             .arg(target)
                             .arg(numero)
                             .arg(d(dataReg), descrizione)});

    // Key prefix shared by every expected column and account row.
    const QString reg = QStringLiteral("%1|%2|%3").arg(target).arg(numero).arg(d(dataReg));
    // every column, zero balances included, negative balances as negative entries
    QCOMPARE(rows("select * from Colonne" + key + " order by Riga",
                  {"Cassa", "NumeroRegistrazione", "DataRegistrazione", "Colonna",
                   "DescrizioneOperazione", "Polizza", "Quietanza", "ColonnaEntrata",
                   "ColonnaUscita", "Spef"}),
             (QStringList{reg + "|AGEN|" + descrizione + "|00000000|0000000000|-150|-|-",
                          reg + "|CASS|" + descrizione + "|00000000|0000000000|0|-|-",
                          reg + "|SOSP|" + descrizione + "|00000000|0000000000|40|-|-"}));
    // the drawer unconverted and unrounded, then every known account in Banche's order
    const QString dates = QStringLiteral("|%1|%1|MO01|").arg(d(dataReg));
    // The drawer comes first with its amounts exactly as entered. Then comes every known account
    // in Banche order (BPM, INTESA, MPS, with groups 2, 1, 3), even at zero, carrying only the
    // Euro cash field. The unknown 999999999 account is absent.
    QCOMPARE(
        rows("select * from Finanziario" + key + " order by Riga",
             {"Cassa", "NumeroRegistrazione", "DataRegistrazione", "ABICAB", "NumeroCC",
              "Ragioneria", "DataValuta", "DataEC", "CausaleMastrino", "ContanteLire",
              "ContanteEuro", "AssegnoLire", "AssegnoEuro"}),
        (QStringList{reg + "|000000001|00000000000000000000|1" + dates + "100000,4|12,5|5000|7,25",
                     reg + "|503411700|000000067890|2" + dates + "-|0|-|-",
                     reg + "|306901600|000000012345|1" + dates + "-|500|-|-",
                     reg + "|103002800|000000099999|3" + dates + "-|0|-|-"}));
}

// After the carry-forward, computing the next day with no other rows must rebuild the same totals
// from the carried lines alone.
void TstRiporto::nextDayStartsFromCarriedBalances() {
    Fixture fx(1);
    fx.loadReferenceData();
    const QDate c(2001, 12, 11), o(2001, 12, 12);
    fillDay(1, c);
    TdmChiusura dm;
    ClosingCore core(dm);
    // Held by value, so it keeps the first calculation's figures after the second call.
    const ClosingFigures before = core.CalcoloSaldi(1, c);
    core.RiportoSaldi(1, 1, c, c, o);
    // the next day with no other registration shows the same balances
    const ClosingFigures after = core.CalcoloSaldi(1, o);
    QCOMPARE(after.TotaleSaldo, before.TotaleSaldo);
    QCOMPARE(after.TotaleGenerale, before.TotaleGenerale);
    QCOMPARE(after.TotaleCassaLire, before.TotaleCassaLire);
    QCOMPARE(after.TotaleBanche, before.TotaleBanche);
    // -110 comes back as entries, not as a saldo: AGEN's -150 and SOSP's 40 were written as
    // ColonnaEntrata.
    QCOMPARE(dm.TotaleEntrate, -110.0); // balances come back as entries
}

// A suppletivo carry-forward takes the next number of desk 1, so a later desk 1 posting must
// continue from there.
void TstRiporto::suppletivoAdvancesMainCounter() {
    Fixture fx(9);
    fx.loadReferenceData();
    const QDate c(2001, 12, 11), o(2001, 12, 12);
    // With NumRegCassa1 at 7, the carried registration on desk 1 is expected to get 8, dated the
    // opening day.
    Fixture::setHeader({{"NumRegCassa1", 7}, {"DataCassa9", c}, {"DataDiLavoro", o}});
    fillDay(9, c);
    TdmChiusura dm;
    ClosingCore core(dm);
    core.CalcoloSaldi(9, c);
    core.RiportoSaldi(9, 1, c, c, o);
    QCOMPARE(rows("select * from Movimenti where Cassa = 1",
                  {"NumeroRegistrazione", "DataRegistrazione"}),
             QStringList{"8|12/12/2001"});
    // the next giro of desk 1 on that date takes the following number and posts cleanly
    store::Table header(L, "IntestazioneAgenzia");
    // The counter now stands at 8, so the next number is 9. The row added with it brings Movimenti
    // to two rows: the carry-forward and the giro.
    const int next = NextRegistrationNumber(header, 1);
    QCOMPARE(next, 9);
    Fixture::addRow(L, "Movimenti",
                    {{"Cassa", 1},
                     {"NumeroRegistrazione", next},
                     {"DataRegistrazione", o},
                     {"CausaleMastrino", "GIRO"}});
    QCOMPARE(total("Movimenti"), 2);
}

// The carry-forward writes header and three tables as one unit. When its last insert fails, no
// table and no header field may change.
void TstRiporto::failedLastWriteLeavesEverythingAsItWas() {
    Fixture fx(9);
    fx.loadReferenceData();
    const QDate c(2001, 12, 11), o(2001, 12, 12);
    Fixture::setHeader({{"NumRegCassa1", 7}, {"DataCassa9", c}, {"DataDiLavoro", o}});
    fillDay(9, c);
    // The last line written is the account last in Banche's order (MPS) on desk 1 at the
    // opening date: a unique key over those fields and a row already holding them make
    // exactly that insert fail.
    if (Fixture::onServer()) {
        store::Query unique(L, "CREATE UNIQUE INDEX IdxUnico ON Finanziario "
                               "(Cassa, DataRegistrazione, ABICAB, NumeroCC)");
        unique.execSQL();
    } else {
        store::Connection& conn = store::Connection::forAlias(L);
        conn.attach("Finanziario");
        conn.exec("CREATE UNIQUE INDEX \"Finanziario\".\"IdxUnico\" ON \"Finanziario\" "
                  "(Cassa, DataRegistrazione, ABICAB, NumeroCC)");
    }
    // Takes the key (desk 1, opening date, MPS account) that the final account row of the
    // carry-forward needs.
    addFin(1, 500, o, "103002800", "000000099999", 0, 1, 0, 0);
    const QString headerBefore = headerSnapshot();
    // Counts and header taken after the obstacle row, so they are the state the failed run must
    // leave.
    const int mov = total("Movimenti"), col = total("Colonne"), fin = total("Finanziario");

    TdmChiusura dm;
    ClosingCore core(dm);
    core.CalcoloSaldi(9, c);
    bool failed = false;
    try {
        core.RiportoSaldi(9, 1, c, c, o);
    } catch (const store::StoreError& e) {
        failed = true;
        // The store's error text for the key clash is expected to mention "chiave".
        QVERIFY2(e.message().contains(QLatin1String("chiave")), qPrintable(e.message()));
    }
    QVERIFY(failed);
    QCOMPARE(headerSnapshot(), headerBefore);
    QCOMPARE(total("Movimenti"), mov);
    QCOMPARE(total("Colonne"), col);
    QCOMPARE(total("Finanziario"), fin);
    // The data module's tables must also be left closed after the failure.
    QVERIFY(!dm.Mov.active() && !dm.Col.active() && !dm.Fin.active() && !dm.TbAge.active());

    // with the obstacle gone the same carry-forward goes through
    store::Query del(L, "delete from Finanziario where NumeroRegistrazione = 500");
    del.execSQL();
    // Recomputed before retrying, as each carry-forward here follows a CalcoloSaldi.
    core.CalcoloSaldi(9, c);
    core.RiportoSaldi(9, 1, c, c, o);
    QCOMPARE(Fixture::header("NumRegCassa1").toInt(), 8);
    // One row less for the deleted obstacle, plus the drawer and three accounts of the
    // carry-forward.
    QCOMPARE(total("Finanziario"), fin - 1 + 4);
}

// Every pair outside 1->1, 1->4, 1->9, 4->4 and 9->1 must be refused before anything is written.
void TstRiporto::refusedTargetsWriteNothing() {
    Fixture fx(1);
    fx.loadReferenceData();
    const QDate c(2001, 12, 11), o(2001, 12, 12);
    TdmChiusura dm;
    ClosingCore core(dm);
    core.CalcoloSaldi(1, c);
    const QString headerBefore = headerSnapshot();
    const QList<QPair<int, int>> refused{{1, 2}, {1, 3}, {4, 1}, {4, 9},
                                         {9, 9}, {9, 4}, {2, 1}, {3, 3}};
    for (const auto& [op, target] : refused) {
        QVERIFY(!ClosingCore::RiportoAmmesso(op, target));
        // Refusal is both reported by RiportoAmmesso and raised as a StoreError by RiportoSaldi
        // itself. The empty tables afterwards show nothing was written for any pair.
        QVERIFY_THROWS_EXCEPTION(store::StoreError, core.RiportoSaldi(op, target, c, c, o));
    }
    QCOMPARE(headerSnapshot(), headerBefore);
    QCOMPARE(total("Movimenti"), 0);
    QCOMPARE(total("Colonne"), 0);
    QCOMPARE(total("Finanziario"), 0);
}

// While another workstation merges, the carry-forward is refused naming it and writes nothing;
// while it runs, nobody posts on the desk; afterwards it goes through.
void TstRiporto::notWhileAnotherOperationRuns() {
    Fixture fx(1);
    fx.loadReferenceData();
    const QDate c(2001, 12, 11), o(2001, 12, 12);
    fillDay(1, c);
    TdmChiusura dm;
    ClosingCore core(dm);
    core.CalcoloSaldi(1, c);
    const QString headerBefore = headerSnapshot();
    const int mov = total("Movimenti"), col = total("Colonne"), fin = total("Finanziario");
    {
        // Holding another operation's agency lock for this scope; it is released at the closing
        // brace.
        store::AgencyLock merge(QStringLiteral("fusione"));
        QString why;
        try {
            core.RiportoSaldi(1, 1, c, c, o);
        } catch (const store::StoreError& e) {
            why = e.message();
        }
        // The message names the refused operation for desk 1 and the running «fusione».
        QVERIFY2(why.startsWith(QStringLiteral("«chiusura della cassa 1» non è possibile ora: è "
                                               "in corso «fusione» sulla postazione")),
                 qPrintable(why));
        QCOMPARE(headerSnapshot(), headerBefore);
        QCOMPARE(total("Movimenti"), mov);
        QCOMPARE(total("Colonne"), col);
        QCOMPARE(total("Finanziario"), fin);
    }
    // the run of a window holds the lock already: the step takes no second one
    dm.BloccaChiusura(1);
    QVERIFY_THROWS_EXCEPTION(store::StoreError, store::DeskPostingLock(1));
    core.RiportoSaldi(1, 1, c, c, o);
    dm.SbloccaChiusura();
    QCOMPARE(total("Movimenti"), mov + 1);
    QCOMPARE(Fixture::header("DataDiLavoro").toDate(), o);
    // After SbloccaChiusura, taking the posting lock of desk 1 succeeds again.
    store::DeskPostingLock posting(1);
}

QTEST_MAIN(TstRiporto)
#include "tst_riporto.moc"
