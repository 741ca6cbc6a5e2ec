/*
 * Shows a dataset's rows as a stack of equal slots: one live panel of real controls sits over the
 * current row's slot, and the other slots are painted from shown_, a snapshot of row values that
 * sync() takes. Keys reach controlKey from the suite's own controls by their own path and from
 * other panel controls through this grid's event filter; controlKey turns them into field moves
 * (tabFrom) or row moves. Each row move first settles the edited row, runs with the dataset's
 * controls disabled, then calls sync() once and emits rowChanged. sync() asks the dataset for the
 * rows around slot_ and moves slot_ up when fewer rows exist above it.
 */
#include "PanelGrid.h"

#include "BaseEdit.h"
#include "ErrorHandler.h"
#include "FocusPanel.h"
#include "ScreenStyle.h"
#include "store/Dataset.h"
#include "store/Format.h"
#include "store/StoreError.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QChildEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

namespace {

// The text a control shows for a value of its field, as the field's display would.
QString displayValue(store::Field* f, const QVariant& raw) {
    // Null or invalid values paint as empty text rather than "0" or a default date.
    if (!f || !raw.isValid() || raw.isNull())
        return {};
    QVariant v;
    try {
        // convert may throw StoreError for a value the field rejects.
        v = f->convert(raw);
    } catch (const store::StoreError&) {
        // a value the field cannot take is shown as it was typed
        return raw.toString();
    }
    if (!v.isValid() || v.isNull())
        return {};
    switch (f->type()) {
    case store::FieldType::Float:
        return f->displayFormat.isEmpty() ? store::floatToStr(v.toDouble())
                                          : store::formatFloat(f->displayFormat, v.toDouble());
    case store::FieldType::Integer:
    case store::FieldType::AutoInc:
        // With a display format, integers go through formatFloat as doubles, the same formatting
        // floats use.
        return f->displayFormat.isEmpty() ? QString::number(v.toLongLong())
                                          : store::formatFloat(f->displayFormat, v.toDouble());
    case store::FieldType::Date:
        return store::dateToStr(v.toDate());
    case store::FieldType::Time:
        return store::timeToStr(v.toTime());
    case store::FieldType::Boolean:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    default:
        return v.toString();
    }
}

bool isEnterOrTab(const QKeyEvent* k) {
    // Ctrl and Alt combinations are never field moves, so Ctrl+Tab or Alt+Enter stay with the
    // control or window.
    if (k->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
        return false;
    switch (k->key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return true;
    default:
        return false;
    }
}

bool isForward(const QKeyEvent* k) {
    // Shift reverses Enter too: Shift+Enter moves back like Shift+Tab.
    return k->key() != Qt::Key_Backtab && !(k->modifiers() & Qt::ShiftModifier);
}

} // namespace

PanelGrid::PanelGrid(QWidget* parent) : QWidget(parent), panel_(new QWidget(this)) {
    panel_->setObjectName(QStringLiteral("livePanel"));
    // The filter on the panel lets eventFilter see its children as they are polished and watch
    // them.
    panel_->installEventFilter(this);
    // ClickFocus lets the grid itself take focus, which tabFrom uses to park the focus between
    // rows.
    setFocusPolicy(Qt::ClickFocus);
    // Applies the default size: 400 x (4 * 30) = 400 x 120.
    setRowCount(rows_);
}

void PanelGrid::setDataSource(store::Dataset* ds) {
    if (ds_)
        disconnect(ds_, nullptr, this, nullptr);
    ds_ = ds;
    if (ds_) {
        connect(ds_, &store::Dataset::dataChanged, this, &PanelGrid::sync);
        connect(ds_, &store::Dataset::stateChanged, this, &PanelGrid::sync);
        // A field edit only repaints; shown_ is rebuilt by sync on data or state changes.
        connect(ds_, &store::Dataset::fieldChanged, this, [this](int) { update(); });
    }
    sync();
}

void PanelGrid::setRowCount(int rows) {
    // At least one slot; slot_ is clamped, e.g. going from 4 rows to 2 with slot 3 leaves slot 1.
    rows_ = qMax(1, rows);
    setFixedSize(panelSize_.width(), panelSize_.height() * rows_);
    slot_ = qMin(slot_, rows_ - 1);
    placePanel();
}

void PanelGrid::setPanelSize(const QSize& size) {
    panelSize_ = size;
    setRowCount(rows_);
}

// ------------------------------------------------------------------ fields and focus

QList<QWidget*> PanelGrid::fields() const {
    QList<QWidget*> out;
    const QList<QWidget*> all = panel_->findChildren<QWidget*>();
    // walk the window's focus chain from the panel, keeping the panel's own tab stops
    QWidget* w = panel_;
    // The guard bounds the walk if the focus chain never leads back to the panel.
    for (int guard = 0; guard < 10000; ++guard) {
        w = w->nextInFocusChain();
        if (!w || w == panel_)
            break;
        // The focus chain spans the whole window; only the panel's descendants are kept, each
        // once.
        if (!all.contains(w) || out.contains(w))
            continue;
        if (!(w->focusPolicy() & Qt::TabFocus) || !w->isEnabled() || !w->isVisibleTo(panel_))
            continue;
        // A widget with a focus proxy is skipped; its proxy takes the tab stop in its place.
        if (w->focusProxy())
            continue;
        out << w;
    }
    return out;
}

void PanelGrid::focusFirstField() {
    const QList<QWidget*> f = fields();
    if (!f.isEmpty())
        f.first()->setFocus(Qt::TabFocusReason);
}

void PanelGrid::focusLastField() {
    const QList<QWidget*> f = fields();
    if (!f.isEmpty())
        f.last()->setFocus(Qt::BacktabFocusReason);
}

bool PanelGrid::tabFrom(QWidget* from, bool forward) {
    const QList<QWidget*> list = fields();
    QWidget* at = from;
    // Climbs from the focus widget, e.g. an inner line edit, to the listed field that owns it.
    while (at && !list.contains(at) && at != panel_)
        at = at->parentWidget();
    const int idx = list.indexOf(at);
    // With three fields, Tab from the third (idx 2) finds no next field and falls through to the
    // row change.
    if (idx >= 0 && forward && idx + 1 < list.size()) {
        list[idx + 1]->setFocus(Qt::TabFocusReason);
        return true;
    }
    if (idx > 0 && !forward) {
        list[idx - 1]->setFocus(Qt::BacktabFocusReason);
        return true;
    }
    // Across rows: leave the field first (its exit runs on its own row), then move.
    setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    if (QApplication::focusWidget() != this && QApplication::focusWidget() != nullptr)
        return true; // an exit handler sent the focus elsewhere
    if (forward)
        nextRow();
    else
        priorRow();
    if (forward)
        focusFirstField();
    else
        focusLastField();
    return true;
}

// ------------------------------------------------------------------ keys

bool PanelGrid::controlKey(QWidget* from, QKeyEvent* e) {
    // The screen's handler comes first and can consume keys even with no active dataset.
    if (OnKeyDown && OnKeyDown(e))
        return true;
    if (!ds_ || !ds_->active())
        return false;
    const int key = e->key();
    const Qt::KeyboardModifiers mods = e->modifiers();
    const bool ctrl = mods & Qt::ControlModifier;
    // Any key the switch acts on is consumed even when the move itself does nothing, e.g. Down at
    // the last row with inserts off.
    bool used = true;
    ErrorHandler::guard([&] {
        if (isEnterOrTab(e)) {
            tabFrom(from, isForward(e));
            return;
        }
        if (mods & Qt::AltModifier) {
            // Alt combinations are left unconsumed so they reach the window's accelerators.
            used = false;
            return;
        }
        switch (key) {
        case Qt::Key_Down:
        case Qt::Key_Right:
            nextRow();
            break;
        case Qt::Key_Up:
        case Qt::Key_Left:
            priorRow();
            break;
        case Qt::Key_PageDown:
            pageDown();
            break;
        case Qt::Key_PageUp:
            pageUp();
            break;
        case Qt::Key_Home:
            firstRow();
            break;
        case Qt::Key_End:
            lastRow();
            break;
        case Qt::Key_Insert:
            // Ctrl+Insert always adds at the end; plain Insert adds at the current row.
            if (ctrl)
                appendRow();
            else
                insertRow();
            break;
        case Qt::Key_Delete:
            if (ctrl)
                deleteRow();
            else
                used = false;
            break;
        case Qt::Key_Escape:
            cancelRow();
            break;
        case Qt::Key_F2:
            if (!tastiFunzione_) {
                used = false;
                break;
            }
            // F2 toggles: posts while editing, otherwise enters edit mode.
            if (ds_->editing())
                ds_->post();
            else
                ds_->edit();
            break;
        case Qt::Key_F5:
            if (tastiFunzione_)
                cancelRow();
            else
                used = false;
            break;
        default:
            used = false;
        }
    });
    return used;
}

// ------------------------------------------------------------------ row moves

namespace {
// Runs a row move with the dataset's controls quiet; they are refreshed once at the end.
template <typename F> void quietly(store::Dataset* ds, F f) {
    // Holding ControlsDisabled for the whole move makes the sync calls it triggers return early,
    // so the grid refreshes once afterwards.
    store::ControlsDisabled quiet(*ds);
    f();
}
} // namespace

// Settles the row being edited before a move: what was typed is posted, an untouched new row
// is dropped. A table may start a fresh row of its own once a row is posted (the bank lines
// and the cheque list do); that fresh row is dropped as well, so the move starts from the
// stored row and the cursor and the rows on show never part. Moving past the end appends a
// fresh row again where the grid allows it.
void PanelGrid::settleRow() {
    ds_->updateRecord();
    if (ds_->editing()) {
        if (ds_->state() == store::Dataset::State::Insert && !ds_->modified())
            ds_->cancel();
        else
            ds_->post();
    }
    // Checked again after post: this is the fresh row a table may start on its own.
    if (ds_->state() == store::Dataset::State::Insert && !ds_->modified())
        ds_->cancel();
}

void PanelGrid::nextRow() {
    if (!ds_ || !ds_->active())
        return;
    ds_->updateRecord();
    quietly(ds_, [this] {
        if (ds_->state() == store::Dataset::State::Insert && !ds_->modified()) {
            // An untouched new row that is not at the end is cancelled, which counts as the move
            // down.
            if (!ds_->insertAtEnd())
                ds_->cancel(); // the row below takes its place
            return;            // an untouched last row stays
        }
        settleRow();
        // moveBy returns how far it moved; slot_ advances but stays in the bottom slot, e.g. 3
        // with 4 rows, so the rows scroll under it.
        if (ds_->moveBy(1) == 1)
            slot_ = qMin(slot_ + 1, rows_ - 1);
        else if (allowInsert_)
            ds_->append();
    });
    sync();
    emit rowChanged();
}

void PanelGrid::priorRow() {
    if (!ds_ || !ds_->active())
        return;
    ds_->updateRecord();
    quietly(ds_, [this] {
        if (ds_->state() == store::Dataset::State::Insert && !ds_->modified() &&
            ds_->insertAtEnd()) {
            // the untouched new line at the end goes; the last stored row is the one above it
            ds_->cancel();
            ds_->last();
            slot_ = qMax(0, slot_ - 1);
            return;
        }
        settleRow();
        // At the first row moveBy returns 0 and slot_ stays.
        if (ds_->moveBy(-1) != 0)
            slot_ = qMax(0, slot_ - 1);
    });
    sync();
    emit rowChanged();
}

void PanelGrid::pageDown() {
    if (!ds_ || !ds_->active())
        return;
    quietly(ds_, [this] {
        settleRow();
        // slot_ is kept; sync moves it up when fewer rows remain above.
        ds_->moveBy(rows_);
    });
    sync();
    emit rowChanged();
}

void PanelGrid::pageUp() {
    if (!ds_ || !ds_->active())
        return;
    quietly(ds_, [this] {
        settleRow();
        ds_->moveBy(-rows_);
    });
    sync();
    emit rowChanged();
}

void PanelGrid::firstRow() {
    if (!ds_ || !ds_->active())
        return;
    quietly(ds_, [this] {
        settleRow();
        ds_->first();
        slot_ = 0;
    });
    sync();
    emit rowChanged();
}

void PanelGrid::lastRow() {
    if (!ds_ || !ds_->active())
        return;
    quietly(ds_, [this] {
        settleRow();
        ds_->last();
        slot_ = rows_ - 1;
    });
    sync();
    emit rowChanged();
}

void PanelGrid::insertRow() {
    if (!ds_ || !ds_->active() || !allowInsert_)
        return;
    // Avoids stacking a second empty new row on one already open.
    if (ds_->state() == store::Dataset::State::Insert && !ds_->modified())
        return; // the current row is a new empty row already
    quietly(ds_, [this] {
        // Tested before settling, which may cancel the only new row and leave the dataset empty;
        // either way an empty dataset gets append rather than insert.
        const bool empty = ds_->isEmpty() && !ds_->editing();
        settleRow();
        if (empty || ds_->isEmpty())
            ds_->append();
        else
            ds_->insert();
    });
    sync();
    emit rowChanged();
}

void PanelGrid::appendRow() {
    if (!ds_ || !ds_->active() || !allowInsert_)
        return;
    if (ds_->state() == store::Dataset::State::Insert && !ds_->modified() && ds_->insertAtEnd())
        return; // the new empty row at the end is there already
    quietly(ds_, [this] {
        settleRow();
        ds_->last();
        ds_->append();
    });
    sync();
    emit rowChanged();
}

void PanelGrid::deleteRow() {
    if (!ds_ || !ds_->active() || !allowDelete_)
        return;
    // The grid asks no confirmation; any check rests with the dataset or the screen.
    ds_->remove();
    sync();
    emit rowChanged();
}

void PanelGrid::cancelRow() {
    if (!ds_ || !ds_->active())
        return;
    // Unlike the moves, cancelling emits no rowChanged.
    ds_->cancel();
    sync();
}

// ------------------------------------------------------------------ showing the rows

void PanelGrid::sync() {
    if (ds_ && ds_->controlsDisabled())
        return; // refreshed when the controls are enabled again
    shown_.clear();
    shownCurrent_ = -1;
    if (ds_ && ds_->active()) {
        // A row-count change may have left slot_ past the last slot.
        slot_ = qBound(0, slot_, rows_ - 1);
        auto values = [](const QVector<store::Row>& rows) {
            QVector<QVector<QVariant>> out;
            for (const store::Row& r : rows)
                out << r.values;
            return out;
        };
        if (ds_->state() == store::Dataset::State::Insert) {
            // A new row at the end shows below at most rows_ - 1 stored rows; slot_ becomes how
            // many peekLast returned, e.g. 3 with 4 slots.
            if (ds_->insertAtEnd()) {
                shown_ = values(ds_->peekLast(rows_ - 1));
                slot_ = int(shown_.size());
                shown_ << ds_->currentValues();
            } else {
                int idx = -1;
                // One slot is kept for the new row: with 4 slots and slot_ 1, it asks for 1 row
                // before and 1 after, then splices the new row in at idx.
                const QVector<store::Row> rows = ds_->peek(slot_, qMax(0, rows_ - 2 - slot_), &idx);
                if (idx < 0) {
                    slot_ = 0;
                    shown_ << ds_->currentValues();
                } else {
                    slot_ = idx;
                    shown_ = values(rows.mid(0, idx));
                    shown_ << ds_->currentValues();
                    shown_ += values(rows.mid(idx));
                }
            }
        } else {
            int idx = -1;
            // With 4 slots and slot_ 2 it asks for 2 before and 1 after; slot_ becomes idx, so
            // with one row above it the panel moves up to slot 1.
            const QVector<store::Row> rows = ds_->peek(slot_, rows_ - 1 - slot_, &idx);
            if (idx < 0) {
                // With no current row found nothing is painted and the panel stays at the top.
                slot_ = 0;
            } else {
                slot_ = idx;
                shown_ = values(rows);
            }
        }
        shownCurrent_ = slot_;
    }
    placePanel();
    update();
}

void PanelGrid::placePanel() {
    // Slot 2 with 30-pixel panels puts the panel at y = 60.
    panel_->setGeometry(0, slot_ * panelSize_.height(), panelSize_.width(), panelSize_.height());
}

QString PanelGrid::paintedText(int slot, const QString& fieldName) const {
    if (!ds_ || slot < 0 || slot >= shown_.size())
        return {};
    store::Field* f = ds_->findField(fieldName);
    // A field past the snapshot's columns paints as empty.
    if (!f || f->index() >= shown_[slot].size())
        return {};
    return displayValue(f, shown_[slot][f->index()]);
}

void PanelGrid::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Window));
    const QList<QWidget*> controls = panel_->findChildren<QWidget*>();
    for (int s = 0; s < rows_; ++s) {
        const QRect box(0, s * panelSize_.height(), panelSize_.width(), panelSize_.height());
        p.setPen(palette().color(QPalette::Dark));
        p.drawRect(box.adjusted(0, 0, -1, -1));
        // The live panel covers the current slot; slots past shown_ get only their frame.
        if (s == slot_ || s >= shown_.size())
            continue;
        for (QWidget* w : controls) {
            if (!w->isVisibleTo(panel_))
                continue;
            // Each control is painted at its offset inside the panel, moved into this slot's box.
            const QRect r(w->mapTo(panel_, QPoint(0, 0)) + box.topLeft(), w->size());
            if (auto* e = qobject_cast<BaseEdit*>(w)) {
                QColor bg = e->palette().color(QPalette::Base);
                QColor fg = e->palette().color(QPalette::Text);
                // While an edit holds the focus, its copies in the painted rows are silver with
                // black text.
                if (e->hasFocus()) {
                    bg = ScreenStyle::silver();
                    fg = Qt::black;
                }
                p.fillRect(r, bg);
                p.setPen(palette().color(QPalette::Dark));
                p.drawRect(r.adjusted(0, 0, -1, -1));
                p.setPen(fg);
                p.setFont(e->font());
                p.drawText(r.adjusted(3, 0, -3, 0), int(e->alignment() | Qt::AlignVCenter),
                           paintedText(s, e->dataField()));
            } else if (auto* l = qobject_cast<QLabel*>(w)) {
                p.setPen(l->palette().color(QPalette::WindowText));
                p.setFont(l->font());
                p.drawText(r, int(l->alignment()), l->text());
            }
        }
    }
}

void PanelGrid::mousePressEvent(QMouseEvent* e) {
    // The slot comes from the click's height: y 75 with 30-pixel panels is slot 2; qMax avoids
    // dividing by zero.
    const int s = int(e->position().y()) / qMax(1, panelSize_.height());
    if (ds_ && ds_->active() && s != slot_ && s < shown_.size()) {
        ErrorHandler::guard([&] {
            const int delta = s - slot_;
            quietly(ds_, [&] {
                settleRow();
                // slot_ moves by the rows actually moved, which may be fewer than asked.
                slot_ += ds_->moveBy(delta);
            });
            sync();
            emit rowChanged();
        });
    }
    QWidget::mousePressEvent(e);
}

// ------------------------------------------------------------------ controls without a key path

void PanelGrid::watch(QWidget* w) {
    // The suite's edits and focus panels route their own keys, and labels take none, so only other
    // controls are filtered.
    if (qobject_cast<BaseEdit*>(w) || qobject_cast<TFocusPanel*>(w) || qobject_cast<QLabel*>(w))
        return;
    w->installEventFilter(this);
    if (auto* combo = qobject_cast<QComboBox*>(w))
        combo->view()->installEventFilter(this);
}

void PanelGrid::childEvent(QChildEvent* e) {
    QWidget::childEvent(e);
}

bool PanelGrid::eventFilter(QObject* watched, QEvent* e) {
    if (watched == panel_) {
        if (e->type() == QEvent::ChildPolished) {
            // watch the panel's controls (once they are complete)
            for (QWidget* w : panel_->findChildren<QWidget*>())
                if (w->parentWidget() == panel_ || qobject_cast<QComboBox*>(w))
                    watch(w);
        }
        // The panel's own events pass on untouched.
        return false;
    }
    if (e->type() != QEvent::KeyPress)
        return false;
    auto* k = static_cast<QKeyEvent*>(e);
    // A lookup combo with its list open: Tab/Enter close the list and take its choice first.
    if (auto* view = qobject_cast<QAbstractItemView*>(watched)) {
        QComboBox* combo = nullptr;
        for (QComboBox* c : panel_->findChildren<QComboBox*>())
            if (c->view() == view)
                combo = c;
        if (!combo || !isEnterOrTab(k))
            return false;
        if (view->currentIndex().isValid())
            combo->setCurrentIndex(view->currentIndex().row());
        combo->hidePopup();
        // A synthetic Tab or Backtab lets the combo use the same field-move path as a typed Tab.
        QKeyEvent tab(QEvent::KeyPress, isForward(k) ? Qt::Key_Tab : Qt::Key_Backtab,
                      isForward(k) ? Qt::NoModifier : Qt::ShiftModifier);
        controlKey(combo, &tab);
        return true;
    }
    // the suite's own controls route their keys themselves
    if (qobject_cast<BaseEdit*>(watched) || qobject_cast<TFocusPanel*>(watched))
        return false;
    if (auto* w = qobject_cast<QWidget*>(watched); w && panel_->isAncestorOf(w))
        return controlKey(w, k);
    return false;
}
