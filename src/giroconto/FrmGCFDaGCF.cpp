#include "FrmGCFDaGCF.h"

#include <QCloseEvent>

const char* const TFrmGCFDaGCF::kDrawerKeys = "F2 = C/C Bancari Agenzia Generale - ESC = Abbandona";
const char* const TFrmGCFDaGCF::kBankKeys = "F2 = Fine C/C Bancari - F8 = Torna al Cassetto - ESC = Abbandona";

TFrmGCFDaGCF::TFrmGCFDaGCF(TDmGiroContoFinanziario* dm, TFrmGiroContoFinanziario* entry, QWidget* parent)
    : QDialog(parent), dm_(dm), entry_(entry) {
    setObjectName(QStringLiteral("FrmGCFDaGCF"));
    setWindowTitle(QStringLiteral("GiroConto Finanziario"));
}

TFrmGCFDaGCF::~TFrmGCFDaGCF() = default;

void TFrmGCFDaGCF::Execute(const QString&, const QString&, const QString&, double) { CanClose = true; }

void TFrmGCFDaGCF::RefreshTotals() {}
void TFrmGCFDaGCF::SetChequeListBox(const QString&) {}
void TFrmGCFDaGCF::FocusValueDate() {}

void TFrmGCFDaGCF::closeEvent(QCloseEvent* e) {
    if (CanClose)
        e->accept();
    else
        e->ignore();
}

void TFrmGCFDaGCF::reject() {
    if (CanClose)
        QDialog::reject();
}
