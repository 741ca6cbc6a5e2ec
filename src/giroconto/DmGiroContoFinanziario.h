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

    // Texts of the entry screen's causale and description fields, as the column rows take
    // them when saved; the entry screen sets these. Without them the current MovimentiTmp
    // row is read.
    std::function<QString()> CausaleText;
    std::function<QString()> DescriptionText;

    void CreateDrawerTable();
    void DeleteDrawerTable();
    void OpenWorkTables();
    void BuildColumnRows();
    void EmptyMoneyTables();
    QString CausaleDescription(const QString& code);
    // true when the reason code is in CausaliMastrino.DB
    bool CausaleExists(const QString& code);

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
    // tables are left as they were and the StoreError is thrown on. After the commit, the
    // accounting link runs for each movement of the "AGEN" column (when the link is on),
    // the work tables are emptied and the next registration opens.
    // Returns the number the registration was posted under.
    int PostRegistration(double totaleOperazione);

    // The accounting link of one movement; by default it creates TDmCoge and
    // TFrmTrasferimentoCoge and runs the dialog. Tests may replace it.
    std::function<void(const CogeCall&)> AccountingLink;

    // Cheque list hooks (set by the cheque list while it runs):
    // amount still to be covered that the cheque list holds; a new cheque proposes it when > 0
    double ChequeResidual = 0;
    // runs after a cheque row has been saved (totals into the drawer, residual, new row)
    std::function<void()> AssegniAfterPost;
    // CAB typed in the cheque list for the branch look-up (the row's CAB when not set)
    std::function<QString()> ChequeCab;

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

private:
    void newRegistration();
    void defaultAccountingLink(const CogeCall& call);
    int posting_ = 0;
};
