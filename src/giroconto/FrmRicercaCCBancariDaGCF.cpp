#include "FrmRicercaCCBancariDaGCF.h"

TFrmRicercaCCBancariDaGCF::TFrmRicercaCCBancariDaGCF(TDmGiroContoFinanziario* dm, TFrmGCFDaGCF* drawer,
                                                     QWidget* parent)
    : QDialog(parent), dm_(dm), drawer_(drawer) {
    setObjectName(QStringLiteral("FrmRicercaCCBancariDaGCF"));
}

TFrmRicercaCCBancariDaGCF::~TFrmRicercaCCBancariDaGCF() = default;
