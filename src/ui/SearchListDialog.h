#pragma once
#include <QColor>
#include <QDialog>
#include <QPointer>
#include <QVector>

#include "store/Dataset.h"

class QTableView;
class QTableWidget;

// The grids of the search lists. watch(): the row numbers fit two digits, every column is at
// least as wide as its header, and columns that fit the grid show no horizontal scroll bar
// (the widest column gives up what the vertical scroll bar takes); kept so on every show and
// resize. keepOnScreen(): moves a window back inside the screen it is on.
namespace ListGrid {
void fitColumns(QTableView* grid);
void watch(QTableView* grid);
void keepOnScreen(QWidget* window);
} // namespace ListGrid

// The search lists of the code fields: a modal, read-only grid over a dataset, titled
// "Ricerca " + kind + blanks + "(INVIO Conferma - ESC Abbandona)" (fewer blanks when the
// title would not fit the window's width), placed below its code field. Enter or a double click
// confirms the current row (the dataset is left on it and confirmed() runs); Escape leaves without
// a choice. Home and End go to the first and the last row. Closed, the list gives the keyboard back
// to the window it was opened from, on the widget that window's focus is on (the field that opened
// the list, unless confirmed() moved it), also where no window manager activates that window again.
class SearchListDialog : public QDialog {
    Q_OBJECT
public:
    struct Column {
        QString field;
        QString title;  // empty: the field name
        int width = 64; // 0: default width
        Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
        QColor background = {};             // invalid: the row's colour (rowColour) or none
        Qt::Alignment headerAlignment = {}; // empty: the header's own
    };
    // Where the cursor starts: on the dataset's current row, or on the first row (the dataset
    // is then left on its first row).
    enum class Start { Current, First };

    SearchListDialog(const QString& kind, int blanks, QWidget* parent = nullptr);
    ~SearchListDialog() override;

    static QString searchTitle(const QString& kind, int blanks);

    // Fills the grid with the dataset's rows (in its order); the current row is selected.
    void setDataSource(store::Dataset* ds, const QVector<Column>& columns,
                       Start start = Start::Current);
    // The columns alone: titles, widths, colours (the grid keeps what the columns' fitting
    // gave them when the rows come later).
    void setColumns(const QVector<Column>& columns);
    // The rows of the dataset in the columns set before.
    void setDataSource(store::Dataset* ds, Start start);
    // The look of the accounting lists: the cursor on one cell with the yellow highlight.
    void useCellCursor();
    // The dataset follows the cursor from row to row (not only to the confirmed row).
    void setFollowCursor(bool on) { followRow_ = on; }
    store::Dataset* dataset() const { return ds_; }
    QTableWidget* grid() const { return grid_; }

    // Top-left below the field: field's top + height + 15, at the field's left (screen).
    void placeBelow(const QWidget* field, const QWidget* bodyBand = nullptr);
    static QPoint belowPosition(const QWidget* field, const QWidget* bodyBand = nullptr);

    bool chosen() const { return chosen_; }

    // Closes the list and gives the keyboard back (see above).
    void done(int result) override;

signals:
    void rowConfirmed();

protected:
    // Runs with the dataset on the chosen row, before the dialog closes.
    virtual void confirmed() {}
    // Enter on an empty list: true closes the dialog as confirmed (confirmed() does not run).
    virtual bool confirmWithoutRow() { return false; }
    // The background of a row whose column names none (text then black); invalid: none.
    virtual QColor rowColour(int /*row*/) const { return {}; }
    // Rows the cursor passes over when it moves up or down.
    virtual bool rowSelectable(int /*row*/) const { return true; }
    bool eventFilter(QObject* watched, QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void confirm();

private:
    void rowChanged(int row, int previous);
    void selectCurrent(); // the highlight on the current cell (or row)
    // Home and End: the first or the last row the cursor may stand on, in the same column.
    void toEdgeRow(bool first);
    void giveFocusBack();
    void fitTitle();

    QPointer<store::Dataset> ds_;
    QVector<Column> columns_;
    QTableWidget* grid_;
    QVector<store::Bookmark>* marks_;
    bool chosen_ = false;
    bool filling_ = false;
    bool followRow_ = false;
    bool selecting_ = false;
    QPointer<QWidget> opener_; // the widget that had the focus when the list was shown
    QString kind_;
    int blanks_;
};
