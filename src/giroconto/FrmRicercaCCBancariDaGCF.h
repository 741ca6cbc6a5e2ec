#pragma once
#include <QDialog>

class TDmGiroContoFinanziario;
class TFrmGCFDaGCF;

// Search list of the agency's bank accounts, opened from the drawer dialog's bank lines.
class TFrmRicercaCCBancariDaGCF : public QDialog {
    Q_OBJECT
public:
    TFrmRicercaCCBancariDaGCF(TDmGiroContoFinanziario* dm, TFrmGCFDaGCF* drawer, QWidget* parent = nullptr);
    ~TFrmRicercaCCBancariDaGCF() override;

private:
    TDmGiroContoFinanziario* dm_;
    TFrmGCFDaGCF* drawer_;
};
