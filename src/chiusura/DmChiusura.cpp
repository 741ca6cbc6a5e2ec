/*
 * Computes a cash desk's day balances into two local work tables, ColonneTmp with one row per
 * ledger column and Banche with one row per bank account, and holds the closing's agency lock. The
 * constructor points each table and query at its database, wires the calculated fields and the
 * Euro display formats, and then runs DmChiusuraCreate, which chooses where the work tables live,
 * reads the Euro value and rebuilds Banche. A computation needs a fixed order: AzzeraTotali first,
 * because every Calcola step adds into the totals; CreaColonneTmp and CaricaBanche next, so the
 * sums have rows to land on; and CalcolaTotaleGenerale last, because it reads the drawer and bank
 * totals. QSaldiGruppi opens and closes QDisponibilita2 through its own events, so that it can
 * compute Diff.
 */
#include "DmChiusura.h"

#include "foundation/CashDesk.h"
#include "foundation/NemboLib.h"

#include "store/AgencyLock.h"
#include "store/AliasOps.h"
#include "store/AliasRegistry.h"
#include "store/Aliases.h"
#include "store/Schema.h"
#include "store/TableFolder.h"

#include <QHash>
#include <QSet>
#include <QStringList>

namespace {

using store::kLedora;
// The constructor starts the local tables on this alias; DmChiusuraCreate may move them onto a
// work area of their own.
const QString& kLocale = store::kLedoraLocale;
// Format given to amount fields when their dataset opens: thousands separators and two decimals.
const QString kEuro = QStringLiteral("#,##0.00");

// Each string in the list becomes one line of the SQL text.
QString lines(const QStringList& l) {
    return l.join(QLatin1Char('\n'));
}

// A name the dataset does not have is skipped, so a statement that lacks one of the amount columns
// still opens.
void showAsEuro(store::Dataset& ds, const QStringList& names) {
    for (const QString& n : names)
        if (store::Field* f = ds.findField(n))
            f->displayFormat = kEuro;
}

} // namespace

// An empty work directory keeps ColonneTmp and Banche in LedoraLocale.
TdmChiusura::TdmChiusura(QObject* parent) : TdmChiusura(QString(), parent) {}

TdmChiusura::TdmChiusura(const QString& workDir, QObject* parent)
    : QObject(parent), TbColonneTmp(kLocale, QStringLiteral("ColonneTmp")),
      TbDsColonne(kLedora, QStringLiteral("DsColonne")),
      TbBanche(kLocale, QStringLiteral("Banche")),
      TbCC(kLedora, QStringLiteral("ContiCorrentiBancari")),
      TbGruppi(kLedora, QStringLiteral("Gruppi")),
      TbAge(kLedora, QStringLiteral("IntestazioneAgenzia")),
      Mov(kLedora, QStringLiteral("Movimenti")), Col(kLedora, QStringLiteral("Colonne")),
      Fin(kLedora, QStringLiteral("Finanziario")), workDir_(workDir) {
    // The day statements run on the archives; their SQL text is set for each desk just before each
    // open.
    for (store::Query* q : {&QCol, &QCassetto, &QFinanziario})
        q->setDatabaseName(kLedora);
    // DmChiusuraCreate sets these again once the local alias is known; here they start on
    // LedoraLocale.
    for (store::Query* q : {&Qimpegni, &Qdisponibilita, &QSaldiGruppi, &QDisponibilita2})
        q->setDatabaseName(kLocale);
    // TbSvuotata is given its table name before each use, so only its database is set here.
    TbSvuotata.setDatabaseName(kLedora);

    // Saldo is not in the statement; QColCalcFields computes it for each row from the two sums.
    QCol.addCalcField(QStringLiteral("Saldo"), store::FieldType::Float);
    QCol.OnCalcFields = [this](store::Dataset& ds) { QColCalcFields(ds); };

    // The committed columns of the work table (impegno = 1), ordered by their group flag.
    Qimpegni.setSQL(
        lines({QStringLiteral("select *"), QStringLiteral("from ColonneTmp "),
               QStringLiteral("where impegno = 1 "), QStringLiteral("ORDER BY  flag")}));
    // Bank balances summed per group and flag, leaving out the rows with Rag 3.
    Qdisponibilita.setSQL(
        lines({QStringLiteral("Select Rag, Gruppo, Sum(Saldo) as Tot"),
               QStringLiteral("from Banche"), QStringLiteral("where Rag <> 3"),
               QStringLiteral("Group by Gruppo, rag"), QStringLiteral("Order bY Rag")}));
    // Same statement as Qdisponibilita, but on a dataset of its own. QSaldiGruppi opens it, walks
    // it and closes it while computing Diff, so Qdisponibilita's open state and position are not
    // touched.
    QDisponibilita2.setSQL(
        lines({QStringLiteral("Select Rag, Gruppo, Sum(Saldo) as Tot"),
               QStringLiteral("from Banche"), QStringLiteral("where Rag <> 3"),
               QStringLiteral("Group by Gruppo,rag"), QStringLiteral("Order bY Rag")}));
    // Commitments summed per group, with flag 3 left out as in the bank statements; Diff sets each
    // sum against the group's bank total.
    QSaldiGruppi.setSQL(lines(
        {QStringLiteral("select Sum(SaldoColonna) as Tot, flag, Gruppo"),
         QStringLiteral("from ColonneTmp "), QStringLiteral("where impegno = 1 and flag <> 3"),
         QStringLiteral("group bY Flag, Gruppo"), QStringLiteral("ORDER BY  flag")}));
    QSaldiGruppi.addCalcField(QStringLiteral("Diff"), store::FieldType::Float);
    // Opening QSaldiGruppi first opens QDisponibilita2, and closing it closes QDisponibilita2, so
    // the bank figures are open while the Diff of each row is calculated.
    QSaldiGruppi.BeforeOpen = [this](store::Dataset& ds) { QSaldiGruppiBeforeOpen(ds); };
    QSaldiGruppi.AfterClose = [this](store::Dataset& ds) { QSaldiGruppiAfterClose(ds); };
    QSaldiGruppi.OnCalcFields = [this](store::Dataset& ds) { QSaldiGruppiCalcFields(ds); };

    // amounts are shown as Euro with two decimals
    TbColonneTmp.AfterOpen = [](store::Dataset& ds) {
        showAsEuro(ds, {QStringLiteral("ColonnaEntrata"), QStringLiteral("ColonnaUscita"),
                        QStringLiteral("SaldoColonna")});
    };
    TbBanche.AfterOpen = [](store::Dataset& ds) { showAsEuro(ds, {QStringLiteral("Saldo")}); };
    Qdisponibilita.AfterOpen = [](store::Dataset& ds) { showAsEuro(ds, {QStringLiteral("Tot")}); };
    QDisponibilita2.AfterOpen = [](store::Dataset& ds) { showAsEuro(ds, {QStringLiteral("Tot")}); };
    QSaldiGruppi.AfterOpen = [](store::Dataset& ds) {
        showAsEuro(ds, {QStringLiteral("Tot"), QStringLiteral("Diff")});
    };
    Qimpegni.AfterOpen = [](store::Dataset& ds) {
        showAsEuro(ds, {QStringLiteral("ColonnaEntrata"), QStringLiteral("ColonnaUscita"),
                        QStringLiteral("SaldoColonna")});
    };

    // Runs last because it resets the database names of the work tables and queries set above.
    DmChiusuraCreate();
}

TdmChiusura::~TdmChiusura() {
    // A destructor must not let an exception out, so a failure to remove Banche is only logged.
    try {
        DmChiusuraDestroy();
    } catch (const std::exception& e) {
        // a work table that cannot be removed now is rebuilt at the next start
        qWarning("Tabelle di lavoro non rimosse: %s", e.what());
    }
}

void TdmChiusura::DmChiusuraCreate() {
    // The work tables live in LedoraLocale, or in the work area given, opened as an alias of
    // this module's own.
    if (!workDir_.isEmpty() && !workArea_)
        workArea_ = std::make_unique<store::TableFolder>(workDir_);
    // With no work area, the work tables fall back to LedoraLocale.
    localAlias_ = workArea_ ? workArea_->alias() : kLocale;
    localeDir_ = store::AliasRegistry::directory(localAlias_);
    for (store::Table* t : {&TbColonneTmp, &TbBanche})
        t->setDatabaseName(localAlias_);
    for (store::Query* q : {&Qimpegni, &Qdisponibilita, &QSaldiGruppi, &QDisponibilita2})
        q->setDatabaseName(localAlias_);

    // Only a work area of its own gets ColonneTmp created from the schema; in LedoraLocale the
    // table is used as it is.
    if (!workDir_.isEmpty() && !TbColonneTmp.exists())
        TbColonneTmp.createTable(store::Schema::table(QStringLiteral("ColonneTmp")));

    // ValoreEuro comes from the first header row and is the divisor CalcolaTotaleGenerale uses to
    // turn Lire into Euro.
    TbAge.open();
    TbAge.first();
    ValoreEuro = TbAge[QStringLiteral("ValoreEuro")].asFloat();
    TbAge.close();
    // Banche is dropped and created empty at every start, so no rows are left from an earlier run.
    CreaBanche();
}

// The operation name the agency lock reports; for example, desk 4 gives "chiusura della cassa 4".
QString TdmChiusura::OperazioneChiusura(int cassa) {
    return QStringLiteral("chiusura della cassa %1").arg(cassa);
}

// Taking the lock again for the desk already held does nothing. For another desk the old hold is
// let go first, so at most one hold exists; if the new lock throws, none is held and
// cassaBloccata_ stays 0.
void TdmChiusura::BloccaChiusura(int cassa) {
    if (blocco_ && cassaBloccata_ == cassa)
        return;
    SbloccaChiusura();
    blocco_ = std::make_unique<store::AgencyLock>(OperazioneChiusura(cassa),
                                                  store::AgencyLock::Scope::Desk, cassa);
    cassaBloccata_ = cassa;
}

void TdmChiusura::SbloccaChiusura() {
    // Destroying the AgencyLock lets the hold go.
    blocco_.reset();
    cassaBloccata_ = 0;
}

// Returns null when the run already holds this desk's lock, so a step does not take a second hold
// against itself; the caller keeps any returned lock alive for as long as the step runs.
std::unique_ptr<store::AgencyLock> TdmChiusura::BloccoPerPasso(int cassa) {
    if (blocco_ && cassaBloccata_ == cassa)
        return nullptr;
    return std::make_unique<store::AgencyLock>(OperazioneChiusura(cassa),
                                               store::AgencyLock::Scope::Desk, cassa);
}

void TdmChiusura::DmChiusuraDestroy() {
    CancellaBanche();
}

// An open Banche is closed before its table is deleted.
void TdmChiusura::CancellaBanche() {
    if (TbBanche.active())
        TbBanche.close();
    // only when it is there
    store::AliasOps::deleteTable(localAlias_, QStringLiteral("Banche"));
}

// Deleting and then creating gives Banche the schema's columns and no rows.
void TdmChiusura::CreaBanche() {
    CancellaBanche();
    TbBanche.createTable(store::Schema::table(QStringLiteral("Banche")));
}

QHash<int, QString> TdmChiusura::DescrizioniGruppi() {
    // Clearing the index name before the walk; an already open table is rewound rather than opened
    // again.
    TbGruppi.setIndexName(QString());
    if (TbGruppi.active())
        TbGruppi.first();
    else
        TbGruppi.open();
    QHash<int, QString> gruppi;
    // Rows with a null Flag are skipped, and for a repeated Flag the first row's text wins.
    for (; !TbGruppi.eof(); TbGruppi.next()) {
        const store::Field& flag = TbGruppi[QStringLiteral("Flag")];
        // a code's first row in key order, as a look-up by the key finds it
        if (!flag.isNull() && !gruppi.contains(flag.asInteger()))
            gruppi.insert(flag.asInteger(), TbGruppi[QStringLiteral("Descrizione")].asString());
    }
    return gruppi;
}

// Rebuilds ColonneTmp from DsColonne: one row per column definition, amounts at 0, and the group
// text looked up from Gruppi by Flag.
void TdmChiusura::CreaColonneTmp() {
    // The table is emptied while closed, then opened for append, so each DsColonne row adds one
    // new row.
    TbColonneTmp.close();
    TbColonneTmp.emptyTable();
    TbColonneTmp.openForAppend();
    const QHash<int, QString> gruppi = DescrizioniGruppi();
    TbDsColonne.close(); // a walk cut short by an error leaves it open where it stopped
    for (TbDsColonne.open(); !TbDsColonne.eof(); TbDsColonne.next()) {
        TbColonneTmp.append();
        TbColonneTmp[QStringLiteral("Visualizzazione")].setValue(
            TbDsColonne[QStringLiteral("Visualizzazione")].value());
        TbColonneTmp[QStringLiteral("Colonna")].setValue(
            TbDsColonne[QStringLiteral("Colonna")].value());
        TbColonneTmp[QStringLiteral("DsCol")].setValue(
            TbDsColonne[QStringLiteral("Descrizione")].value());
        TbColonneTmp[QStringLiteral("ColonnaEntrata")].setAsFloat(0);
        TbColonneTmp[QStringLiteral("ColonnaUscita")].setAsFloat(0);
        TbColonneTmp[QStringLiteral("SaldoColonna")].setAsFloat(0);
        TbColonneTmp[QStringLiteral("Flag")].setValue(TbDsColonne[QStringLiteral("Flag")].value());
        TbColonneTmp[QStringLiteral("Impegno")].setValue(
            TbDsColonne[QStringLiteral("Impegno")].value());
        // A Flag with no Gruppi row gets an empty group text.
        TbColonneTmp[QStringLiteral("Gruppo")].setAsString(
            gruppi.value(TbColonneTmp[QStringLiteral("Flag")].asInteger()));
        TbColonneTmp.post();
    }
    TbDsColonne.close();
    // DescrizioniGruppi leaves TbGruppi open; it is closed here once the rows are built.
    TbGruppi.close();
}

// The same rebuild for Banche from ContiCorrentiBancari: amounts at 0, and Rag taken from
// Ragioneria picks the group text.
void TdmChiusura::CaricaBanche() {
    if (TbBanche.active())
        TbBanche.close();
    TbBanche.emptyTable();
    TbBanche.openForAppend();
    const QHash<int, QString> gruppi = DescrizioniGruppi();
    TbCC.close(); // a walk cut short by an error leaves it open where it stopped
    for (TbCC.open(); !TbCC.eof(); TbCC.next()) {
        TbBanche.append();
        TbBanche[QStringLiteral("Descrizione")].setValue(
            TbCC[QStringLiteral("Descrizione")].value());
        // ABI and CAB are joined with no separator; CalcolaBanche matches Finanziario's ABICAB
        // against this text.
        TbBanche[QStringLiteral("ABICAB")].setAsString(TbCC[QStringLiteral("ABI")].asString() +
                                                       TbCC[QStringLiteral("CAB")].asString());
        TbBanche[QStringLiteral("NumeroCC")].setValue(TbCC[QStringLiteral("NumeroCC")].value());
        TbBanche[QStringLiteral("Saldo")].setAsFloat(0);
        TbBanche[QStringLiteral("Rag")].setValue(TbCC[QStringLiteral("Ragioneria")].value());
        TbBanche[QStringLiteral("Gruppo")].setAsString(
            gruppi.value(TbBanche[QStringLiteral("Rag")].asInteger()));
        TbBanche.post();
    }
    TbCC.close();
    TbGruppi.close();
}

// ---------------------------------------------------------------- day statements

QStringList TdmChiusura::TabelleSaldi() {
    // The archive tables read by the day statements and by CreaColonneTmp and CaricaBanche.
    return {QStringLiteral("Colonne"), QStringLiteral("Finanziario"), QStringLiteral("DsColonne"),
            QStringLiteral("ContiCorrentiBancari"), QStringLiteral("Gruppi")};
}

// For desk 1 the line leaves out kSupplementary and kSuppletivo by value and has no parameter; for
// any other desk it reads "And Cassa = :Cassa", bound by ImpostaParametri.
QString TdmChiusura::LineaCassa(int cassa) {
    // the main desk's day takes in every desk's rows but those of the desks with dates of
    // their own
    return cassa == CashDesk::kMain ? QStringLiteral("And Cassa <> '%1' and Cassa <> '%2'")
                                          .arg(CashDesk::kSupplementary)
                                          .arg(CashDesk::kSuppletivo)
                                    : QStringLiteral("And Cassa = :Cassa");
}

// Entries and exits summed per ledger column for the day, one row per Colonna in column order.
QString TdmChiusura::SqlColonne(int cassa) {
    return lines(
        {QStringLiteral(
             "Select Sum(ColonnaEntrata) as TotEntrate, Sum(colonnaUscita) as TotUscite, Colonna"),
         QStringLiteral("From Colonne"), QStringLiteral("Where DataRegistrazione = :Data"),
         LineaCassa(cassa), QStringLiteral("Group bY Colonna"),
         QStringLiteral("Order By Colonna")});
}

// No GROUP BY, so the result is a single row: the day's drawer lines on the drawer's pseudo
// account, summed separately for cash and cheques, in Lire and in Euro.
QString TdmChiusura::SqlCassetto(int cassa) {
    return lines(
        {QStringLiteral(
             "Select Sum(ContanteLire) as CL, Sum(ContanteEuro) as CE, SUM(AssegnoLire) as AL, "
             "Sum(AssegnoEuro) as AE"),
         QStringLiteral("From Finanziario"),
         QStringLiteral("Where ABICAB = :Cassetto and NumeroCC = :ContoCassetto"),
         LineaCassa(cassa), QStringLiteral("And DataRegistrazione = :Data")});
}

// The bank side: cash in Euro summed per account, over the rows whose ABICAB and whose NumeroCC
// both differ from the drawer's.
QString TdmChiusura::SqlFinanziario(int cassa) {
    return lines({QStringLiteral("Select Sum(ContanteEuro) as CE,ABICAB,NumeroCC"),
                  QStringLiteral("From Finanziario"),
                  QStringLiteral("Where ABICAB <> :Cassetto and NumeroCC <> :ContoCassetto"),
                  LineaCassa(cassa), QStringLiteral("And DataRegistrazione = :Data"),
                  QStringLiteral("Group By ABICAB, NumeroCC"),
                  QStringLiteral("Order By ABICAB, NumeroCC")});
}

void TdmChiusura::ImpostaParametri(store::Query& q, int cassa, const QDate& data) {
    // Clearing first drops a Cassa bound for an earlier desk; the main desk's statement has no
    // :Cassa.
    q.clearParams();
    q.setParam(QStringLiteral("Data"), data);
    // the drawer's pseudo account, in the statements that split drawer and bank lines
    q.setParam(QStringLiteral("Cassetto"), CashDesk::kDrawerAbiCab);
    q.setParam(QStringLiteral("ContoCassetto"), CashDesk::kDrawerAccount);
    // Desk 1's statement names its excluded desks by value, so only the other desks bind Cassa.
    if (cassa != CashDesk::kMain)
        q.setParam(QStringLiteral("Cassa"), cassa);
}

// ---------------------------------------------------------------- computation

void TdmChiusura::AzzeraTotali() {
    // Every Calcola step adds into these, so a second computation without this reset would double
    // them.
    TotaleEntrate = TotaleUscite = TotaleSaldo = 0;
    ContantiLire = ContantiEuro = AssegniLire = AssegniEuro = 0;
    TotaleCassaLire = TotaleCassaEuro = 0;
    TotaleBanche = TotaleGenerale = 0;
}

// Sums the day per column, then writes each sum onto ColonneTmp and adds it into the day's totals.
void TdmChiusura::CalcolaColonne(int cassa, const QDate& data) {
    QCol.close();
    QCol.setSQL(SqlColonne(cassa));
    ImpostaParametri(QCol, cassa, data);
    QCol.open();
    struct Somme {
        double entrate, uscite;
    };
    // Keyed by column code; the statement groups by Colonna, so each code comes once.
    QHash<QString, Somme> perColonna;
    for (QCol.first(); !QCol.eof(); QCol.next())
        perColonna.insert(QCol[QStringLiteral("Colonna")].asString(),
                          {QCol[QStringLiteral("TotEntrate")].asFloat(),
                           QCol[QStringLiteral("TotUscite")].asFloat()});
    QCol.close();

    // Each column of the result lands on the first ColonneTmp row of its code; a code the
    // table does not hold counts nowhere.
    if (!TbColonneTmp.active())
        TbColonneTmp.open();
    // Codes already written. For two ColonneTmp rows with the same code, the first gets the sums
    // and the second keeps its zeros, so the totals count the code once.
    QSet<QString> posted;
    for (TbColonneTmp.first(); !TbColonneTmp.eof(); TbColonneTmp.next()) {
        const QString colonna = TbColonneTmp[QStringLiteral("Colonna")].asString();
        auto it = perColonna.constFind(colonna);
        if (it == perColonna.cend() || posted.contains(colonna))
            continue;
        posted.insert(colonna);
        TbColonneTmp.edit();
        TbColonneTmp[QStringLiteral("ColonnaEntrata")].setAsFloat(it->entrate);
        TbColonneTmp[QStringLiteral("ColonnaUscita")].setAsFloat(it->uscite);
        TbColonneTmp[QStringLiteral("SaldoColonna")].setAsFloat(it->entrate - it->uscite);
        TbColonneTmp.post();
        TotaleEntrate += it->entrate;
        TotaleUscite += it->uscite;
        TotaleSaldo += it->entrate - it->uscite;
    }
    // ColonneTmp is left open on its first row.
    TbColonneTmp.first();
}

// Reads the single row of drawer sums; each Lire and Euro total of the drawer is cash plus
// cheques.
void TdmChiusura::CalcolaCassetto(int cassa, const QDate& data) {
    QCassetto.close();
    QCassetto.setSQL(SqlCassetto(cassa));
    ImpostaParametri(QCassetto, cassa, data);
    QCassetto.open();
    ContantiLire = QCassetto[QStringLiteral("CL")].asFloat();
    ContantiEuro = QCassetto[QStringLiteral("CE")].asFloat();
    AssegniLire = QCassetto[QStringLiteral("AL")].asFloat();
    AssegniEuro = QCassetto[QStringLiteral("AE")].asFloat();
    // For example, 100000 Lire in cash and 50000 Lire in cheques give TotaleCassaLire 150000.
    TotaleCassaLire = ContantiLire + AssegniLire;
    TotaleCassaEuro = ContantiEuro + AssegniEuro;
    QCassetto.close();
}

void TdmChiusura::CalcolaBanche(int cassa, const QDate& data) {
    if (!TbBanche.active())
        TbBanche.open();
    QFinanziario.close();
    QFinanziario.setSQL(SqlFinanziario(cassa));
    ImpostaParametri(QFinanziario, cassa, data);
    QFinanziario.open();
    // For example, ABICAB "X1" with account "23" gives "X1|23"; the separator keeps it apart from
    // "X" with account "123".
    QHash<QString, double> perConto; // ABICAB + '|' + NumeroCC
    for (QFinanziario.first(); !QFinanziario.eof(); QFinanziario.next())
        perConto.insert(QFinanziario[QStringLiteral("ABICAB")].asString() + QLatin1Char('|') +
                            QFinanziario[QStringLiteral("NumeroCC")].asString(),
                        QFinanziario[QStringLiteral("CE")].asFloat());
    QFinanziario.close();

    // Each account of the result lands on the first Banche row with its ABICAB and number;
    // an account the table does not hold counts nowhere.
    QSet<QString> posted;
    for (TbBanche.first(); !TbBanche.eof(); TbBanche.next()) {
        const QString key = TbBanche[QStringLiteral("ABICAB")].asString() + QLatin1Char('|') +
                            TbBanche[QStringLiteral("NumeroCC")].asString();
        auto it = perConto.constFind(key);
        // An account missing from Banche, or already written once, adds nothing to TotaleBanche.
        if (it == perConto.cend() || posted.contains(key))
            continue;
        posted.insert(key);
        TbBanche.edit();
        TbBanche[QStringLiteral("Saldo")].setAsFloat(*it);
        TbBanche.post();
        TotaleBanche += *it;
    }
    // Banche is left open on its first row.
    TbBanche.first();
}

void TdmChiusura::CalcolaTotaleGenerale() {
    // Only the Lire part is converted and passed to RoundTo2; the Euro drawer amounts and the
    // banks are added as they are. Example: Lire 300000 at ValoreEuro 2000 is 150, plus 20 cash,
    // 30 cheques and 100 in banks, gives 300.
    TotaleGenerale = RoundTo2((ContantiLire + AssegniLire) / ValoreEuro) + ContantiEuro +
                     AssegniEuro + TotaleBanche;
}

// ---------------------------------------------------------------- events

void TdmChiusura::QColCalcFields(store::Dataset& ds) {
    // For example, 500 in and 120 out give a Saldo of 380.
    ds[QStringLiteral("Saldo")].setAsFloat(ds[QStringLiteral("TotEntrate")].asFloat() -
                                           ds[QStringLiteral("TotUscite")].asFloat());
}

void TdmChiusura::QSaldiGruppiBeforeOpen(store::Dataset&) {
    // Opened before QSaldiGruppi, so QSaldiGruppiCalcFields finds the bank totals active from its
    // first row.
    QDisponibilita2.open();
}

void TdmChiusura::QSaldiGruppiAfterClose(store::Dataset&) {
    QDisponibilita2.close();
}

void TdmChiusura::QSaldiGruppiCalcFields(store::Dataset& ds) {
    // the bank availability of the group less its commitments; no bank account of the
    // group reads as 0 on the bank side
    const int flag = ds[QStringLiteral("flag")].asInteger();
    double banche = 0;
    if (QDisponibilita2.active()) {
        for (QDisponibilita2.first(); !QDisponibilita2.eof(); QDisponibilita2.next()) {
            if (QDisponibilita2[QStringLiteral("Rag")].asInteger() == flag) {
                banche = QDisponibilita2[QStringLiteral("Tot")].asFloat();
                break;
            }
        }
        // Rewound after each search, so the dataset is left on its first row.
        QDisponibilita2.first();
    }
    ds[QStringLiteral("Diff")].setAsFloat(banche - ds[QStringLiteral("Tot")].asFloat());
}
