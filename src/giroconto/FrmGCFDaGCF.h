#pragma once
#include <QDialog>
#include <QString>

class TDmGiroContoFinanziario;
class TFrmGiroContoFinanziario;
class QLabel;
class QLineEdit;

// Cash drawer and bank-account lines of the registration ("GiroConto Finanziario").
class TFrmGCFDaGCF : public QDialog {
    Q_OBJECT
public:
    TFrmGCFDaGCF(TDmGiroContoFinanziario* dm, TFrmGiroContoFinanziario* entry, QWidget* parent = nullptr);
    ~TFrmGCFDaGCF() override;

    // Shows the dialog modally; results stay in the work tables and in the entry screen.
    void Execute(const QString& Cassa, const QString& Ragioneria, const QString& TotaleColonne, double Squadratura);

    void RefreshTotals();
    // Called back by the cheque list (ESC sets "N") and by the bank-account search list.
    void SetChequeListBox(const QString& text);
    void FocusValueDate();

    double columnTotal() const { return TotaleColonneValue; }
    double imbalance() const { return SquadraturaValue; }
    bool closingAllowed() const { return CanClose; }
    bool inBankLines() const { return InBankLines; }

    static const char* const kDrawerKeys; // legend while the drawer boxes have the focus
    static const char* const kBankKeys;   // legend while the bank lines have the focus

protected:
    void closeEvent(QCloseEvent* e) override;
    void reject() override;

private:
    TDmGiroContoFinanziario* dm_;
    TFrmGiroContoFinanziario* entry_;
    double TotaleColonneValue = 0;
    double SquadraturaValue = 0;
    bool CanClose = false;
    bool InBankLines = false;
    bool DstExisted = false;
};
