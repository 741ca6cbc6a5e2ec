#pragma once
#include "ui/SearchListDialog.h"

class TDmGiroContoFinanziario;
class QLineEdit;

// Search list of the movement reasons, opened by F4 in the entry screen's reason box.
// Confirming writes the reason into the registration header and its description into the
// box given (the entry screen's edCM).
class TFrmRicercaCausaliMastrinoDaGCF : public SearchListDialog {
    Q_OBJECT
public:
    TFrmRicercaCausaliMastrinoDaGCF(TDmGiroContoFinanziario* dm, QLineEdit* description,
                                    QWidget* parent = nullptr);
    ~TFrmRicercaCausaliMastrinoDaGCF() override;

protected:
    void confirmed() override;

private:
    TDmGiroContoFinanziario* dm_;
    QLineEdit* description_;
};
