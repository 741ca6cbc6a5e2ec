/*
 * Computes a desk's closing balances and carries them forward onto the receiving desk.
 * CalcoloSaldi reads every sum from one view of the archives, rebuilds this workstation's work
 * tables (the ColonneTmp rows and the banks) in one transaction, and keeps the formatted figures
 * together with the day's seal. RiportoSaldi uses the totals in dm_ and the rows of those work
 * tables, which CalcoloSaldi fills. Under the agency lock and in one transaction, it seals the
 * day, updates the agency header and writes one registration: its header, one column line per
 * ColonneTmp row, the drawer line and one line per bank.
 */
#include "ClosingCore.h"

#include "DmChiusura.h"

#include "foundation/CashDesk.h"
#include "foundation/Clock.h"
#include "foundation/NemboLib.h"

#include "store/AgencyLock.h"
#include "store/Aliases.h"
#include "store/DaySeal.h"
#include "store/Query.h"
#include "store/ReadTransaction.h"
#include "store/StoreError.h"

#include <QDateTime>
#include <initializer_list>
#include <vector>

namespace {

// Causale written on every row of the carry-forward: the header, the column lines and the drawer
// and bank lines.
const QString kRiporto = QStringLiteral("MO01");

// Closes the tables it was given when the scope ends, an unfinished row dropped.
class CloseOnExit {
public:
    // Holds the pointers without owning them and closes them in the order given. A close that
    // throws is only logged, because this destructor may run while another exception unwinds the
    // stack.
    explicit CloseOnExit(std::initializer_list<store::Dataset*> ds) : ds_(ds) {}
    ~CloseOnExit() {
        for (store::Dataset* d : ds_) {
            try {
                d->close();
            } catch (const std::exception& e) {
                qWarning("Tabella non chiusa: %s", e.what());
            }
        }
    }

private:
    std::vector<store::Dataset*> ds_;
};

} // namespace

ClosingCore::ClosingCore(TdmChiusura& dm) : dm_(dm) {}

// Allowed pairs: the main desk may carry onto any desk that works in the main archives, the
// supplementary desk only onto itself, and the suppletivo desk only onto the main one. Any other
// operating desk is refused.
bool ClosingCore::RiportoAmmesso(int cassaOperativa, int cassaRiporto) {
    switch (cassaOperativa) {
    case CashDesk::kMain:
        return CashDesk::worksInMainArchives(cassaRiporto);
    case CashDesk::kSupplementary:
        return cassaRiporto == CashDesk::kSupplementary;
    case CashDesk::kSuppletivo:
        return cassaRiporto == CashDesk::kMain;
    default:
        return false;
    }
}

// Euro amounts take two decimals and lire none. The desk and the date are formatted as well, so
// every field is ready to show.
ClosingFigures ClosingCore::FormatFigures(const TdmChiusura& dm, int cassa,
                                          const QDate& dataChiusura) {
    const QString euro = QStringLiteral("#,##0.00");
    const QString lire = QStringLiteral("#,##0");
    ClosingFigures f;
    f.TotaleGenerale = FormatFloat(euro, dm.TotaleGenerale);
    f.TotaleBanche = FormatFloat(euro, dm.TotaleBanche);
    f.ContantiLire = FormatFloat(lire, dm.ContantiLire);
    f.AssegniLire = FormatFloat(lire, dm.AssegniLire);
    f.ContantiEuro = FormatFloat(euro, dm.ContantiEuro);
    f.AssegniEuro = FormatFloat(euro, dm.AssegniEuro);
    f.TotaleCassaEuro = FormatFloat(euro, dm.TotaleCassaEuro);
    f.TotaleCassaLire = FormatFloat(lire, dm.TotaleCassaLire);
    f.TotaleEntrate = FormatFloat(euro, dm.TotaleEntrate);
    f.TotaleUscite = FormatFloat(euro, dm.TotaleUscite);
    f.TotaleSaldo = FormatFloat(euro, dm.TotaleSaldo);
    f.Cassa = QString::number(cassa);
    f.DataChiusura = ShortDate(dataChiusura);
    return f;
}

const ClosingFigures& ClosingCore::CalcoloSaldi(int cassa, const QDate& dataChiusura) {
    // Totals are reset first, so nothing from an earlier calculation adds into this one.
    dm_.AzzeraTotali();
    {
        // Every sum comes from one view of the archives: a registration another workstation
        // commits meanwhile counts in the columns, the drawer and the banks, or in none.
        store::ReadTransaction view(dm_.TbDsColonne.session(), TdmChiusura::TabelleSaldi());
        // The work tables belong to this workstation; one commit for all their rows. A
        // calculation that fails leaves them as they were before it: nothing half computed is
        // committed, and nothing goes on inside a transaction after an error.
        store::Transaction tx(dm_.TbColonneTmp.session(),
                              {dm_.TbColonneTmp.tableName(), dm_.TbBanche.tableName()});
        dm_.CreaColonneTmp();
        dm_.CaricaBanche();
        dm_.CalcolaColonne(cassa, dataChiusura);
        dm_.CalcolaCassetto(cassa, dataChiusura);
        dm_.CalcolaBanche(cassa, dataChiusura);
        tx.commit();
    }
    // Computed after both transactions end, from the totals the steps above left in dm_.
    dm_.CalcolaTotaleGenerale();
    figures_ = FormatFigures(dm_, cassa, dataChiusura);
    // the seal the closing will write, as long as the closing's lock keeps the day's rows
    figures_.Sigillo =
        store::DaySeal::current(store::kLedora, cassa, dataChiusura).sigillo.left(16);
    return figures_;
}

void ClosingCore::RiportoSaldi(int cassaOperativa, int cassaRiporto, const QDate& dataChiusura,
                               const QDate& dataCassa, const QDate& dataApertura) {
    // Checked before the lock is taken, so a refused pair locks nothing and writes nothing.
    if (!RiportoAmmesso(cassaOperativa, cassaRiporto))
        throw store::StoreError(
            QStringLiteral("Riporto saldi dalla cassa %1 sulla cassa %2 non ammesso.")
                .arg(cassaOperativa)
                .arg(cassaRiporto));

    // Nobody posts on the desk, merges, restores or closes anywhere meanwhile.
    const auto blocco = dm_.BloccoPerPasso(cassaOperativa);
    store::Table& age = dm_.TbAge;
    // Closed so that it is opened again inside the transaction below.
    if (age.active())
        age.close();
    // Declared after the lock and before the transaction, so on exit the transaction ends first
    // (rolled back unless committed), then these tables close, and only then is the lock released.
    CloseOnExit closeAll({&age, &dm_.Mov, &dm_.Col, &dm_.Fin, &dm_.TbColonneTmp, &dm_.TbBanche});
    // The seal table must exist before a transaction that names it is started.
    store::DaySeal::ensureTable(store::kLedora);
    QStringList tables = store::DaySeal::sealedTables();
    tables << age.tableName() << store::DaySeal::kTable;
    store::Transaction tx(age.session(), tables);

    // the closed day sealed with the carry-forward that ends it
    store::DaySeal::write(store::kLedora, cassaOperativa, dataChiusura);

    // 1-6: the agency header
    age.open();
    age.first();
    // Read before any edit, so that a change of year can be seen below.
    const QString annoPrima = age[QStringLiteral("AnnoDiLavoro")].asString();
    age.edit();
    // Only the main desk moves the working date and year.
    if (cassaOperativa == CashDesk::kMain) {
        age[QStringLiteral("DataDiLavoro")].setAsDate(dataApertura);
        age[QStringLiteral("AnnoDiLavoro")].setAsString(
            dataApertura.toString(QStringLiteral("yyyy")));
    }
    // When the main desk carries onto desk 9, desk 1's counter passes to desk 9 and restarts. For
    // example, NumRegCassa1 = 57 gives NumRegCassa9 = 57 and NumRegCassa1 = 0.
    if (cassaRiporto == CashDesk::kSuppletivo) {
        age[QStringLiteral("DataCassa9")].setAsDate(dataCassa);
        if (cassaOperativa == CashDesk::kMain) {
            age[QStringLiteral("NumRegCassa9")].setAsInteger(
                age[QStringLiteral("NumRegCassa1")].asInteger());
            age[QStringLiteral("NumRegCassa1")].setAsInteger(0);
        }
    }
    if (cassaRiporto == CashDesk::kSupplementary) {
        age[QStringLiteral("DataCassa4")].setAsDate(dataApertura);
        if (cassaOperativa == CashDesk::kMain) {
            age[QStringLiteral("NumRegCassa4")].setAsInteger(
                age[QStringLiteral("NumRegCassa1")].asInteger());
            age[QStringLiteral("NumRegCassa1")].setAsInteger(0);
        }
    }
    // Only the main desk's closing changes AnnoDiLavoro. When the opening falls in another year,
    // counters 1 to 3 restart from zero, after any transfer above.
    if (age[QStringLiteral("AnnoDiLavoro")].asString() != annoPrima) {
        age[QStringLiteral("NumRegCassa1")].setAsInteger(0);
        age[QStringLiteral("NumRegCassa2")].setAsInteger(0);
        age[QStringLiteral("NumRegCassa3")].setAsInteger(0);
    }
    age.post();
    age.close();

    // The balances of desk 9 land on desk 1 as one of its registrations: its number is
    // taken from desk 1's counter, which moves on with it, so the next giro of desk 1 does
    // not reuse it.
    int numero = 0;
    // Every other pair writes its registration with number 0.
    if (cassaOperativa == CashDesk::kSuppletivo && cassaRiporto == CashDesk::kMain) {
        numero = NextRegistrationNumber(age, CashDesk::kMain);
        AdvanceRegistrationCounter(age, CashDesk::kMain);
    }
    // A carry onto the suppletivo desk is dated on the closed day; any other carry is dated on the
    // opening day.
    const QDate dataReg = cassaRiporto == CashDesk::kSuppletivo ? dataChiusura : dataApertura;
    const QString descrizione = cassaOperativa == CashDesk::kSuppletivo
                                    ? QStringLiteral("Riporto Saldi da Suppletivo")
                                    : QStringLiteral("Riporto Saldi");

    // 7: the registration header
    store::Table& mov = dm_.Mov;
    mov.open();
    mov.append();
    mov[QStringLiteral("Cassa")].setAsInteger(cassaRiporto);
    mov[QStringLiteral("NumeroRegistrazione")].setAsInteger(numero);
    mov[QStringLiteral("DataRegistrazione")].setAsDate(dataReg);
    mov[QStringLiteral("CausaleMastrino")].setAsString(kRiporto);
    mov[QStringLiteral("TotaleOperazione")].setAsFloat(dm_.TotaleSaldo);
    const QDateTime adesso = Clock::now();
    mov[QStringLiteral("DataOperazione")].setAsDate(adesso.date());
    mov[QStringLiteral("OraOperazione")].setAsTime(adesso.time());
    mov[QStringLiteral("DescrizioneOperazione")].setAsString(descrizione);
    mov[QStringLiteral("Storno")].setAsBoolean(false);
    mov[QStringLiteral("Stornato")].setAsBoolean(false);
    mov.post();
    mov.close();

    // 8: one column line per ColonneTmp row, zero and negative balances included
    store::Table& col = dm_.Col;
    store::Table& tmp = dm_.TbColonneTmp;
    col.open();
    if (!tmp.active())
        tmp.open();
    // Every row is copied, with none skipped or netted.
    for (tmp.first(); !tmp.eof(); tmp.next()) {
        col.append();
        col[QStringLiteral("Cassa")].setAsInteger(cassaRiporto);
        col[QStringLiteral("NumeroRegistrazione")].setAsInteger(numero);
        col[QStringLiteral("DataRegistrazione")].setAsDate(dataReg);
        col[QStringLiteral("Colonna")].setValue(tmp[QStringLiteral("Colonna")].value());
        col[QStringLiteral("DescrizioneOperazione")].setAsString(descrizione);
        col[QStringLiteral("Polizza")].setAsString(QStringLiteral("00000000"));
        col[QStringLiteral("Quietanza")].setAsString(QStringLiteral("0000000000"));
        col[QStringLiteral("CausaleMastrino")].setAsString(kRiporto);
        // The balance goes into the entry column whatever its sign.
        col[QStringLiteral("ColonnaEntrata")].setAsFloat(
            tmp[QStringLiteral("SaldoColonna")].asFloat());
        col.post();
    }
    col.close();
    tmp.close();

    // 9: the drawer line, then one line per bank account
    store::Table& fin = dm_.Fin;
    store::Table& banche = dm_.TbBanche;
    // Key fields shared by the drawer line and every bank line. The statement date and the value
    // date are both the registration date.
    auto chiave = [&]() {
        fin[QStringLiteral("Cassa")].setAsInteger(cassaRiporto);
        fin[QStringLiteral("NumeroRegistrazione")].setAsInteger(numero);
        fin[QStringLiteral("DataRegistrazione")].setAsDate(dataReg);
        fin[QStringLiteral("DataEC")].setAsDate(dataReg);
        fin[QStringLiteral("DataValuta")].setAsDate(dataReg);
        fin[QStringLiteral("CausaleMastrino")].setAsString(kRiporto);
    };
    fin.open();
    fin.append();
    chiave();
    fin[QStringLiteral("ABICAB")].setAsString(CashDesk::kDrawerAbiCab);
    fin[QStringLiteral("NumeroCC")].setAsString(CashDesk::kDrawerAccount);
    fin[QStringLiteral("Ragioneria")].setAsInteger(1);
    fin[QStringLiteral("ContanteLire")].setAsFloat(dm_.ContantiLire);
    fin[QStringLiteral("ContanteEuro")].setAsFloat(dm_.ContantiEuro);
    fin[QStringLiteral("AssegnoLire")].setAsFloat(dm_.AssegniLire);
    fin[QStringLiteral("AssegnoEuro")].setAsFloat(dm_.AssegniEuro);
    fin.post();
    // Opened only if CalcoloSaldi left it closed; either way it is read from its first row.
    if (!banche.active())
        banche.open();
    for (banche.first(); !banche.eof(); banche.next()) {
        fin.append();
        chiave();
        fin[QStringLiteral("ABICAB")].setValue(banche[QStringLiteral("ABICAB")].value());
        fin[QStringLiteral("NumeroCC")].setValue(banche[QStringLiteral("NumeroCC")].value());
        fin[QStringLiteral("Ragioneria")].setValue(banche[QStringLiteral("Rag")].value());
        // A bank line carries its balance only as euro cash; the lire and cheque fields are not
        // set.
        fin[QStringLiteral("ContanteEuro")].setAsFloat(banche[QStringLiteral("Saldo")].asFloat());
        fin.post();
    }
    fin.close();
    banche.close();

    // Committed only after every row is posted. A throw anywhere above leaves the header, the seal
    // and all rows unwritten.
    tx.commit();
}
