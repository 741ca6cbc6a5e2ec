#include "FrmConfermaReg.h"

#include <QCloseEvent>
#include <QKeyEvent>

TFrmConfermaReg::TFrmConfermaReg(QWidget* parent) : QDialog(parent) {}
void TFrmConfermaReg::Execute(const QString&) {}
void TFrmConfermaReg::Choose(int choice) { ImbalanceChoice = choice; }
bool TFrmConfermaReg::eventFilter(QObject* w, QEvent* e) { return QDialog::eventFilter(w, e); }
void TFrmConfermaReg::keyPressEvent(QKeyEvent* e) { QDialog::keyPressEvent(e); }
void TFrmConfermaReg::reject() {}
void TFrmConfermaReg::closeEvent(QCloseEvent* e) { e->ignore(); }
bool TFrmConfermaReg::handleKey(QKeyEvent*, QWidget*) { return false; }
