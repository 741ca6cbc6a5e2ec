#pragma once
#include "ui/SearchListDialog.h"

#include <QVariantMap>

class QTableView;
class TDmCoge;

// "Ricerca Codici Piano Conti": the chart of accounts from the typed code onwards. Enter or a
// double click puts Mastro + Conto into Conto (partita) or Contropartita of the CogeTmp row.
class TFrmRPCN : public SearchListDialog {
    Q_OBJECT
public:
    explicit TFrmRPCN(TDmCoge* dm, QWidget* parent = nullptr);
    ~TFrmRPCN() override; // the chart's restriction is lifted for the next user

    // Condition on the chart while the list is shown; what the user typed goes in only as
    // the bound values of AccountFilterParams (":Mastro", ":Conto").
    QString AccountFilter;
    QVariantMap AccountFilterParams;
    bool ForContraAccount = false;

    // The condition and values for what is typed on one side, by the box that has the focus:
    // 0 mastro, 1 conto, 2 sottoconto.
    static void BuildAccountFilter(int box, const QString& mastro, const QString& conto,
                                   const QString& sottoconto, QString* condition,
                                   QVariantMap* params);

    QTableView* GrigliaPCN = nullptr;

protected:
    void showEvent(QShowEvent* e) override;
    void done(int r) override;
    void confirmed() override;
    bool confirmWithoutRow() override;

private:
    void fill();
    void removeFilter();
    void setAccount(const QString& code);

    TDmCoge* dm_;
    bool filterOn_ = false;
};
