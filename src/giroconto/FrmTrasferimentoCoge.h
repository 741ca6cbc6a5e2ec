#pragma once
#include <QDate>
#include <QDialog>
#include <QHash>
#include <QString>

class QLabel;
class QLineEdit;
class TDmCoge;

// "Aggancio Contabile": the general-accounting record of one movement of the general
// agency's column. Works on the CogeTmp row of its data module; F2 and Yes write it into Coge.
class TFrmTrasferimentoCoge : public QDialog {
    Q_OBJECT
public:
    explicit TFrmTrasferimentoCoge(TDmCoge* dm, QWidget* parent = nullptr);
    ~TFrmTrasferimentoCoge() override;

    // Appends the new CogeTmp row (registration key, amounts, Flag 0, DataDocumento = the
    // registration date), shows the dialog modally and returns when it closes.
    void Execute(int Cassa, int NumeroRegistrazione, const QDate& DataRegistrazione, double ImportoEntrata,
                 double ImportoUscita, const QString& AgentCode);

    QString AgentCode; // the agent's code given by the caller, possibly empty

    // The six account boxes from the record's Conto and Contropartita, then the descriptions.
    void ShowAccounts();
    // edDesP and edDesC from the six account boxes.
    void RefreshDescriptions();

    TDmCoge* dm() const { return dm_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void reject() override; // ESC: the new record is abandoned

private:
    struct Binding;
    QLineEdit* makeBox(const char* name, const char* field, int x, int y, int w, int maxLen = 0);
    QLineEdit* makeAccountBox(const char* name, int x, int y, int w, int maxLen);
    QLabel* makeLabel(const QString& text, int x, int y, int w = 0);
    void buildWindow();
    void loadBox(QLineEdit* box);
    void loadBoxes();
    void storeBox(QLineEdit* box);
    void storeFocusedBox();
    void showHintNextTo(QWidget* box);
    void hideHint();
    bool isAccountBox(QObject* o) const;
    bool isContraBox(QObject* o) const;

    void dbCauEnter();
    void dbCauExit();
    void accountBoxEnter(QLineEdit* box);
    void accountBoxExit(QLineEdit* box);
    void searchReason(int top);
    void searchAccount(QLineEdit* box);
    void dialogKey(int key); // F2, F5, ESC
    void confirm();
    void clearEntry();

    TDmCoge* dm_;
    QHash<QLineEdit*, QString> fieldOf_; // data-bound boxes and their fields
    QList<QWidget*> tabOrder_;
    bool loading_ = false;
    bool leavingForSearch_ = false;

    QLineEdit *dbCau = nullptr, *DBDESCAU = nullptr, *dbDesAggiuntiva = nullptr;
    QLineEdit *dbDAP = nullptr, *edMastroP = nullptr, *EdContoP = nullptr, *edScontoP = nullptr;
    QLineEdit *dbDAC = nullptr, *edMastroC = nullptr, *edContoC = nullptr, *edScontoC = nullptr;
    QLineEdit *dbEntrata = nullptr, *dbUscita = nullptr, *dbvarie = nullptr, *dbAbbuono = nullptr;
    QLineEdit *dbdoc = nullptr, *dbdatadoc = nullptr, *dbRif = nullptr, *dbAnno = nullptr;
    QLineEdit *edDesP = nullptr, *edDesC = nullptr;
    QLabel *htCau = nullptr, *lg = nullptr, *legenda = nullptr, *picture = nullptr;
};
