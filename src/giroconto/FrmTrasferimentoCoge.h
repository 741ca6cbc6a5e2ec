#pragma once
#include <QDate>
#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QKeyEvent;
class BaseEdit;
class FocusEdit;
class FocusDBEdit;
class FocusDBDateEdit;
class TDmCoge;

// "Aggancio Contabile": the general-accounting record of one movement of the general
// agency's column. Works on the CogeTmp row of its data module; F2 and Yes write it into Coge.
class TFrmTrasferimentoCoge : public QDialog {
    Q_OBJECT
public:
    explicit TFrmTrasferimentoCoge(TDmCoge* dm, QWidget* parent = nullptr);
    ~TFrmTrasferimentoCoge() override;

    static const char* const kPicture; // resource path of the heading's picture

    // Appends the new CogeTmp row (registration key, amounts, Flag 0, DataDocumento = the
    // registration date), shows the dialog modally and returns when it closes.
    void Execute(int Cassa, int NumeroRegistrazione, const QDate& DataRegistrazione,
                 double ImportoEntrata, double ImportoUscita, const QString& AgentCode);

    QString AgentCode; // the agent's code given by the caller, possibly empty

    // The six account boxes from the record's Conto and Contropartita, then the descriptions.
    void ShowAccounts();
    // edDesP and edDesC from the six account boxes.
    void RefreshDescriptions();

    TDmCoge* dm() const { return dm_; }

protected:
    void reject() override; // ESC: the new record is abandoned

private:
    FocusDBEdit* makeDbBox(const char* name, const char* field, int x, int y, int w);
    FocusEdit* makeAccountBox(const char* name, int x, int y, int w, int maxLen);
    void buildWindow();

    bool commonKey(QKeyEvent* e); // F2, F5, ESC: true when handled
    bool debitCreditKey(QKeyEvent* e);
    bool accountKey(FocusEdit* box, QKeyEvent* e);

    void dbCauEnter();
    void dbCauExit();
    void chooseReason();
    void accountBoxEnter();
    void accountBoxExit(FocusEdit* box);
    void takeOverSide(bool contra); // Conto or Contropartita from the three boxes of a side
    void searchReason(int top);
    void searchAccount(FocusEdit* box);
    void confirm();
    void clearEntry();
    bool isContraBox(const QObject* o) const;

    TDmCoge* dm_;
    bool clearing_ = false;
    bool closing_ = false;

public:
    // The boxes, in Tab order (their objectName is their own name).
    FocusDBEdit *dbCau = nullptr, *DBDESCAU = nullptr, *dbDesAggiuntiva = nullptr;
    FocusDBEdit* dbDAP = nullptr;
    FocusEdit *edMastroP = nullptr, *EdContoP = nullptr, *edScontoP = nullptr;
    FocusDBEdit* dbDAC = nullptr;
    FocusEdit *edMastroC = nullptr, *edContoC = nullptr, *edScontoC = nullptr;
    FocusDBEdit *dbEntrata = nullptr, *dbUscita = nullptr, *dbvarie = nullptr, *dbAbbuono = nullptr;
    FocusDBEdit* dbdoc = nullptr;
    FocusDBDateEdit* dbdatadoc = nullptr;
    FocusDBEdit *dbRif = nullptr, *dbAnno = nullptr;
    QLineEdit *edDesP = nullptr, *edDesC = nullptr; // skipped by Tab
    QLabel *htCau = nullptr, *lg = nullptr, *Legenda = nullptr, *Picture = nullptr;
};
