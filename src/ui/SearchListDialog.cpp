#include "SearchListDialog.h"

#include "ScreenStyle.h"
#include "store/Dataset.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QTableWidget>
#include <QVBoxLayout>

SearchListDialog::SearchListDialog(const QString& kind, int blanks, QWidget* parent)
    : QDialog(parent), grid_(new QTableWidget(this)), marks_(new QVector<store::Bookmark>) {
    setWindowTitle(searchTitle(kind, blanks));
    setModal(true);
    ScreenStyle::setBackground(this, ScreenStyle::bodyColour());
    setFont(ScreenStyle::font(13));
    grid_->setObjectName(QStringLiteral("DBGrid1"));
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->verticalHeader()->setDefaultSectionSize(18);
    grid_->verticalHeader()->setFixedWidth(12);
    grid_->setTabKeyNavigation(false);
    grid_->installEventFilter(this);
    connect(grid_, &QTableWidget::cellDoubleClicked, this, [this](int, int) { confirm(); });
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(grid_);
    grid_->setFocus();
}

SearchListDialog::~SearchListDialog() {
    delete marks_;
}

QString SearchListDialog::searchTitle(const QString& kind, int blanks) {
    return QStringLiteral("Ricerca ") + kind + QString(blanks, QLatin1Char(' ')) +
           QStringLiteral("(INVIO Conferma - ESC Abbandona)");
}

void SearchListDialog::setDataSource(store::Dataset* ds, const QVector<Column>& columns) {
    ds_ = ds;
    grid_->clear();
    marks_->clear();
    grid_->setColumnCount(int(columns.size()));
    QStringList titles;
    for (const Column& c : columns)
        titles << (c.title.isEmpty() ? c.field : c.title);
    grid_->setHorizontalHeaderLabels(titles);
    for (int i = 0; i < columns.size(); ++i)
        if (columns[i].width > 0)
            grid_->setColumnWidth(i, columns[i].width);
    grid_->setRowCount(0);
    if (!ds || !ds->active())
        return;
    ds->checkBrowseMode();
    const store::Bookmark here = ds->bookmark();
    int currentRow = 0;
    ds->disableControls();
    try {
        ds->first();
        while (!ds->eof()) {
            const int row = grid_->rowCount();
            grid_->insertRow(row);
            const store::Bookmark b = ds->bookmark();
            if (here.valid && b.row.rowid == here.row.rowid && b.row.values == here.row.values)
                currentRow = row;
            marks_->append(b);
            for (int c = 0; c < columns.size(); ++c) {
                auto* item = new QTableWidgetItem(ds->fieldByName(columns[c].field).displayText());
                item->setTextAlignment(columns[c].alignment);
                grid_->setItem(row, c, item);
            }
            ds->next();
        }
        if (here.valid)
            ds->gotoBookmark(here);
    } catch (...) {
        ds->enableControls();
        throw;
    }
    ds->enableControls();
    if (grid_->rowCount() > 0)
        grid_->setCurrentCell(currentRow, 0);
}

QPoint SearchListDialog::belowPosition(const QWidget* field, const QWidget* bodyBand) {
    if (bodyBand) {
        const QPoint band = bodyBand->mapToGlobal(QPoint(0, 0));
        const QPoint inBand = field->mapTo(bodyBand, QPoint(0, 0));
        return QPoint(band.x() + inBand.x(), band.y() + inBand.y() + field->height() + 15);
    }
    return field->mapToGlobal(QPoint(0, field->height() + 15));
}

void SearchListDialog::placeBelow(const QWidget* field, const QWidget* bodyBand) {
    move(belowPosition(field, bodyBand));
}

void SearchListDialog::confirm() {
    const int row = grid_->currentRow();
    if (!ds_ || row < 0 || row >= marks_->size())
        return;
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
    }
    return QDialog::eventFilter(watched, e);
}

void SearchListDialog::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        confirm();
        return;
    }
    QDialog::keyPressEvent(e);
}
