#pragma once
#include <QDialog>

class TDmGiroContoFinanziario;
class TFrmGiroContoFinanziario;

// Search list of the movement reasons, opened by F4 in the entry screen's reason box.
class TFrmRicercaCausaliMastrinoDaGCF : public QDialog {
    Q_OBJECT
public:
    TFrmRicercaCausaliMastrinoDaGCF(TDmGiroContoFinanziario* dm, TFrmGiroContoFinanziario* entry,
                                    QWidget* parent = nullptr);
    ~TFrmRicercaCausaliMastrinoDaGCF() override;

private:
    TDmGiroContoFinanziario* dm_;
    TFrmGiroContoFinanziario* entry_;
};
