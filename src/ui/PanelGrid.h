#pragma once
#include <QPointer>
#include <QVariant>
#include <QVector>
#include <QWidget>
#include <functional>

#include "ControlKeys.h"
#include "store/Dataset.h"

class QKeyEvent;

// A vertical stack of equal panels showing the rows of a dataset, one panel per row. The
// screen puts the row's controls on panel() (positions relative to the panel); that panel
// holds the live controls and always sits on the current row, the other rows are painted.
//
// Keys (after the screen's OnKeyDown): Tab/Enter next field, then first field of the next
// row (Shift backwards); Down/Right, Up/Left rows; Page Down/Up; Home/End; Insert and
// Ctrl+Insert new rows (AllowInsert); Ctrl+Delete (AllowDelete); Escape cancels the row;
// F2 edit mode on/off and F5 as Escape (only with TastiFunzione).
// Down from the last row appends a row (AllowInsert). A new row is posted when something
// was typed into it; an untouched one is dropped when moving up or when it is not the last.
class PanelGrid : public QWidget, public ControlKeyRouter {
    Q_OBJECT
    Q_PROPERTY(bool AllowInsert READ allowInsert WRITE setAllowInsert)
    Q_PROPERTY(bool AllowDelete READ allowDelete WRITE setAllowDelete)
    Q_PROPERTY(bool TastiFunzione READ tastiFunzione WRITE setTastiFunzione)
    Q_PROPERTY(int RowCount READ rowCount WRITE setRowCount)
public:
    explicit PanelGrid(QWidget* parent = nullptr);

    void setDataSource(store::Dataset* ds);
    store::Dataset* dataset() const { return ds_; }

    bool allowInsert() const { return allowInsert_; }
    void setAllowInsert(bool on) { allowInsert_ = on; }
    bool allowDelete() const { return allowDelete_; }
    void setAllowDelete(bool on) { allowDelete_ = on; }
    bool tastiFunzione() const { return tastiFunzione_; }
    void setTastiFunzione(bool on) { tastiFunzione_ = on; }
    int rowCount() const { return rows_; }
    void setRowCount(int rows);
    QSize panelSize() const { return panelSize_; }
    void setPanelSize(const QSize& size); // the grid becomes width x (rows x height)

    QWidget* panel() const { return panel_; }
    int currentSlot() const { return slot_; } // the panel (0 = top) showing the current row

    // The fields of the panel that Tab visits, in tab order.
    QList<QWidget*> fields() const;
    void focusFirstField();
    void focusLastField();

    // Row moves as the keys do them.
    void nextRow();
    void priorRow();
    void pageDown();
    void pageUp();
    void firstRow();
    void lastRow();
    void insertRow();
    void appendRow();
    void deleteRow();
    void cancelRow();

    // The screen's key handler for keys typed in the panel's controls; true consumes.
    std::function<bool(QKeyEvent*)> OnKeyDown;

    // Key path of a control of the panel: the screen's handler, then the grid's keys.
    // True when the key was used.
    bool controlKey(QWidget* from, QKeyEvent* e) override;

    // Texts painted on the non-current panels (for tests and screenshots).
    QString paintedText(int slot, const QString& fieldName) const;

signals:
    void rowChanged();

protected:
    void paintEvent(QPaintEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void childEvent(QChildEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    void sync();
    void settleRow();
    void watch(QWidget* w);
    bool tabFrom(QWidget* from, bool forward);
    void placePanel();

    QPointer<store::Dataset> ds_;
    QWidget* panel_;
    bool allowInsert_ = true;
    bool allowDelete_ = true;
    bool tastiFunzione_ = false;
    int rows_ = 4;
    QSize panelSize_{400, 30};
    int slot_ = 0;
    QVector<QVector<QVariant>> shown_; // values of the rows on show, slot order
    int shownCurrent_ = -1;
};
