#pragma once
#include "ui/SearchListDialog.h"

class TDmGiroContoFinanziario;
class TFrmGCFDaGCF;

// Search list of the agency's bank accounts, opened from the drawer dialog's bank lines.
// Confirming fills the current bank line (account, ABI+CAB, Ragioneria) and puts the focus
// on its value date; both ways out close the bank-account table.
class TFrmRicercaCCBancariDaGCF : public SearchListDialog {
    Q_OBJECT
public:
    TFrmRicercaCCBancariDaGCF(TDmGiroContoFinanziario* dm, TFrmGCFDaGCF* drawer,
                              QWidget* parent = nullptr);
    ~TFrmRicercaCCBancariDaGCF() override;

    void reject() override;

protected:
    void confirmed() override;

private:
    TDmGiroContoFinanziario* dm_;
    TFrmGCFDaGCF* drawer_;
};
