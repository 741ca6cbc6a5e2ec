#pragma once
#include <QDialog>
#include <QVector>

#include "store/Dataset.h"

class QTableView;
class QStandardItemModel;
class TDmCoge;

// "Ricerca Causali Coge": the accounting reasons, two rows per reason (the reason with its
// account, then its contra account). The current row is always the first row of a pair;
// Enter or a double click puts the reason's code into Causale of the CogeTmp row.
class TFrmRCau : public QDialog {
    Q_OBJECT
public:
    explicit TFrmRCau(TDmCoge* dm, QWidget* parent = nullptr);

    static QColor RowColour(int recNo); // pairs share a colour, neighbouring pairs alternate
    QTableView* griglia = nullptr;

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fill();
    void rowChanged(int row, int previous);
    void confirmRow();

    TDmCoge* dm_;
    QStandardItemModel* model_ = nullptr;
    QVector<store::Bookmark> rows_;
    bool filling_ = false;
};
