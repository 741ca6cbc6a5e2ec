#pragma once
#include <QDate>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>

namespace store {
class Table;
class Dataset;
} // namespace store

// One call of the accounting link: a movement of the general agency's column.
struct CogeCall {
    int Cassa = 0;
    int NumeroRegistrazione = 0;
    QDate DataRegistrazione;
    double ImportoEntrata = 0;
    double ImportoUscita = 0;
    QString AgentCode;
};

// Data module of the giro entry: the workstation's work tables of the registration being
// entered (LedoraLocale), the archive tables a posting writes and the reference tables the
// dialogs look codes up in (Ledora).
class TDmGiroContoFinanziario : public QObject {
    Q_OBJECT
public:
    // Creates the drawer table (CreateDrawerTable); the destructor deletes it again.
    explicit TDmGiroContoFinanziario(QObject* parent = nullptr);
    ~TDmGiroContoFinanziario() override;

    // work tables (alias LedoraLocale)
    store::Table* const TbMovimentiTmp;
    store::Table* const TbColonneTmp;
    store::Table* const TbFinanziarioTmp;
    store::Table* const TbAssegniTmp;
    store::Table* const TbCassettoTmp;
    // archive tables (alias Ledora), written by PostRegistration
    store::Table* const TbMovimenti;
    store::Table* const TbColonne;
    store::Table* const TbFinanziario;
    store::Table* const TbAssegni;
    // reference tables and the agency header (alias Ledora)
    store::Table* const TbDsColonne;
    store::Table* const TbCausaliMastrino;
    store::Table* const TbAbi;
    store::Table* const TbContiCorrentiBancari;
    store::Table* const TbZone;
    store::Table* const TbIntestazioneAgenzia;

    // What the program takes from the agency header at start (ReadHeader).
    int Cassa = 0;
    double ValoreEuro = 0;
    bool CogeOn = false;
    QString AgencyText; // DescrizioneAG
    QString DeskText;   // "Cassa N - dd/MM/yyyy"
    // Reads the header: only when it holds a row are the values above taken.
    void ReadHeader();

    // The registration number and date as the entry screen shows them ("00042", dd/MM/yyyy);
    // set by the new-registration default, read back by every work row.
    QString NumeroText;
    QString DataText;

    void CreateDrawerTable();
    void DeleteDrawerTable();
    void OpenWorkTables();
    void BuildColumnRows();
    void EmptyMoneyTables();
    QString CausaleDescription(const QString& code);
    // true when the reason code is in CausaliMastrino
    bool CausaleExists(const QString& code);
    // "MO01", the balance carry-forward's reason, whatever its case and blanks: only the
    // closing writes it, never a giro.
    static bool IsCarryForwardReason(const QString& code);
    // The warning that refuses it.
    static QString CarryForwardRefusal();

    // The three sum queries of the imbalance; columnsNet receives entries minus exits of
    // the column rows (unrounded).
    double ComputeImbalance(double* columnsNet = nullptr);
    double ColumnsNet = 0; // from the last ComputeImbalance

    // Opens a new registration: empties MovimentiTmp, opens it and inserts the new row
    // (numbered, dated, money tables emptied), then BuildColumnRows.
    void NewRegistration();
    // The work tables a registration fills (LedoraLocale).
    static QStringList WorkTableNames();

    // "Resto": the drawer's Euro cash absorbs the difference.
    void AddCashChange(double difference);
    // "Compensa": a compensation row on the column "AGEN" takes the difference as an exit.
    void AddCompensationRow(double difference, const QString& description);
    // Undo of the two adjustments above, when the posting that followed them failed.
    void UndoCashChange(double difference);
    void RemoveCompensationRow();

    // Writes the registration of the work tables into the archives: Movimenti, Colonne,
    // Finanziario, Assegni and the desk's counter in one transaction. The number is the
    // counter's at that moment plus one. On a store failure nothing is written, the work
    // tables are left as they were and the StoreError is thrown on; so too while the closing
    // of the desk runs on any workstation (its message names it). After the commit, the
    // accounting link runs for each movement of the "AGEN" column (when the link is on),
    // the work tables are emptied and the next registration opens. A registration under the
    // carry-forward reason is refused (StoreError with CarryForwardRefusal) before anything
    // is written, whatever the screen let through.
    // Returns the number the registration was posted under.
    int PostRegistration(double totaleOperazione);

    // The desk's next number and working date as the archive has them now: another workstation
    // may have posted on this desk or closed its day since the registration was opened. The
    // open registration takes them (registrationOpened is emitted); false when unchanged.
    // Throws StoreError when the header cannot be read.
    bool RefreshDeskStatus();

    // The accounting link of one movement; by default it creates TDmCoge and
    // TFrmTrasferimentoCoge and runs the dialog. Tests may replace it.
    std::function<void(const CogeCall&)> AccountingLink;

    // ---- the cheque list (AssegniTmp) and the drawer's cheque amounts
    // Amount still to be covered while the cheque list runs; a new cheque proposes it when > 0.
    double ChequeResidual = 0;

    // The sums of the cheque list, written into the drawer's cheque amounts (CassettoTmp
    // AssegnoLire, AssegnoEuro; the drawer row is added when there is none). Returns them.
    struct ChequeTotals {
        double lire = 0;
        double euro = 0;
    };
    ChequeTotals TotalCheques();

    // The branch of a cheque's bank: Filiale of Abi for (abi, cab), else
    // "FILIALE NON CODIFICATA". A cheque row takes it when saved.
    QString ChequeBranch(const QString& abi, const QString& cab);

    // The rules of the cheque row being edited, as its fields are left. Each works on the
    // current AssegniTmp row and does nothing when the row is not being edited (unless said).
    // Euro amount left: a typed amount clears the Lire one (true); none proposes the residual
    // converted to whole Lire, a half going to the even neighbour (false).
    bool ChequeEuroLeft(double residual, double valoreEuro);
    // Lire amount left: a typed amount stands (true); none puts the residual into the Euro
    // amount (false: the Euro amount is to be looked at again).
    bool ChequeLireLeft(double residual);
    // Payment type left: B, C and V stand; an empty type becomes B; anything else is cleared
    // and is to be typed again. The row is put into editing when it is not.
    enum class ChequeType { Valid, Defaulted, Cleared };
    ChequeType ChequeTypeLeft();
    // Date left (no cheque reader): codes not typed are marked "!!!!", "!!!!!", "!!!!!!!!!!"
    // (ABI, CAB, number). The row is put into editing when it is not.
    void MarkMissingChequeCodes();
    // ABI left: the bank's name into Banca.
    void ChequeAbiLeft();

    // table events
    void TbMovimentiTmpNewRecord(store::Dataset& ds);
    void TbColonneTmpNewRecord(store::Dataset& ds);
    void TbColonneTmpBeforePost(store::Dataset& ds);
    void TbFinanziarioTmpNewRecord(store::Dataset& ds);
    void TbFinanziarioTmpAfterPost(store::Dataset& ds);
    void TbAssegniTmpNewRecord(store::Dataset& ds);
    void TbAssegniTmpBeforePost(store::Dataset& ds);
    void TbAssegniTmpAfterPost(store::Dataset& ds);

signals:
    // A new registration was numbered and dated (NumeroText, DataText).
    void registrationOpened(const QString& numero, const QString& data);
    // A cheque row was saved from the cheque list (not while a registration is posted): the
    // list totals the cheques, works the residual out again and opens the next row.
    void chequePosted();

private:
    // The steps of PostRegistration, in their order.
    struct Posting;
    Posting readWorkRows();
    void writeArchives(Posting& p, double totaleOperazione); // one transaction, under the lock
    void takeNumberAndDate(Posting& p);
    void writeMovement(const Posting& p, double totaleOperazione);
    void writeColumns(const Posting& p);
    void writeMoneyLines(const Posting& p);
    void writeCheques(const Posting& p);
    void announceNumberAndDate(const Posting& p);
    void handOffToAccounting(const Posting& p);
    void openNextRegistration();

    void refillWorkTables();
    void defaultAccountingLink(const CogeCall& call);
    int posting_ = 0;
};
