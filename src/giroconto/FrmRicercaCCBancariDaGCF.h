#pragma once
#include "ui/SearchListDialog.h"

class TDmGiroContoFinanziario;

// Search list of the agency's bank accounts, opened from the drawer dialog's bank lines.
// Confirming fills the current bank line (account, ABI+CAB, Ragioneria) and says so
// (accountChosen: the drawer dialog then puts the focus on the line's value date); both ways
// out close the bank-account table.
class TFrmRicercaCCBancariDaGCF : public SearchListDialog {
    Q_OBJECT
public:
    explicit TFrmRicercaCCBancariDaGCF(TDmGiroContoFinanziario* dm, QWidget* parent = nullptr);
    ~TFrmRicercaCCBancariDaGCF() override;

    void reject() override;

signals:
    void accountChosen();

protected:
    void confirmed() override;

private:
    TDmGiroContoFinanziario* dm_;
};
