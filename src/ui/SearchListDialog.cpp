/*
 * Shows a store::Dataset in a modal QTableWidget, one grid row per record, and keeps a bookmark
 * per row in marks_ to map the cursor's row back to its record. setColumns lays out the headers
 * and widths, and setDataSource walks the dataset and restores its position. While filling_ is
 * set, rowChanged ignores the row changes the filling itself causes. rowChanged skips rows a
 * subclass marks unselectable and, when following is on, moves the dataset along. confirm moves
 * the dataset to the chosen row and closes the dialog.
 */
#include "SearchListDialog.h"

#include "ScreenStyle.h"
#include "store/Dataset.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace ListGrid {

namespace {
// Computes the width a column needs for its title: the bold text advance, the style's header
// margin on each side, and 6 px more. Without a model the title is empty and only the margins
// count.
int headerNeed(QHeaderView* h, int section) {
    const QString title =
        h->model() ? h->model()->headerData(section, h->orientation()).toString() : QString();
    QFont f = h->font();
    f.setBold(true); // a header may paint its titles bold
    const int margin = h->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, h);
    return QFontMetrics(f).horizontalAdvance(title) + 2 * margin + 6;
}

// Parented to the grid, so it is deleted with it. It refits the columns whenever the grid is shown
// or resized, and never consumes the event.
class Watcher : public QObject {
public:
    explicit Watcher(QTableView* grid) : QObject(grid), grid_(grid) {}
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Show || e->type() == QEvent::Resize)
            fitColumns(grid_);
        return false;
    }

private:
    QTableView* grid_;
};
} // namespace

void fitColumns(QTableView* grid) {
    if (!grid->model())
        return;
    QHeaderView* v = grid->verticalHeader();
    const int margin = v->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, v);
    const int rowNumbers =
        QFontMetrics(v->font()).horizontalAdvance(QStringLiteral("99")) + 2 * margin + 6;
    if (v->minimumWidth() < rowNumbers) {
        v->setMinimumWidth(rowNumbers);
        // The maximum is lifted so that it cannot stay below the new minimum.
        v->setMaximumWidth(QWIDGETSIZE_MAX);
    }
    QHeaderView* h = grid->horizontalHeader();
    int total = 0, widest = -1;
    for (int c = 0; c < h->count(); ++c) {
        if (h->isSectionHidden(c))
            continue;
        // Columns are only widened here to fit their headers; a column already wider is left as it
        // is.
        if (h->sectionSize(c) < headerNeed(h, c))
            h->resizeSection(c, headerNeed(h, c));
        total += h->sectionSize(c);
        if (widest < 0 || h->sectionSize(c) > h->sectionSize(widest))
            widest = c;
    }
    if (widest < 0)
        return;
    // The room is the viewport width: the grid width less both frames and the vertical header,
    // taking the larger of that header's current and hinted widths.
    int room = grid->width() - 2 * grid->frameWidth() - qMax(v->width(), v->sizeHint().width());
    const int rowsHeight = v->length();
    const int viewHeight = grid->height() - 2 * grid->frameWidth() - h->height();
    // Rows taller than the view bring a vertical scroll bar, whose width the columns must also
    // leave free.
    if (rowsHeight > viewHeight)
        room -= grid->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, grid);
    const int excess = total - room;
    const int spare = h->sectionSize(widest) - headerNeed(h, widest);
    // Example: total 500 and room 480 give an excess of 20. If the widest column is 200 wide and
    // its header needs 150, spare is 50 and the column shrinks to 180. An excess larger than spare
    // is left to the horizontal scroll bar, so no column is cut below its header.
    if (excess > 0 && excess <= spare)
        h->resizeSection(widest, h->sectionSize(widest) - excess);
}

void watch(QTableView* grid) {
    grid->installEventFilter(new Watcher(grid));
}

void keepOnScreen(QWidget* window) {
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QRect r = window->geometry();
    // a list keeps its top (under its field) and gets shorter when the screen ends first; only
    // when too little would be left does it move up
    const int minHeight = qMin(r.height(), 160);
    // A window taller than the available area is first cut to the area's height.
    int height = qMin(r.height(), area.height());
    int top = r.top();
    // Example with area rows 0 to 767 and height 300. At top 700 only 68 rows remain, below
    // minHeight 160, so top moves to 468 and the height stays. At top 500 there are 268 rows, so
    // the height becomes 268 and the top stays.
    if (top + height - 1 > area.bottom()) {
        if (area.bottom() - top + 1 >= minHeight)
            height = area.bottom() - top + 1;
        else
            top = area.bottom() - height + 1;
    }
    // The top and left edges take precedence: a window wider than the area is cut to the area's
    // width and kept at its left edge.
    top = qMax(top, area.top());
    int left = r.left();
    if (left + r.width() - 1 > area.right())
        left = area.right() - r.width() + 1;
    left = qMax(left, area.left());
    const QRect fitted(left, top, qMin(r.width(), area.width()), height);
    // setGeometry is skipped when nothing changed.
    if (fitted != r)
        window->setGeometry(fitted);
}

} // namespace ListGrid

SearchListDialog::SearchListDialog(const QString& kind, int blanks, QWidget* parent)
    : QDialog(parent), grid_(new QTableWidget(this)), marks_(new QVector<store::Bookmark>),
      kind_(kind), blanks_(blanks) {
    setWindowTitle(searchTitle(kind, blanks));
    setModal(true);
    ScreenStyle::setBackground(this, ScreenStyle::bodyColour());
    ScreenStyle::showFocusFrames();
    setFont(ScreenStyle::font(13));
    grid_->setObjectName(QStringLiteral("DBGrid1"));
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->verticalHeader()->setDefaultSectionSize(18);
    ListGrid::watch(grid_);
    grid_->setTabKeyNavigation(false);
    // The dialog filters the grid's keys, so Enter, Escape, Home and End are handled before the
    // table view acts on them.
    grid_->installEventFilter(this);
    connect(grid_, &QTableWidget::cellDoubleClicked, this, [this](int, int) { confirm(); });
    // currentRowChanged gives both the new and the old row, so rowChanged can tell which way the
    // cursor moved when it skips a row.
    connect(grid_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& cur, const QModelIndex& prev) {
                rowChanged(cur.row(), prev.row());
            });
    // The view selects the cell a key moved to after the move is over, also when the move
    // went on past a row the cursor may not stand on: the highlight is put back on the
    // current cell, the one Enter takes.
    connect(grid_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { selectCurrent(); });
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(grid_);
    grid_->setFocus();
}

SearchListDialog::~SearchListDialog() {
    // marks_ is owned by the dialog and freed here. The grid is freed through its QObject parent.
    delete marks_;
}

// Example: kind "Clienti" with 3 blanks gives "Ricerca Clienti   (INVIO Conferma - ESC
// Abbandona)".
QString SearchListDialog::searchTitle(const QString& kind, int blanks) {
    return QStringLiteral("Ricerca ") + kind + QString(blanks, QLatin1Char(' ')) +
           QStringLiteral("(INVIO Conferma - ESC Abbandona)");
}

void SearchListDialog::useCellCursor() {
    grid_->setSelectionBehavior(QAbstractItemView::SelectItems);
    QPalette p = grid_->palette();
    p.setColor(QPalette::HighlightedText, ScreenStyle::navy());
    p.setColor(QPalette::Highlight, ScreenStyle::hintColour());
    grid_->setPalette(p);
}

void SearchListDialog::setDataSource(store::Dataset* ds, const QVector<Column>& columns,
                                     Start start) {
    setColumns(columns);
    setDataSource(ds, start);
}

void SearchListDialog::setColumns(const QVector<Column>& columns) {
    columns_ = columns;
    // Clearing and resizing the grid can change its current row. filling_ makes rowChanged ignore
    // those changes.
    filling_ = true;
    grid_->clear();
    marks_->clear();
    grid_->setRowCount(0);
    grid_->setColumnCount(int(columns.size()));
    QStringList titles;
    for (const Column& c : columns)
        titles << (c.title.isEmpty() ? c.field : c.title);
    grid_->setHorizontalHeaderLabels(titles);
    for (int i = 0; i < columns.size(); ++i) {
        // A width of 0 leaves the view's default section size.
        if (columns[i].width > 0)
            grid_->setColumnWidth(i, columns[i].width);
        // setHorizontalHeaderLabels got one title per column, so every header item exists here.
        if (columns[i].headerAlignment)
            grid_->horizontalHeaderItem(i)->setTextAlignment(columns[i].headerAlignment);
    }
    filling_ = false;
}

void SearchListDialog::setDataSource(store::Dataset* ds, Start start) {
    ds_ = ds;
    filling_ = true; // no row skipping or following while the grid fills
    // The scope guard clears filling_ on every return, including the early one for a missing or
    // inactive dataset.
    const auto filled = qScopeGuard([this] { filling_ = false; });
    const QVector<Column>& columns = columns_;
    marks_->clear();
    grid_->setRowCount(0);
    if (!ds || !ds->active())
        return;
    ds->checkBrowseMode();
    // An invalid bookmark means there is no record to return to. The cursor then starts on row 0.
    const store::Bookmark here = start == Start::Current ? ds->bookmark() : store::Bookmark();
    int currentRow = 0;
    {
        store::ControlsDisabled quiet(*ds);
        ds->first();
        while (!ds->eof()) {
            const int row = grid_->rowCount();
            grid_->insertRow(row);
            const store::Bookmark b = ds->bookmark();
            // A row is matched by its rowid and its field values together. Without a match the
            // cursor stays on row 0.
            if (here.valid && b.row.rowid == here.row.rowid && b.row.values == here.row.values)
                currentRow = row;
            marks_->append(b);
            const QColor rowBack = rowColour(row);
            for (int c = 0; c < columns.size(); ++c) {
                auto* item = new QTableWidgetItem(ds->fieldByName(columns[c].field).displayText());
                item->setTextAlignment(columns[c].alignment);
                // A column's own background takes precedence over the row's. Wherever a background
                // is set, the text is set black with it.
                const QColor back =
                    columns[c].background.isValid() ? columns[c].background : rowBack;
                if (back.isValid()) {
                    item->setBackground(back);
                    item->setForeground(QColor(Qt::black));
                }
                grid_->setItem(row, c, item);
            }
            ds->next();
        }
        // The walk leaves the dataset at eof. It goes back to the starting record, or to the first
        // record with Start::First; with Start::Current and no valid bookmark it stays where the
        // walk ended.
        if (here.valid)
            ds->gotoBookmark(here);
        else if (start == Start::First)
            ds->first();
    }
    // filling_ is still set here, so rowChanged neither skips rows nor moves the dataset for this
    // initial row.
    if (grid_->rowCount() > 0)
        grid_->setCurrentCell(currentRow, 0);
}

void SearchListDialog::rowChanged(int row, int previous) {
    if (filling_ || row < 0 || row >= marks_->size())
        return;
    // previous is below 0 when there was no current row before. In that case, and when the row did
    // not change, an unselectable row is kept.
    if (!rowSelectable(row) && previous >= 0 && row != previous) {
        // on to the next row that takes the cursor, the way it went; back when none is left
        const int step = row > previous ? 1 : -1;
        auto seek = [this](int from, int by) {
            for (int r = from; r >= 0 && r < marks_->size(); r += by)
                if (rowSelectable(r))
                    return r;
            return -1;
        };
        // Example: five rows with row 3 unselectable. Going down from 2 lands on 3, and seek(4, 1)
        // returns 4. If row 4 were unselectable too, seek(2, -1) returns 2, where the cursor came
        // from.
        int target = seek(row + step, step);
        if (target < 0)
            target = seek(row - step, -step);
        if (target >= 0) {
            // setCurrentCell triggers rowChanged again through currentRowChanged; filling_ makes
            // that nested call return at once.
            filling_ = true;
            grid_->setCurrentCell(target, grid_->currentColumn());
            filling_ = false;
            row = target;
        }
    }
    // The row used here is the final one after any skip, so the dataset is moved only to a row the
    // cursor may stand on.
    if (followRow_ && ds_)
        ds_->gotoBookmark(marks_->at(row));
}

void SearchListDialog::selectCurrent() {
    QItemSelectionModel* sel = grid_->selectionModel();
    const QModelIndex current = grid_->currentIndex();
    // selecting_ stops the selectionChanged emitted by the select call below from running this
    // method again.
    if (selecting_ || !current.isValid())
        return;
    const QModelIndexList chosen = sel->selectedIndexes();
    const bool rows = grid_->selectionBehavior() == QAbstractItemView::SelectRows;
    // The selection is already right when the current index is selected and nothing else is. In
    // row mode, any cell of the current row counts.
    const bool onCurrent = sel->isSelected(current) &&
                           std::all_of(chosen.cbegin(), chosen.cend(), [&](const QModelIndex& i) {
                               return rows ? i.row() == current.row() : i == current;
                           });
    if (onCurrent)
        return;
    selecting_ = true;
    sel->select(current, QItemSelectionModel::ClearAndSelect |
                             (rows ? QItemSelectionModel::Rows : QItemSelectionModel::NoUpdate));
    selecting_ = false;
}

QPoint SearchListDialog::belowPosition(const QWidget* field, const QWidget* bodyBand) {
    if (bodyBand) {
        const QPoint band = bodyBand->mapToGlobal(QPoint(0, 0));
        const QPoint inBand = field->mapTo(bodyBand, QPoint(0, 0));
        // Example: a band at (100, 200) and a field at (30, 40) inside it with height 20 give
        // (130, 275).
        return QPoint(band.x() + inBand.x(), band.y() + inBand.y() + field->height() + 15);
    }
    return field->mapToGlobal(QPoint(0, field->height() + 15));
}

void SearchListDialog::placeBelow(const QWidget* field, const QWidget* bodyBand) {
    move(belowPosition(field, bodyBand));
}

void SearchListDialog::confirm() {
    const int row = grid_->currentRow();
    // With no dataset or no current row, only a subclass's confirmWithoutRow can close the dialog.
    // chosen_ then stays false and confirmed() does not run.
    if (!ds_ || row < 0 || row >= marks_->size()) {
        if (confirmWithoutRow())
            accept();
        return;
    }
    // The dataset is moved before confirmed() and rowConfirmed, so both see it on the chosen row.
    // accept() comes last.
    ds_->gotoBookmark(marks_->at(row));
    chosen_ = true;
    confirmed();
    emit rowConfirmed();
    accept();
}

bool SearchListDialog::eventFilter(QObject* watched, QEvent* e) {
    if (watched == grid_ && e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            confirm();
            return true;
        }
        if (k->key() == Qt::Key_Escape) {
            reject();
            return true;
        }
        if ((k->key() == Qt::Key_Home || k->key() == Qt::Key_End) &&
            !(k->modifiers() & (Qt::ShiftModifier | Qt::AltModifier))) {
            toEdgeRow(k->key() == Qt::Key_Home);
            return true;
        }
    }
    return QDialog::eventFilter(watched, e);
}

void SearchListDialog::toEdgeRow(bool first) {
    const int rows = grid_->rowCount();
    int target = -1;
    // The scan runs from the top for Home and from the bottom for End, and stops at the first
    // selectable row. If no row is selectable, the cursor does not move.
    for (int i = 0; i < rows && target < 0; ++i) {
        const int r = first ? i : rows - 1 - i;
        if (rowSelectable(r))
            target = r;
    }
    if (target < 0)
        return;
    // currentColumn is -1 when no cell is current; column 0 is used then.
    const int column = qMax(grid_->currentColumn(), 0);
    grid_->setCurrentCell(target, column);
    grid_->scrollTo(grid_->model()->index(target, column));
}

// The blanks that push the keys to the right of the title bar give way until the title fits
// beside the window manager's icon and buttons: a title bar cuts what does not fit, the keys
// first.
void SearchListDialog::fitTitle() {
    QFont bold = QApplication::font();
    bold.setBold(true);
    const QFontMetrics fm(bold);
    // 140 px of the width are kept for the title bar's icon and buttons. Blanks are removed one at
    // a time but never below one, so a long kind may still not fit.
    const int room = width() - 140;
    int blanks = blanks_;
    while (blanks > 1 && fm.horizontalAdvance(searchTitle(kind_, blanks)) > room)
        --blanks;
    setWindowTitle(searchTitle(kind_, blanks));
}

void SearchListDialog::showEvent(QShowEvent* e) {
    fitTitle();
    // opener_ is taken only on the first show. When the focus is already inside this dialog, the
    // focus widget of the parent's window is taken instead.
    if (!opener_) {
        QWidget* f = QApplication::focusWidget();
        if (!f || f->window() == this)
            f = parentWidget() ? parentWidget()->window()->focusWidget() : nullptr;
        opener_ = f;
    }
    QDialog::showEvent(e);
}

void SearchListDialog::done(int result) {
    // QDialog::done hides the dialog first, and the focus is given back after that.
    QDialog::done(result);
    giveFocusBack();
}

// The window the list was opened from is activated and its focus widget (the opener, or the
// widget confirmed() sent the focus to) takes the keyboard: without a window manager nobody
// else would, and the keys that follow would be lost.
void SearchListDialog::giveFocusBack() {
    QWidget* window =
        opener_ ? opener_->window() : (parentWidget() ? parentWidget()->window() : nullptr);
    // With no window to return to, or a hidden one, nothing is done.
    if (!window || window == this || !window->isVisible())
        return;
    window->activateWindow();
    QApplication::setActiveWindow(window);
    QWidget* field = window->focusWidget();
    // The window's own focus widget comes first. The opener is the fallback when that widget is
    // hidden or disabled, and a widget in another window is never focused.
    if (!field || !field->isVisible() || !field->isEnabled())
        field = opener_;
    // setFocus is skipped when the widget already has the focus.
    if (field && field->window() == window && field->isVisible() && field->isEnabled() &&
        QApplication::focusWidget() != field)
        field->setFocus(Qt::ActiveWindowFocusReason);
}

void SearchListDialog::keyPressEvent(QKeyEvent* e) {
    // Enter that reaches the dialog itself, rather than coming through the grid's filter, also
    // confirms instead of going to QDialog's default handling.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        confirm();
        return;
    }
    QDialog::keyPressEvent(e);
}
