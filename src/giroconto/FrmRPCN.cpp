#include "FrmRPCN.h"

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
    int width; // 0: default
    Qt::Alignment align;
    QColor colour;
};
const Column kColumns[] = {
    {"Mastro", 35, Qt::AlignRight, QColor(0xE0, 0xE0, 0xE0)},
    {"Conto", 0, Qt::AlignLeft, QColor(0xD2, 0xD2, 0xFF)},
    {"Descrizione", 376, Qt::AlignLeft, QColor(Qt::white)},
    {"Tipo", 26, Qt::AlignCenter, QColor(Qt::white)},
};
} // namespace

TFrmRPCN::TFrmRPCN(TDmCoge* dm, QWidget* parent) : QDialog(parent), dm_(dm) {
    SetUpLookupDialog(this, QStringLiteral("FrmRPCN"),
                      QStringLiteral("Ricerca Codici Piano Conti"));
    GrigliaPCN = NewLookupGrid(this, QStringLiteral("GrigliaPCN"));
    model_ = new QStandardItemModel(0, int(std::size(kColumns)), this);
    for (int c = 0; c < int(std::size(kColumns)); ++c)
        model_->setHorizontalHeaderItem(c,
                                        new QStandardItem(QString::fromLatin1(kColumns[c].field)));
    GrigliaPCN->setModel(model_);
    for (int c = 0; c < int(std::size(kColumns)); ++c)
        if (kColumns[c].width > 0)
            GrigliaPCN->setColumnWidth(c, kColumns[c].width);
    GrigliaPCN->installEventFilter(this);
    connect(GrigliaPCN, &QTableView::doubleClicked, this,
            [this](const QModelIndex&) { confirmRow(); });

    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(GrigliaPCN);
    resize(560, 360);
}

TFrmRPCN::~TFrmRPCN() {
    removeFilter();
}

void TFrmRPCN::BuildAccountFilter(int box, const QString& mastro, const QString& conto,
                                  const QString& sottoconto, QString* condition,
                                  QVariantMap* params) {
    // string comparisons from the typed code onwards; an empty box compares with the empty
    // string and lets everything through. The typed texts stay values, never condition text.
    params->clear();
    params->insert(QStringLiteral("Mastro"),
                   QString(mastro.isNull() ? QStringLiteral("") : mastro));
    if (box <= 0) {
        *condition = QStringLiteral("Mastro >= :Mastro");
        return;
    }
    const QString c = conto + (box >= 2 ? sottoconto : QString());
    params->insert(QStringLiteral("Conto"), QString(c.isNull() ? QStringLiteral("") : c));
    *condition = QStringLiteral("Mastro >= :Mastro AND Conto >= :Conto");
}

void TFrmRPCN::showEvent(QShowEvent* e) {
    if (!filterOn_) {
        dm_->TbPianoConti->setFilter(AccountFilter, AccountFilterParams);
        dm_->TbPianoConti->setFiltered(true);
        filterOn_ = true;
        fill();
    }
    QDialog::showEvent(e);
    activateWindow();
    GrigliaPCN->setFocus();
}

void TFrmRPCN::removeFilter() {
    if (!filterOn_)
        return;
    filterOn_ = false;
    // the restriction stays switched on with an empty condition, which restricts nothing
    dm_->TbPianoConti->setFilter(QString(), {});
}

void TFrmRPCN::done(int r) {
    removeFilter();
    QDialog::done(r);
}

void TFrmRPCN::fill() {
    model_->removeRows(0, model_->rowCount());
    rows_.clear();
    store::Table* t = dm_->TbPianoConti;
    t->first();
    while (!t->eof()) {
        QList<QStandardItem*> items;
        for (const Column& col : kColumns) {
            auto* it = new QStandardItem(t->fieldByName(QString::fromLatin1(col.field)).asString());
            it->setTextAlignment(col.align | Qt::AlignVCenter);
            it->setBackground(col.colour);
            it->setForeground(QColor(Qt::black));
            items << it;
        }
        model_->appendRow(items);
        rows_ << t->bookmark();
        t->next();
    }
    t->first();
    if (!rows_.isEmpty())
        GrigliaPCN->setCurrentIndex(model_->index(0, 0));
}

void TFrmRPCN::confirmRow() {
    QString code;
    const int row = GrigliaPCN->currentIndex().row();
    if (row >= 0 && row < rows_.size()) {
        dm_->TbPianoConti->gotoBookmark(rows_[row]);
        code = dm_->TbPianoConti->fieldByName(QStringLiteral("Mastro")).asString() +
               dm_->TbPianoConti->fieldByName(QStringLiteral("Conto")).asString();
    }
    dm_->TbCogeTmp
        ->fieldByName(ForContraAccount ? QStringLiteral("Contropartita") : QStringLiteral("Conto"))
        .setAsString(code);
    accept();
}

bool TFrmRPCN::eventFilter(QObject* watched, QEvent* event) {
    if (watched == GrigliaPCN && event->type() == QEvent::KeyPress) {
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
