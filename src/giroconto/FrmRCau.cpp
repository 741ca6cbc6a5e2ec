#include "FrmRCau.h"

#include "LookupGrid.h"

#include "DmCoge.h"
#include "store/Table.h"

#include <QColor>
#include <QHeaderView>
#include <QKeyEvent>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

namespace {
struct Column {
    const char* field;
    const char* title;
    int width;
    Qt::Alignment align;
};
const Column kColumns[] = {
    {"Codice", "Cod.", 47, Qt::AlignLeft},
    {"Classe", "Cl.", 21, Qt::AlignCenter},
    {"Descrizione", "Descrizione causale", 240, Qt::AlignLeft},
    {"DaAv1", "D/A", 23, Qt::AlignCenter},
    {"Conto1", "Part./CtrPart.", 74, Qt::AlignLeft},
    {"DsConto", "Descrizione conto", 252, Qt::AlignLeft},
};
} // namespace

TFrmRCau::TFrmRCau(TDmCoge* dm, QWidget* parent) : QDialog(parent), dm_(dm) {
    SetUpLookupDialog(this, QStringLiteral("FrmRCau"), QStringLiteral("Ricerca Causali Coge"));
    griglia = NewLookupGrid(this, QStringLiteral("griglia"));
    model_ = new QStandardItemModel(0, int(std::size(kColumns)), this);
    for (int c = 0; c < int(std::size(kColumns)); ++c) {
        auto* h = new QStandardItem(QString::fromLatin1(kColumns[c].title));
        h->setTextAlignment(kColumns[c].align == Qt::AlignCenter ? Qt::AlignCenter : Qt::AlignLeft);
        model_->setHorizontalHeaderItem(c, h);
    }
    griglia->setModel(model_);
    for (int c = 0; c < int(std::size(kColumns)); ++c)
        griglia->setColumnWidth(c, kColumns[c].width);
    griglia->installEventFilter(this);

    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(griglia);
    resize(700, 360);

    fill();
    connect(griglia->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& cur, const QModelIndex& prev) {
                rowChanged(cur.row(), prev.row());
            });
    connect(griglia, &QTableView::doubleClicked, this,
            [this](const QModelIndex&) { confirmRow(); });
}

QColor TFrmRCau::RowColour(int recNo) {
    const int m = recNo % 4;
    return (m == 1 || m == 2) ? QColor(0xE0, 0xE0, 0xE0) : QColor(0xD2, 0xD2, 0xFF);
}

void TFrmRCau::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    activateWindow();
    griglia->setFocus();
}

void TFrmRCau::fill() {
    // the list is being filled: no skipping of contra-account rows meanwhile
    filling_ = true;
    store::Table* t = dm_->TbRCau;
    t->first();
    int n = 0;
    while (!t->eof()) {
        ++n;
        QList<QStandardItem*> items;
        for (const Column& col : kColumns) {
            auto* it = new QStandardItem(t->fieldByName(QString::fromLatin1(col.field)).asString());
            it->setTextAlignment(col.align | Qt::AlignVCenter);
            it->setBackground(RowColour(n));
            it->setForeground(QColor(Qt::black));
            items << it;
        }
        model_->appendRow(items);
        rows_ << t->bookmark();
        t->next();
    }
    t->first();
    if (!rows_.isEmpty())
        griglia->setCurrentIndex(model_->index(0, 0));
    filling_ = false;
}

void TFrmRCau::rowChanged(int row, int previous) {
    if (filling_ || row < 0 || row >= rows_.size())
        return;
    // record numbers count from 1: an even one is the contra-account row of a pair
    if ((row + 1) % 2 == 0 && previous >= 0 && row != previous) {
        int target = row > previous ? row + 1 : row - 1;
        if (target >= rows_.size())
            target = row - 1; // nothing further down: stay on the last reason
        filling_ = true;
        griglia->setCurrentIndex(model_->index(target, griglia->currentIndex().column()));
        filling_ = false;
        row = target;
    }
    dm_->TbRCau->gotoBookmark(rows_[row]);
}

void TFrmRCau::confirmRow() {
    QString code;
    const int row = griglia->currentIndex().row();
    if (row >= 0 && row < rows_.size()) {
        dm_->TbRCau->gotoBookmark(rows_[row]);
        code = dm_->TbRCau->fieldByName(QStringLiteral("Codice")).asString();
    }
    dm_->TbCogeTmp->fieldByName(QStringLiteral("Causale")).setAsString(code);
    accept();
}

bool TFrmRCau::eventFilter(QObject* watched, QEvent* event) {
    if (watched == griglia && event->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(event);
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            confirmRow();
            return true;
        }
        if (k->key() == Qt::Key_Escape) {
            reject();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
