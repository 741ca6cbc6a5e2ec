#pragma once
#include <QDialog>
#include <QString>
#include <QVector>

#include "store/Dataset.h"

class TDmGiroContoFinanziario;
class TDBEditN;
class TEditN;
class FocusDBEdit;
class FocusDBDateEdit;
class PanelGrid;
class BaseEdit;
class QLabel;
class QLineEdit;
class QKeyEvent;

// Cash drawer and bank-account lines of the registration ("GiroConto Finanziario").
class TFrmGCFDaGCF : public QDialog {
    Q_OBJECT
public:
    // top: where the dialog's frame begins on the screen (under the entry screen's header)
    TFrmGCFDaGCF(TDmGiroContoFinanziario* dm, int top, QWidget* parent = nullptr);
    ~TFrmGCFDaGCF() override;

    // Shows the dialog modally; results stay in the work tables. F2 on a balanced drawer
    // emits finished() before the dialog closes.
    void Execute(const QString& Cassa, const QString& Ragioneria, const QString& TotaleColonne,
                 double Squadratura);

    void RefreshTotals();
    // Called back by the cheque list (ESC sets "N") and by the bank-account search list.
    void SetChequeListBox(const QString& text);
    void FocusValueDate();

    double columnTotal() const { return TotaleColonneValue; }
    double imbalance() const { return SquadraturaValue; }
    bool closingAllowed() const { return CanClose; }
    bool inBankLines() const { return InBankLines; }
    TDmGiroContoFinanziario* dm() const { return dm_; }

signals:
    // the drawer and the bank lines are complete: the registration goes to review
    void drawerFinished();

public:
    static const char* const kDrawerKeys; // legend while the drawer boxes have the focus
    static const char* const kBankKeys;   // legend while the bank lines have the focus

    // controls (objectName = member name)
    QWidget* Panel1 = nullptr;
    TEditN* edCassa = nullptr;
    TEditN* edRag = nullptr;
    TDBEditN* DBEditN4 = nullptr; // ContanteEuro, tag 0
    TDBEditN* DBEditN1 = nullptr; // ContanteLire, tag 1
    TEditN* edDST = nullptr;      // cheque list S/N, tag 2
    TDBEditN* DBEditN2 = nullptr; // AssegnoEuro, tag 3
    TDBEditN* DBEditN3 = nullptr; // AssegnoLire, tag 4
    QLabel* lbTotColonne = nullptr;
    QLineEdit* edTotColonne = nullptr;
    QLineEdit* edSQColonne = nullptr;
    PanelGrid* GrigliaBanche = nullptr;
    TDBEditN* DBEditN5 = nullptr;           // NumeroCC
    TDBEditN* DBEditN6 = nullptr;           // Ragioneria
    TDBEditN* DBEditN7 = nullptr;           // ABICAB
    FocusDBDateEdit* DBDateEdit1 = nullptr; // DataValuta
    FocusDBDateEdit* DBDateEdit2 = nullptr; // DataEC
    FocusDBEdit* dbeditn8 = nullptr;        // ContanteEuro
    QLabel* stTotale = nullptr;
    QLabel* htbanca = nullptr;
    QLabel* Legenda = nullptr;
    QLabel* Funzioni = nullptr;

protected:
    void closeEvent(QCloseEvent* e) override;
    void reject() override;

private:
    void buildUi();
    void applyFormats();
    void editDrawerRow();
    void drawerEnter(BaseEdit* box);
    void drawerExit(BaseEdit* box);
    bool drawerKey(BaseEdit* box, QKeyEvent* e);
    void storeDrawer();
    void GoToBankLines();
    void edDSTEnter();
    void edDSTExit();
    void bankEnter();
    void CheckAccount();
    void OpenBankSearch();
    bool GrigliaBancheKeyDown(QKeyEvent* e);
    bool leavesLineWithoutAccount(QKeyEvent* e);
    void forgetAccount();
    void rememberStoredAccount();
    bool accountLookedUp(); // the line's account is the one its look-up gave
    void Abandon();
    void Finish();
    void BackToDrawer();
    void RunChequeList();
    void storeHeader();

    TDmGiroContoFinanziario* dm_;
    double TotaleColonneValue = 0;
    double SquadraturaValue = 0;
    bool CanClose = false;
    bool InBankLines = false;
    bool DstExisted = false;
    bool checking_ = false;
    struct Account {
        QString numero, abicab;
    };
    Account lookedUp_; // what the current line's look-up (or its storing) gave
    QVector<store::Dataset::Event> savedAfterOpen_;
};
