#include "FrmGiroContoFinanziario.h"

#include "DmGiroContoFinanziario.h"

TFrmGiroContoFinanziario::TFrmGiroContoFinanziario(TDmGiroContoFinanziario* dm, QWidget* parent)
    : MainFrame(QStringLiteral("GiroConto Finanziario"), 10, parent), dm_(dm) {}
TFrmGiroContoFinanziario::~TFrmGiroContoFinanziario() = default;
double TFrmGiroContoFinanziario::ComputeImbalance() { return ColumnsNet = 0; }
void TFrmGiroContoFinanziario::ShowImbalance() {}
void TFrmGiroContoFinanziario::EnterEntryMode() {}
void TFrmGiroContoFinanziario::EnterReviewMode() {}
void TFrmGiroContoFinanziario::AbandonRegistration() {}
void TFrmGiroContoFinanziario::RegisterEntry() {}
bool TFrmGiroContoFinanziario::PostRegistration(double) { return false; }
QString TFrmGiroContoFinanziario::legendEntry() { return QStringLiteral("F2 = Termina - ESC = Abbandona - ALT+U = Uscita"); }
QString TFrmGiroContoFinanziario::legendReview() {
    return QStringLiteral("F3 = Modifica - F9 = Registra - ESC = Abbandona - ALT+U = Uscita");
}
bool TFrmGiroContoFinanziario::eventFilter(QObject* w, QEvent* e) { return MainFrame::eventFilter(w, e); }
