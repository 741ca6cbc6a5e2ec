/*
 * Lists the chart of accounts (TbPianoConti) from the code the user typed onwards and writes the
 * chosen Mastro + Conto into Conto or Contropartita of the CogeTmp row, as ForContraAccount says.
 * The caller fills AccountFilter and AccountFilterParams, for example through BuildAccountFilter,
 * before the dialog is shown. The first showEvent applies them as the table's filter and binds the
 * grid. done() lifts the filter, and so does the destructor; filterOn_ makes the second call
 * return at once.
 */
#include "FrmRPCN.h"

#include "DmCoge.h"
#include "store/Table.h"
#include "ui/ScreenStyle.h"

#include <QTableWidget>

TFrmRPCN::TFrmRPCN(TDmCoge* dm, QWidget* parent)
    : SearchListDialog(QStringLiteral("Codici Piano Conti"), 23, parent), dm_(dm) {
    setObjectName(QStringLiteral("FrmRPCN"));
    // no border icons: Enter and ESC are the ways out
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    GrigliaPCN = grid();
    GrigliaPCN->setObjectName(QStringLiteral("GrigliaPCN"));
    useCellCursor();
    const Qt::Alignment v = Qt::AlignVCenter;
    setColumns(
        {{QStringLiteral("Mastro"), QString(), 35, Qt::AlignRight | v, ScreenStyle::listGrey()},
         {QStringLiteral("Conto"), QString(), 0, Qt::AlignLeft | v, ScreenStyle::listBlue()},
         {QStringLiteral("Descrizione"), QString(), 376, Qt::AlignLeft | v, QColor(Qt::white)},
         {QStringLiteral("Tipo"), QString(), 26, Qt::AlignCenter | v, QColor(Qt::white)}});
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
    // A null mastro is bound as an empty string, not as a null value, so the comparison still has
    // a string to work on.
    params->insert(QStringLiteral("Mastro"),
                   QString(mastro.isNull() ? QStringLiteral("") : mastro));
    // Box 0 compares only the mastro. For example, mastro "12" gives Mastro >= "12".
    if (box <= 0) {
        *condition = QStringLiteral("Mastro >= :Mastro");
        return;
    }
    // The conto alone for box 1, conto plus sottoconto for box 2. For example, conto "03" with
    // sottoconto "0001" binds Conto to "03" from box 1 and to "030001" from box 2.
    const QString c = conto + (box >= 2 ? sottoconto : QString());
    params->insert(QStringLiteral("Conto"), QString(c.isNull() ? QStringLiteral("") : c));
    *condition = QStringLiteral("Mastro >= :Mastro AND Conto >= :Conto");
}

void TFrmRPCN::showEvent(QShowEvent* e) {
    // The filter is applied and the grid bound only on the first show; later shows keep them.
    if (!filterOn_) {
        dm_->TbPianoConti->setFilter(AccountFilter, AccountFilterParams);
        dm_->TbPianoConti->setFiltered(true);
        filterOn_ = true;
        fill();
    }
    SearchListDialog::showEvent(e);
    activateWindow();
    GrigliaPCN->setFocus();
}

void TFrmRPCN::removeFilter() {
    if (!filterOn_)
        return;
    // The flag is cleared first, so the destructor's call after done() does nothing.
    filterOn_ = false;
    // the restriction stays switched on with an empty condition, which restricts nothing
    dm_->TbPianoConti->setFilter(QString(), {});
}

// Both the confirming and the abandoning ways out pass through done(), so the chart is always
// released before the dialog closes.
void TFrmRPCN::done(int r) {
    removeFilter();
    QDialog::done(r);
}

void TFrmRPCN::fill() {
    setDataSource(dm_->TbPianoConti, Start::First);
}

void TFrmRPCN::setAccount(const QString& code) {
    dm_->TbCogeTmp
        ->fieldByName(ForContraAccount ? QStringLiteral("Contropartita") : QStringLiteral("Conto"))
        .setAsString(code);
}

void TFrmRPCN::confirmed() {
    // The chosen account is Mastro followed by Conto, joined into a single code.
    setAccount(dm_->TbPianoConti->fieldByName(QStringLiteral("Mastro")).asString() +
               dm_->TbPianoConti->fieldByName(QStringLiteral("Conto")).asString());
}

bool TFrmRPCN::confirmWithoutRow() {
    setAccount(QString());
    return true;
}
