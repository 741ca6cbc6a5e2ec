#include "FrmRPCN.h"

#include "DmCoge.h"

TFrmRPCN::TFrmRPCN(TDmCoge* dm, QWidget* parent) : QDialog(parent), dm_(dm) {}
TFrmRPCN::~TFrmRPCN() = default;
void TFrmRPCN::BuildAccountFilter(int, const QString&, const QString&, const QString&, QString*, QVariantMap*) {}
void TFrmRPCN::showEvent(QShowEvent* e) { QDialog::showEvent(e); }
void TFrmRPCN::done(int r) { QDialog::done(r); }
bool TFrmRPCN::eventFilter(QObject* w, QEvent* e) { return QDialog::eventFilter(w, e); }
