#pragma once
#include "store/Query.h"
#include "store/Table.h"
#include <QHash>

#include <QDate>
#include <QObject>
#include <QString>
#include <memory>

namespace store {
class AgencyLock;
class TableFolder;
} // namespace store

// Data module of the day closing: the day's sums per ledger column, drawer and bank account,
// the local work tables that hold them (ColonneTmp, Banche), the availability statements of
// the closing reports, and the archive tables the carry-forward writes.
class TdmChiusura : public QObject {
    Q_OBJECT
public:
    explicit TdmChiusura(QObject* parent = nullptr); // runs DmChiusuraCreate
    // The same on a work area of its own: ColonneTmp and Banche live in `workDir` (created
    // there when missing) instead of the workstation's LedoraLocale, whose tables stay as
    // they are, so the balances can be computed while a program of the workstation runs.
    TdmChiusura(const QString& workDir, QObject* parent = nullptr);
    ~TdmChiusura() override; // runs DmChiusuraDestroy

    // the day's totals per column (TotEntrate, TotUscite, Colonna, calculated Saldo)
    store::Query QCol;
    store::Table TbColonneTmp; // LedoraLocale "ColonneTmp"
    store::Table TbDsColonne;  // Ledora "DsColonne"
    store::Query QCassetto;    // the day's drawer totals
    store::Query QFinanziario; // the day's balance per bank account
    store::Table TbBanche;     // LedoraLocale "Banche", rebuilt by this module
    store::Table TbCC;         // Ledora "ContiCorrentiBancari"
    store::Table TbGruppi;     // Ledora "Gruppi"
    store::Table TbAge;        // Ledora "IntestazioneAgenzia"
    // availability of the closing reports (LedoraLocale)
    store::Query Qimpegni;
    store::Query Qdisponibilita;
    store::Query QSaldiGruppi; // with the calculated Diff
    store::Query QDisponibilita2;
    // written by the carry-forward
    store::Table Mov;        // Ledora "Movimenti"
    store::Table Col;        // Ledora "Colonne"
    store::Table Fin;        // Ledora "Finanziario"
    store::Table TbSvuotata; // Ledora, name set before each use

    // Totals (Euro unless the name says Lire).
    double ValoreEuro = 0;
    double TotaleEntrate = 0;
    double TotaleUscite = 0;
    double TotaleSaldo = 0;
    double ContantiLire = 0;
    double ContantiEuro = 0;
    double AssegniLire = 0;
    double AssegniEuro = 0;
    double TotaleCassaLire = 0;
    double TotaleCassaEuro = 0;
    double TotaleBanche = 0;
    double TotaleGenerale = 0;

    QString LocaleDir() const { return localeDir_; } // directory of LedoraLocale

    void DmChiusuraCreate();
    void DmChiusuraDestroy();
    void CreaBanche();
    void CancellaBanche();
    void CreaColonneTmp();
    void CaricaBanche();
    // Each group's text by its code, from one walk of TbGruppi (opened when it is not).
    QHash<int, QString> DescrizioniGruppi();
    QString DescrizioneGruppo(int flag) { return DescrizioniGruppi().value(flag); }

    // The line of every day statement that chooses the cash desk's rows: the main desk's day
    // takes in every desk but 4 and 9; any other desk only its own rows (parameter Cassa).
    static QString LineaCassa(int cassa);

    // The day statements, as run on the archives.
    static QString SqlColonne(int cassa);
    static QString SqlCassetto(int cassa);
    static QString SqlFinanziario(int cassa);
    // Binds Data and, for any desk but 1, Cassa.
    static void ImpostaParametri(store::Query& q, int cassa, const QDate& data);

    // The archive tables the balance computation reads: the day's lines and the reference
    // tables of the work tables.
    static QStringList TabelleSaldi();

    // Steps of the balance computation.
    void AzzeraTotali(); // every total but ValoreEuro to 0
    void CalcolaColonne(int cassa, const QDate& data);
    void CalcolaCassetto(int cassa, const QDate& data);
    void CalcolaBanche(int cassa, const QDate& data);
    void CalcolaTotaleGenerale();

    // The closing's hold on the agency lock: "chiusura della cassa N", which also keeps
    // postings on desk N out. A closing run takes it when it starts and lets it go when it ends,
    // so that from the balances to the carry-forward or the export no other workstation
    // restores, merges or closes, and nobody posts on the desk being closed. Throws StoreError
    // naming who holds it.
    void BloccaChiusura(int cassa);
    void SbloccaChiusura();
    bool ChiusuraBloccata() const { return blocco_ != nullptr; }
    static QString OperazioneChiusura(int cassa); // "chiusura della cassa N"
    // What a step that writes the archives (carry-forward, export and emptying) holds while it
    // runs: nothing more when the run holds the lock of `cassa` already, else a hold of its own,
    // let go when the returned object goes. Throws StoreError naming who holds it.
    std::unique_ptr<store::AgencyLock> BloccoPerPasso(int cassa);

    // events of the availability statements
    void QColCalcFields(store::Dataset& ds);
    void QSaldiGruppiBeforeOpen(store::Dataset& ds);
    void QSaldiGruppiAfterClose(store::Dataset& ds);
    void QSaldiGruppiCalcFields(store::Dataset& ds);

private:
    QString workDir_;
    std::unique_ptr<store::TableFolder> workArea_; // workDir_ as an alias, when given
    QString localAlias_;                           // of ColonneTmp and Banche
    QString localeDir_;
    std::unique_ptr<store::AgencyLock> blocco_;
    int cassaBloccata_ = 0;
};
