#pragma once
#include "ui/SearchListDialog.h"

class QTableView;
class TDmCoge;

// "Ricerca Causali Coge": the accounting reasons, two rows per reason (the reason with its
// account, then its contra account). The current row is always the first row of a pair;
// Enter or a double click puts the reason's code into Causale of the CogeTmp row.
class TFrmRCau : public SearchListDialog {
    Q_OBJECT
public:
    explicit TFrmRCau(TDmCoge* dm, QWidget* parent = nullptr);

    static QColor RowColour(int recNo); // pairs share a colour, neighbouring pairs alternate
    QTableView* griglia = nullptr;

protected:
    void showEvent(QShowEvent* e) override;
    void confirmed() override;
    bool confirmWithoutRow() override;
    QColor rowColour(int row) const override { return RowColour(row + 1); }
    // record numbers count from 1: an even one is the contra-account row of a pair
    bool rowSelectable(int row) const override { return (row + 1) % 2 != 0; }

private:
    TDmCoge* dm_;
};
