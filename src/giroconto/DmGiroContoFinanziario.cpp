#include "DmGiroContoFinanziario.h"

#include "DmCoge.h"
#include "FrmTrasferimentoCoge.h"

#include "foundation/AgencyHeader.h"
#include "foundation/CashDesk.h"
#include "foundation/Clock.h"
#include "foundation/Lookups.h"
#include "foundation/NemboLib.h"
#include "store/AgencyLock.h"
#include "store/AliasOps.h"
#include "store/Aliases.h"
#include "store/Format.h"
#include "store/Query.h"
#include "store/ReadTransaction.h"
#include "store/Schema.h"
#include "store/StoreError.h"
#include "store/Table.h"

#include <QDir>
#include <QScopeGuard>
#include <cfenv>
#include <cmath>

using store::Dataset;
using store::Table;

namespace {

const QString& kLocal = store::kLedoraLocale;
using store::kLedora;
const QString kCompPolizza = QStringLiteral("99999999");
const QString kCompQuietanza = QStringLiteral("9999999999");

// The values of one row by field name.
using RowValues = QHash<QString, QVariant>;

RowValues currentRow(Table& t) {
    RowValues r;
    for (int i = 0; i < t.fieldCount(); ++i)
        r.insert(t.fields(i).name(), t.fields(i).value());
    return r;
}

// Saves a row still being edited (an untouched new row is dropped); a closed table holds
// none.
void settle(Table& t) {
    while (t.active() && t.editing())
        t.checkBrowseMode(); // an after-post rule may append the next row at once
}

// Every row from the first, the table opened when it is closed.
QVector<RowValues> readAll(Table& t) {
    QVector<RowValues> rows;
    for (t.active() ? t.first() : t.open(); !t.eof(); t.next())
        rows.append(currentRow(t));
    return rows;
}

double num(const RowValues& r, const char* field) {
    return r.value(QLatin1String(field)).toDouble();
}

// Whole Lire, a half going to the even neighbour.
double roundHalfEven(double v) {
    const int mode = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const double r = std::nearbyint(v);
    std::fesetround(mode);
    return r;
}

double sumOf(store::Query& q, int field) {
    const QVariant v = q.fields(field).value();
    return v.isNull() ? 0.0 : v.toDouble();
}

} // namespace

TDmGiroContoFinanziario::TDmGiroContoFinanziario(QObject* parent)
    : QObject(parent), TbMovimentiTmp(new Table(kLocal, QStringLiteral("MovimentiTmp"), this)),
      TbColonneTmp(new Table(kLocal, QStringLiteral("ColonneTmp"), this)),
      TbFinanziarioTmp(new Table(kLocal, QStringLiteral("FinanziarioTmp"), this)),
      TbAssegniTmp(new Table(kLocal, QStringLiteral("AssegniTmp"), this)),
      TbCassettoTmp(new Table(kLocal, QStringLiteral("CassettoTmp"), this)),
      TbMovimenti(new Table(kLedora, QStringLiteral("Movimenti"), this)),
      TbColonne(new Table(kLedora, QStringLiteral("Colonne"), this)),
      TbFinanziario(new Table(kLedora, QStringLiteral("Finanziario"), this)),
      TbAssegni(new Table(kLedora, QStringLiteral("Assegni"), this)),
      TbDsColonne(new Table(kLedora, QStringLiteral("DsColonne"), this)),
      TbCausaliMastrino(new Table(kLedora, QStringLiteral("CausaliMastrino"), this)),
      TbAbi(new Table(kLedora, QStringLiteral("Abi"), this)),
      TbContiCorrentiBancari(new Table(kLedora, QStringLiteral("ContiCorrentiBancari"), this)),
      TbZone(new Table(kLedora, QStringLiteral("Zone"), this)),
      TbIntestazioneAgenzia(new Table(kLedora, QStringLiteral("IntestazioneAgenzia"), this)) {
    TbMovimentiTmp->OnNewRecord = [this](Dataset& ds) { TbMovimentiTmpNewRecord(ds); };
    TbColonneTmp->OnNewRecord = [this](Dataset& ds) { TbColonneTmpNewRecord(ds); };
    TbColonneTmp->BeforePost = [this](Dataset& ds) { TbColonneTmpBeforePost(ds); };
    TbFinanziarioTmp->OnNewRecord = [this](Dataset& ds) { TbFinanziarioTmpNewRecord(ds); };
    TbFinanziarioTmp->AfterPost = [this](Dataset& ds) { TbFinanziarioTmpAfterPost(ds); };
    TbAssegniTmp->OnNewRecord = [this](Dataset& ds) { TbAssegniTmpNewRecord(ds); };
    TbAssegniTmp->BeforePost = [this](Dataset& ds) { TbAssegniTmpBeforePost(ds); };
    TbAssegniTmp->AfterPost = [this](Dataset& ds) { TbAssegniTmpAfterPost(ds); };
    // Amounts typed into a column row: an empty text is 0.
    TbColonneTmp->AfterOpen = [](Dataset& ds) {
        auto amountText = [](store::Field& f, const QString& text) {
            const QString t = text.trimmed();
            f.setAsFloat(t.isEmpty() ? 0.0 : store::strToFloat(t));
        };
        ds.fieldByName(QStringLiteral("ColonnaEntrata")).OnSetText =
            amountText; // TbColonneTmpColonnaEntrataSetText
        ds.fieldByName(QStringLiteral("ColonnaUscita")).OnSetText =
            amountText; // TbColonneTmpColonnaUscitaSetText
    };
    AccountingLink = [this](const CogeCall& c) { defaultAccountingLink(c); };
    CreateDrawerTable(); // DmRendicontiCreate
}

TDmGiroContoFinanziario::~TDmGiroContoFinanziario() {
    try {
        DeleteDrawerTable(); // DmRendicontiDestroy
    } catch (const store::StoreError&) {
        // the files go with the next start at the latest
    }
}

void TDmGiroContoFinanziario::ReadHeader() {
    const AgencyHeaderInfo h = ReadAgencyHeader(kLedora);
    if (!h.present)
        return;
    Cassa = h.cassaOperativa;
    ValoreEuro = h.valoreEuro;
    CogeOn = CogeEnabled(h);
    AgencyText = h.descrizioneAG;
    DeskText = h.cassaText;
}

// ---------------------------------------------------------------- work tables

void TDmGiroContoFinanziario::DeleteDrawerTable() {
    TbCassettoTmp->close();
    store::AliasOps::deleteTable(kLocal, QStringLiteral("CassettoTmp"));
}

void TDmGiroContoFinanziario::CreateDrawerTable() {
    DeleteDrawerTable();
    store::TableDef def = store::Schema::table(QStringLiteral("CassettoTmp"));
    def.name = QStringLiteral("CassettoTmp");
    store::AliasOps::createTable(kLocal, def);
}

void TDmGiroContoFinanziario::OpenWorkTables() {
    TbMovimentiTmp->close();
    TbMovimentiTmp->emptyTable();
    TbMovimentiTmp->open();
    TbCausaliMastrino->open();
    TbZone->open();
    TbFinanziarioTmp->close();
    TbFinanziarioTmp->emptyTable();
}

void TDmGiroContoFinanziario::BuildColumnRows() {
    TbColonneTmp->close();
    TbColonneTmp->emptyTable();
    TbColonneTmp->openForAppend();
    TbDsColonne->close(); // a walk cut short by an error leaves it open where it stopped
    for (TbDsColonne->open(); !TbDsColonne->eof(); TbDsColonne->next()) {
        TbColonneTmp->append();
        (*TbColonneTmp)["Visualizzazione"].setAsInteger(
            (*TbDsColonne)["Visualizzazione"].asInteger());
        (*TbColonneTmp)["Colonna"].setAsString((*TbDsColonne)["Colonna"].asString());
        (*TbColonneTmp)["DsCol"].setAsString((*TbDsColonne)["Descrizione"].asString());
        TbColonneTmp->post();
    }
    TbDsColonne->close();
}

void TDmGiroContoFinanziario::EmptyMoneyTables() {
    for (Table* t : {TbAssegniTmp, TbCassettoTmp, TbFinanziarioTmp}) {
        t->close();
        t->emptyTable();
    }
}

QString TDmGiroContoFinanziario::CausaleDescription(const QString& code) {
    if (!TbCausaliMastrino->active())
        TbCausaliMastrino->open();
    TbCausaliMastrino->findKey({code});
    return (*TbCausaliMastrino)["Descrizione"].asString();
}

bool TDmGiroContoFinanziario::CausaleExists(const QString& code) {
    if (code.isEmpty())
        return false;
    if (!TbCausaliMastrino->active())
        TbCausaliMastrino->open();
    return TbCausaliMastrino->findKey({code});
}

bool TDmGiroContoFinanziario::IsCarryForwardReason(const QString& code) {
    return code.trimmed().compare(QLatin1String("MO01"), Qt::CaseInsensitive) == 0;
}

QString TDmGiroContoFinanziario::CarryForwardRefusal() {
    return QStringLiteral(
               "Impossibile effettuare una registrazione di Riporto Saldi con questo Programma!") +
           QLatin1Char('\r') +
           QStringLiteral("Utilizzare il programma 'Operazioni sulle Colonne'.");
}

QStringList TDmGiroContoFinanziario::WorkTableNames() {
    return {QStringLiteral("MovimentiTmp"), QStringLiteral("ColonneTmp"),
            QStringLiteral("AssegniTmp"), QStringLiteral("CassettoTmp"),
            QStringLiteral("FinanziarioTmp")};
}

void TDmGiroContoFinanziario::NewRegistration() {
    // the work tables are refilled in one local transaction: one write to the disk, not twenty
    store::Transaction tx(kLocal, WorkTableNames());
    refillWorkTables();
    tx.commit();
}

void TDmGiroContoFinanziario::refillWorkTables() {
    TbMovimentiTmp->close();
    TbMovimentiTmp->emptyTable();
    TbMovimentiTmp->open();
    TbMovimentiTmp->insert();
    BuildColumnRows();
}

// ---------------------------------------------------------------- imbalance

double TDmGiroContoFinanziario::ComputeImbalance(double* columnsNet) {
    store::Query q(
        kLocal, QStringLiteral(
                    "Select Sum(ColonnaEntrata) as TotEntrate, Sum(ColonnaUscita) as TotUscite  \n"
                    "from ColonneTmp"));
    q.open();
    const double totEntrate = sumOf(q, 0), totUscite = sumOf(q, 1);
    q.close();
    q.setSQL(QStringLiteral("Select Sum(ContanteEuro) as FCE  \nfrom FinanziarioTmp"));
    q.open();
    const double fce = sumOf(q, 0);
    q.close();
    q.setSQL(QStringLiteral("Select Sum(ContanteLire) as CCL, Sum(ContanteEuro) as CCE,\n"
                            "Sum(AssegnoLire) as CAL, Sum(AssegnoEuro) as CAE  \n"
                            "from CassettoTmp"));
    q.open();
    const double ccl = sumOf(q, 0), cce = sumOf(q, 1), cal = sumOf(q, 2), cae = sumOf(q, 3);
    q.close();

    ColumnsNet = totEntrate - totUscite;
    if (columnsNet)
        *columnsNet = ColumnsNet;
    long double r = totEntrate;
    r -= totUscite;
    r -= fce;
    r -= cce;
    r -= cae;
    // A header without a euro value has no Lire to convert: they would turn the imbalance
    // into an infinity.
    if (ValoreEuro != 0) {
        r -= static_cast<long double>(ccl) / ValoreEuro;
        r -= static_cast<long double>(cal) / ValoreEuro;
    }
    const double rounded = RoundTo2(static_cast<double>(r));
    return rounded == 0 ? 0.0 : rounded; // no "-0,00"
}

// ---------------------------------------------------------------- adjustments of the imbalance
// dialog

void TDmGiroContoFinanziario::AddCashChange(double difference) {
    if (!TbCassettoTmp->active())
        TbCassettoTmp->open();
    TbCassettoTmp->first();
    TbCassettoTmp->edit(); // appends the row when the table is empty
    store::Field& f = (*TbCassettoTmp)["ContanteEuro"];
    f.setAsFloat(f.asFloat() + difference);
    TbCassettoTmp->post();
    TbCassettoTmp->close();
}

void TDmGiroContoFinanziario::UndoCashChange(double difference) {
    AddCashChange(-difference);
}

void TDmGiroContoFinanziario::AddCompensationRow(double difference, const QString& description) {
    if (!TbColonneTmp->active())
        TbColonneTmp->open();
    TbColonneTmp->checkBrowseMode();
    TbColonneTmp->append();
    (*TbColonneTmp)["Colonna"].setAsString(QStringLiteral("AGEN"));
    (*TbColonneTmp)["Visualizzazione"].setAsInteger(10);
    (*TbColonneTmp)["ColonnaUscita"].setAsFloat(difference);
    (*TbColonneTmp)["DescrizioneOperazione"].setAsString(CompensationDescription(description));
    (*TbColonneTmp)["Polizza"].setAsString(kCompPolizza);
    (*TbColonneTmp)["Quietanza"].setAsString(kCompQuietanza);
    TbColonneTmp->post();
    TbColonneTmp->close();
}

void TDmGiroContoFinanziario::RemoveCompensationRow() {
    if (!TbColonneTmp->active())
        TbColonneTmp->open();
    TbColonneTmp->checkBrowseMode();
    for (TbColonneTmp->last(); !TbColonneTmp->bof() && !TbColonneTmp->isEmpty();
         TbColonneTmp->prior()) {
        if ((*TbColonneTmp)["Polizza"].asString() == kCompPolizza &&
            (*TbColonneTmp)["Quietanza"].asString() == kCompQuietanza) {
            TbColonneTmp->remove();
            break;
        }
    }
}

// ---------------------------------------------------------------- posting

// One registration on its way into the archives: the work rows as they were read before
// anything was written, and the number and date it is written under.
struct TDmGiroContoFinanziario::Posting {
    RowValues mov; // the registration's header row (MovimentiTmp)
    QVector<RowValues> colonne, cassetto, banche, assegni;
    int shownNumber = 0; // as the screen showed them
    QDate shownDate;
    int cassa = 0;
    QString causale;
    QDateTime now;
    int number = 0; // as written
    QDate data;
};

int TDmGiroContoFinanziario::PostRegistration(double totaleOperazione) {
    Posting p = readWorkRows();
    writeArchives(p, totaleOperazione);
    announceNumberAndDate(p);
    handOffToAccounting(p);
    openNextRegistration();
    return p.number;
}

TDmGiroContoFinanziario::Posting TDmGiroContoFinanziario::readWorkRows() {
    // The work rows, read before anything is written; on a failure they stay as they are.
    // What is being edited is posted first; then one read sees the five tables at once.
    if (TbMovimentiTmp->active() && TbMovimentiTmp->editing())
        TbMovimentiTmp->post();
    for (Table* t : {TbColonneTmp, TbCassettoTmp, TbFinanziarioTmp, TbAssegniTmp})
        settle(*t);
    store::ReadTransaction view(kLocal, WorkTableNames());
    TbMovimentiTmp->active() ? TbMovimentiTmp->first() : TbMovimentiTmp->open();
    if (TbMovimentiTmp->isEmpty())
        throw store::StoreError(QStringLiteral("Nessuna registrazione da salvare."));
    Posting p;
    p.mov = currentRow(*TbMovimentiTmp);
    p.colonne = readAll(*TbColonneTmp);
    p.cassetto = readAll(*TbCassettoTmp);
    p.banche = readAll(*TbFinanziarioTmp);
    p.assegni = readAll(*TbAssegniTmp);

    p.shownNumber = p.mov.value(QStringLiteral("NumeroRegistrazione")).toInt();
    p.shownDate = p.mov.value(QStringLiteral("DataRegistrazione")).toDate();
    p.data = p.shownDate;
    p.cassa = p.mov.value(QStringLiteral("Cassa")).toInt();
    p.causale = p.mov.value(QStringLiteral("CausaleMastrino")).toString();
    if (IsCarryForwardReason(p.causale))
        throw store::StoreError(CarryForwardRefusal());
    // A bank line without its account would be in no balance of the day: never written.
    for (const RowValues& r : p.banche) {
        const QString numero = r.value(QStringLiteral("NumeroCC")).toString().trimmed();
        const QString abicab = r.value(QStringLiteral("ABICAB")).toString().trimmed();
        if (numero.isEmpty() || abicab.isEmpty())
            throw store::StoreError(
                QStringLiteral("Una riga dei conti correnti bancari è senza conto verificato "
                               "(numero C/C \"%1\", ABI-CAB \"%2\"): la registrazione non è "
                               "stata salvata. Con F3 = Modifica si torna alle righe bancarie.")
                    .arg(numero, abicab));
    }
    p.now = Clock::now();
    p.number = p.shownNumber;
    return p;
}

void TDmGiroContoFinanziario::writeArchives(Posting& p, double totaleOperazione) {
    ++posting_;
    const auto postingOver = qScopeGuard([this] { --posting_; });
    // When the transaction is rolled back, the cursors may still hold its rows. Cancelling
    // and closing an archive cursor touches no file.
    auto dropRolledBackRows = qScopeGuard([this] {
        for (Table* t : {TbMovimenti, TbColonne, TbFinanziario, TbAssegni, TbIntestazioneAgenzia})
            if (t->active()) {
                t->cancel();
                t->close();
            }
    });
    // Every archive row and the counter land together or not at all. The write lock is
    // taken up front, so the number read here is still free when the rows are written.
    store::Transaction tx(kLedora, {QStringLiteral("Movimenti"), QStringLiteral("Colonne"),
                                    QStringLiteral("Finanziario"), QStringLiteral("Assegni"),
                                    QStringLiteral("IntestazioneAgenzia")});
    // Not while the closing of this desk runs on any workstation: the registration stays
    // in the work tables, to be posted once the closing is over.
    store::DeskPostingLock chiusura(p.cassa);
    takeNumberAndDate(p);
    writeMovement(p, totaleOperazione);
    writeColumns(p);
    writeMoneyLines(p);
    writeCheques(p);
    TbMovimenti->close();
    // the counter, in the same transaction as the rows
    AdvanceRegistrationCounter(*TbIntestazioneAgenzia, Cassa);
    tx.commit();
    dropRolledBackRows.dismiss();
}

void TDmGiroContoFinanziario::takeNumberAndDate(Posting& p) {
    // the desk's number and working date as they are now, read together under the lock:
    // a closing on another workstation may have moved the desk on since the screen
    // showed them
    const DeskPosition now = ReadDeskPosition(*TbIntestazioneAgenzia, Cassa);
    p.number = now.number;
    p.data = now.date.isValid() ? now.date : p.shownDate;
}

// The header row; Movimenti stays open until every other row of the registration is written.
void TDmGiroContoFinanziario::writeMovement(const Posting& p, double totaleOperazione) {
    Table& m = *TbMovimenti;
    m.openForAppend();
    m.append();
    m["Cassa"].setAsInteger(p.cassa);
    m["NumeroRegistrazione"].setAsInteger(p.number);
    m["DataRegistrazione"].setAsDate(p.data);
    for (const char* f :
         {"Agente", "Zona", "CausaleMastrino", "CausaleC", "ImpR", "AliR", "DescrizioneOperazione"})
        m[QLatin1String(f)].setValue(p.mov.value(QLatin1String(f)));
    m["TotaleOperazione"].setAsFloat(totaleOperazione);
    m["DataOperazione"].setAsDate(p.now.date());
    m["OraOperazione"].setAsTime(p.now.time());
    m["Storno"].setAsBoolean(false);
    m["Stornato"].setAsBoolean(false);
    m.post();
}

// The columns that moved money.
void TDmGiroContoFinanziario::writeColumns(const Posting& p) {
    Table& c = *TbColonne;
    c.openForAppend();
    for (const RowValues& r : p.colonne) {
        if (num(r, "ColonnaEntrata") == 0 && num(r, "ColonnaUscita") == 0)
            continue;
        c.append();
        c["Cassa"].setAsInteger(p.cassa);
        c["NumeroRegistrazione"].setAsInteger(p.number);
        c["DataRegistrazione"].setAsDate(p.data);
        for (const char* f : {"Colonna", "Polizza", "Quietanza", "DescrizioneOperazione",
                              "ColonnaEntrata", "ColonnaUscita", "Spef", "CausaleMastrino"})
            c[QLatin1String(f)].setValue(r.value(QLatin1String(f)));
        c.post();
    }
    c.close();
}

// The drawer's line, when it holds money, then the bank lines.
void TDmGiroContoFinanziario::writeMoneyLines(const Posting& p) {
    Table& f = *TbFinanziario;
    f.openForAppend();
    auto key = [&]() {
        f["Cassa"].setAsInteger(p.cassa);
        f["NumeroRegistrazione"].setAsInteger(p.number);
        f["DataRegistrazione"].setAsDate(p.data);
        f["Ragioneria"].setAsInteger(1);
        f["CausaleMastrino"].setAsString(p.causale);
    };
    if (!p.cassetto.isEmpty()) {
        const RowValues& d = p.cassetto.first();
        if (num(d, "ContanteLire") != 0 || num(d, "ContanteEuro") != 0 ||
            num(d, "AssegnoLire") != 0 || num(d, "AssegnoEuro") != 0) {
            f.append();
            key();
            f["ABICAB"].setAsString(CashDesk::kDrawerAbiCab);
            f["NumeroCC"].setAsString(CashDesk::kDrawerAccount);
            f["DataValuta"].setAsDate(p.now.date());
            f["DataEC"].setAsDate(p.now.date());
            for (const char* a : {"ContanteLire", "ContanteEuro", "AssegnoLire", "AssegnoEuro"})
                f[QLatin1String(a)].setAsFloat(num(d, a));
            f.post();
        }
    }
    for (const RowValues& r : p.banche) {
        f.append();
        key();
        f["ABICAB"].setValue(r.value(QStringLiteral("ABICAB")));
        f["NumeroCC"].setValue(r.value(QStringLiteral("NumeroCC")));
        f["DataValuta"].setValue(r.value(QStringLiteral("DataValuta")));
        f["DataEC"].setValue(r.value(QStringLiteral("DataEC")));
        f["ContanteEuro"].setAsFloat(num(r, "ContanteEuro"));
        f["ContanteLire"].setAsFloat(0);
        f["AssegnoLire"].setAsFloat(0);
        f["AssegnoEuro"].setAsFloat(0);
        f.post();
    }
    f.close();
}

void TDmGiroContoFinanziario::writeCheques(const Posting& p) {
    Table& a = *TbAssegni;
    a.openForAppend();
    for (const RowValues& r : p.assegni) {
        a.append();
        a["Cassa"].setAsInteger(p.cassa);
        a["NumeroRegistrazione"].setAsInteger(p.number);
        a["DataRegistrazione"].setAsDate(p.data);
        for (const char* x : {"ABI", "CAB", "NumeroAssegno", "TipoPagamento", "DataAssegno",
                              "Banca", "Filiale", "ImportoLire", "ImportoEuro"})
            a[QLatin1String(x)].setValue(r.value(QLatin1String(x)));
        a["FlagDistinta"].setAsString(QStringLiteral("0"));
        a.post();
    }
    a.close();
}

// Tells the user when the registration went in under another number or date than the
// screen showed.
void TDmGiroContoFinanziario::announceNumberAndDate(const Posting& p) {
    if (p.data != p.shownDate)
        ShowInformation(
            QStringLiteral("La registrazione è stata salvata con il numero %1 e la data %2")
                .arg(FormatRegistrationNumber(p.number), ShortDate(p.data)));
    else if (p.number != p.shownNumber)
        ShowInformation(QStringLiteral("La registrazione è stata salvata con il numero %1")
                            .arg(FormatRegistrationNumber(p.number)));
}

// The accounting link, after the commit: each dialog writes its own Coge row, one for each
// movement of the "AGEN" column.
void TDmGiroContoFinanziario::handOffToAccounting(const Posting& p) {
    if (!CogeOn || p.number == 0)
        return;
    const QString agente = p.mov.value(QStringLiteral("Agente")).toString();
    for (const RowValues& r : p.colonne) {
        if (r.value(QStringLiteral("Colonna")).toString() != QLatin1String("AGEN"))
            continue;
        const double in = num(r, "ColonnaEntrata"), out = num(r, "ColonnaUscita");
        if (in == 0 && out == 0)
            continue;
        CogeCall call;
        call.Cassa = p.cassa;
        call.NumeroRegistrazione = p.number;
        call.DataRegistrazione = p.data;
        call.ImportoEntrata = in;
        call.ImportoUscita = out;
        call.AgentCode = r.value(QStringLiteral("DescrizioneOperazione"))
                                 .toString()
                                 .contains(QLatin1String("(Acc/Add)"))
                             ? QString()
                             : agente;
        try {
            if (AccountingLink)
                AccountingLink(call);
        } catch (const store::StoreError& e) {
            // the registration is in the archives already: go on with the clean-up
            ShowStoreError(e.message());
        }
    }
}

// Empties the work tables and opens the next registration. The registration is in the
// archives: an error here is shown, and must not make the caller believe it still has to be
// posted.
void TDmGiroContoFinanziario::openNextRegistration() {
    const std::initializer_list<Table*> work{TbMovimentiTmp, TbColonneTmp, TbAssegniTmp,
                                             TbCassettoTmp, TbFinanziarioTmp};
    try {
        // the refill empties every work table: the new row of MovimentiTmp empties the money
        // tables, the column rows are built afresh
        store::Transaction tx(kLocal, WorkTableNames());
        for (Table* t : work)
            t->close();
        refillWorkTables();
        tx.commit();
        return;
    } catch (const store::StoreError& e) {
        ShowStoreError(e.message());
    }
    // The next registration could not be laid out (the archive out of reach, say), but this
    // one is in the archives: its rows leave the work tables all the same, or posting again
    // would write it twice. NewRegistration() lays the next one out later.
    try {
        store::Transaction tx(kLocal, WorkTableNames());
        for (Table* t : work) {
            t->close();
            t->emptyTable();
        }
        tx.commit();
    } catch (const store::StoreError& e) {
        ShowStoreError(e.message());
    }
}

void TDmGiroContoFinanziario::defaultAccountingLink(const CogeCall& call) {
    TDmCoge dmCoge;
    TFrmTrasferimentoCoge dlg(&dmCoge, nullptr);
    dlg.Execute(call.Cassa, call.NumeroRegistrazione, call.DataRegistrazione, call.ImportoEntrata,
                call.ImportoUscita, call.AgentCode);
}

// ---------------------------------------------------------------- table events

bool TDmGiroContoFinanziario::RefreshDeskStatus() {
    const auto [n, d] = ReadDeskPosition(*TbIntestazioneAgenzia, Cassa);
    if (FormatRegistrationNumber(n) == NumeroText && ShortDate(d) == DataText)
        return false;
    NumeroText = FormatRegistrationNumber(n);
    DataText = ShortDate(d);
    Table& m = *TbMovimentiTmp;
    if (m.editing()) { // the registration being typed: its row is written when it is saved
        m["NumeroRegistrazione"].setAsInteger(n);
        m["DataRegistrazione"].setAsDate(d);
    } else if (m.active() && !m.isEmpty()) {
        store::Transaction tx(kLocal, {m.tableName()});
        m.edit();
        m["NumeroRegistrazione"].setAsInteger(n);
        m["DataRegistrazione"].setAsDate(d);
        m.post();
        tx.commit();
    }
    emit registrationOpened(NumeroText, DataText);
    return true;
}

void TDmGiroContoFinanziario::TbMovimentiTmpNewRecord(Dataset& ds) {
    const auto [n, d] = ReadDeskPosition(*TbIntestazioneAgenzia, Cassa);
    NumeroText = FormatRegistrationNumber(n);
    DataText = ShortDate(d);
    emit registrationOpened(NumeroText, DataText);
    ds["NumeroRegistrazione"].setAsInteger(NumeroText.toInt());
    ds["DataRegistrazione"].setAsDate(store::strToDate(DataText));
    ds["Cassa"].setAsInteger(Cassa);
    EmptyMoneyTables();
}

void TDmGiroContoFinanziario::TbColonneTmpNewRecord(Dataset& ds) {
    ds["NumeroRegistrazione"].setAsInteger(NumeroText.toInt());
    ds["DataRegistrazione"].setAsDate(store::strToDate(DataText));
    ds["Cassa"].setAsInteger(Cassa);
    ds["Polizza"].setAsString(QStringLiteral("00000000"));
    ds["Quietanza"].setAsString(QStringLiteral("0000000000"));
}

void TDmGiroContoFinanziario::TbColonneTmpBeforePost(Dataset& ds) {
    auto headerText = [this](const char* field) {
        if (!TbMovimentiTmp->active() || (TbMovimentiTmp->isEmpty() && !TbMovimentiTmp->editing()))
            return QString();
        return (*TbMovimentiTmp)[QLatin1String(field)].asString();
    };
    if (ds["Polizza"].asString() != kCompPolizza && ds["Quietanza"].asString() != kCompQuietanza)
        ds["DescrizioneOperazione"].setAsString(headerText("DescrizioneOperazione"));
    ds["CausaleMastrino"].setAsString(headerText("CausaleMastrino"));
    ds["SaldoColonna"].setAsFloat(ds["ColonnaEntrata"].asFloat() - ds["ColonnaUscita"].asFloat());
}

void TDmGiroContoFinanziario::TbFinanziarioTmpNewRecord(Dataset& ds) {
    ds["ContanteEuro"].setAsFloat(ComputeImbalance());
    ds["DataValuta"].setAsDate(Clock::today());
    ds["DataEC"].setAsDate(Clock::today());
}

void TDmGiroContoFinanziario::TbFinanziarioTmpAfterPost(Dataset& ds) {
    if (posting_ == 0)
        ds.append();
}

void TDmGiroContoFinanziario::TbAssegniTmpNewRecord(Dataset& ds) {
    if (ChequeResidual > 0)
        ds["ImportoEuro"].setAsFloat(ChequeResidual);
}

void TDmGiroContoFinanziario::TbAssegniTmpBeforePost(Dataset& ds) {
    // the boxes of the list have written what was typed into the row by now
    ds["Filiale"].setAsString(ChequeBranch(ds["ABI"].asString(), ds["CAB"].asString()));
}

void TDmGiroContoFinanziario::TbAssegniTmpAfterPost(Dataset&) {
    if (posting_ == 0)
        emit chequePosted();
}

// ---------------------------------------------------------------- the cheque list

TDmGiroContoFinanziario::ChequeTotals TDmGiroContoFinanziario::TotalCheques() {
    store::Query q(
        kLocal,
        QStringLiteral("Select Sum(ImportoLire) as LireAssegni, Sum(ImportoEuro) as EuroAssegni\n"
                       "From AssegniTmp"));
    q.open();
    ChequeTotals t;
    t.lire = sumOf(q, 0);
    t.euro = sumOf(q, 1);
    q.close();
    Table& c = *TbCassettoTmp;
    if (!c.active())
        c.open();
    if (!c.editing()) {
        c.first();
        c.edit(); // appends the row when the table is empty
    }
    c["AssegnoLire"].setAsFloat(t.lire);
    c["AssegnoEuro"].setAsFloat(t.euro);
    c.post();
    return t;
}

QString TDmGiroContoFinanziario::ChequeBranch(const QString& abi, const QString& cab) {
    if (!TbAbi->active())
        TbAbi->open();
    if (TbAbi->findKey({abi, cab}))
        return (*TbAbi)["Filiale"].asString();
    return QString::fromUtf8(Lookups::kBranchMissing);
}

bool TDmGiroContoFinanziario::ChequeEuroLeft(double residual, double valoreEuro) {
    Table& a = *TbAssegniTmp;
    if (!a.active() || !a.editing())
        return true;
    if (a["ImportoEuro"].asFloat() != 0) {
        a["ImportoLire"].setAsFloat(0);
        return true;
    }
    a["ImportoLire"].setAsFloat(roundHalfEven(residual * valoreEuro));
    return false;
}

bool TDmGiroContoFinanziario::ChequeLireLeft(double residual) {
    Table& a = *TbAssegniTmp;
    if (!a.active() || !a.editing() || a["ImportoLire"].asFloat() != 0)
        return true;
    a["ImportoEuro"].setAsFloat(residual);
    return false;
}

TDmGiroContoFinanziario::ChequeType TDmGiroContoFinanziario::ChequeTypeLeft() {
    Table& a = *TbAssegniTmp;
    if (!a.active())
        return ChequeType::Valid;
    const QString t = a["TipoPagamento"].asString();
    if (t == QLatin1String("B") || t == QLatin1String("C") || t == QLatin1String("V"))
        return ChequeType::Valid;
    if (!a.editing())
        a.edit();
    if (t.isEmpty()) {
        a["TipoPagamento"].setAsString(QStringLiteral("B"));
        return ChequeType::Defaulted;
    }
    a["TipoPagamento"].clear();
    return ChequeType::Cleared;
}

void TDmGiroContoFinanziario::MarkMissingChequeCodes() {
    Table& a = *TbAssegniTmp;
    if (!a.active())
        return;
    if (!a.editing())
        a.edit();
    if (a["ABI"].asString().isEmpty())
        a["ABI"].setAsString(QStringLiteral("!!!!"));
    if (a["CAB"].asString().isEmpty())
        a["CAB"].setAsString(QStringLiteral("!!!!!"));
    if (a["NumeroAssegno"].asString().isEmpty())
        a["NumeroAssegno"].setAsString(QStringLiteral("!!!!!!!!!!"));
}

void TDmGiroContoFinanziario::ChequeAbiLeft() {
    Table& a = *TbAssegniTmp;
    if (!a.active() || !a.editing())
        return;
    a["Banca"].setAsString(Lookups::BankName(a["ABI"].asString()));
}
