#include "FrmRicercaCausaliMastrinoDaGCF.h"

TFrmRicercaCausaliMastrinoDaGCF::TFrmRicercaCausaliMastrinoDaGCF(TDmGiroContoFinanziario* dm,
                                                                 TFrmGiroContoFinanziario* entry, QWidget* parent)
    : QDialog(parent), dm_(dm), entry_(entry) {
    setObjectName(QStringLiteral("FrmRicercaCausaliMastrinoDaGCF"));
}

TFrmRicercaCausaliMastrinoDaGCF::~TFrmRicercaCausaliMastrinoDaGCF() = default;
