#include "FrmTrasferimentoCoge.h"

#include "DmCoge.h"

TFrmTrasferimentoCoge::TFrmTrasferimentoCoge(TDmCoge* dm, QWidget* parent) : QDialog(parent), dm_(dm) {
    setObjectName(QStringLiteral("FrmTrasferimentoCoge"));
}
TFrmTrasferimentoCoge::~TFrmTrasferimentoCoge() = default;
void TFrmTrasferimentoCoge::Execute(int, int, const QDate&, double, double, const QString& agentCode) {
    AgentCode = agentCode;
}
void TFrmTrasferimentoCoge::ShowAccounts() {}
void TFrmTrasferimentoCoge::RefreshDescriptions() {}
bool TFrmTrasferimentoCoge::eventFilter(QObject* w, QEvent* e) { return QDialog::eventFilter(w, e); }
void TFrmTrasferimentoCoge::reject() { QDialog::reject(); }
