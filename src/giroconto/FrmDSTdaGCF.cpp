#include "FrmDSTdaGCF.h"

#include "ChequeReader.h"

#include <QCloseEvent>

const char* const TFrmDSTdaGCF::kWarning = "ATTENZIONE!!! Totale Assegni > Totale Colonne";

TFrmDSTdaGCF::TFrmDSTdaGCF(TDmGiroContoFinanziario* dm, TFrmGiroContoFinanziario* entry, TFrmGCFDaGCF* drawer,
                           QWidget* parent)
    : QDialog(parent), dm_(dm), entry_(entry), drawer_(drawer), reader_(new ChequeReader(this)) {
    setObjectName(QStringLiteral("FrmDSTdaGCF"));
    setWindowTitle(QStringLiteral("Distinta Assegni"));
}

TFrmDSTdaGCF::~TFrmDSTdaGCF() = default;

void TFrmDSTdaGCF::Execute(double Squadratura) { Residual = Squadratura; }
void TFrmDSTdaGCF::TotalCheques() {}

void TFrmDSTdaGCF::closeEvent(QCloseEvent* e) {
    if (CanClose)
        e->accept();
    else
        e->ignore();
}

void TFrmDSTdaGCF::reject() {
    if (CanClose)
        QDialog::reject();
}
