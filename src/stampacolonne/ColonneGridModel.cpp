/*
 * Shows the open line query as a read-only table for the result grid, reading display text 128
 * lines at a time. data() maps a row to its block, and block() moves the shared QColonne cursor to
 * the block's first line and keeps each field's text from the data module's DisplayText. reload()
 * drops every kept block and sets the row count; it runs when the query is generated or after the
 * report or the sheet has walked it. Because block() moves the query's cursor, the data module's
 * current line changes as the grid scrolls.
 */
#include "ColonneGridModel.h"

#include "DmStampaColonne.h"

#include "store/Query.h"

const QVector<ColonneGridModel::Column>& ColonneGridModel::columns() {
    // Nine columns, left to right; the width is in pixels and also sets the grid's column width,
    // and amount columns are right-aligned.
    static const QVector<Column> c{
        {QStringLiteral("Cs."), QStringLiteral("Cassa"), 24, false},
        {QStringLiteral("Data Reg."), QStringLiteral("DataRegistrazione"), 71, false},
        {QStringLiteral("Nr. Reg."), QStringLiteral("NumeroRegistrazione"), 55, false},
        {QStringLiteral("Mov"), QStringLiteral("CausaleMastrino"), 44, false},
        {QStringLiteral("Col."), QStringLiteral("Colonna"), 49, false},
        {QStringLiteral("Descrizione Operazione"), QStringLiteral("DescrizioneOperazione"), 243,
         false},
        {QStringLiteral("Entrata"), QStringLiteral("ColonnaEntrata"), 86, true},
        {QStringLiteral("Uscita"), QStringLiteral("ColonnaUscita"), 89, true},
        {QStringLiteral("Saldo"), QStringLiteral("Saldo"), 86, true},
    };
    return c;
}

ColonneGridModel::ColonneGridModel(TDmStampaColonne* dm, QObject* parent)
    : QAbstractTableModel(parent), dm_(dm) {}

// Resetting the model makes the view ask for all rows again, and clearing blocks_ forces them to
// be read afresh from the query.
void ColonneGridModel::reload(int rows) {
    beginResetModel();
    rows_ = rows;
    blocks_.clear();
    endResetModel();
}

int ColonneGridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rows_;
}

int ColonneGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(columns().size());
}

const QVector<QStringList>& ColonneGridModel::block(int b) const {
    auto it = blocks_.constFind(b);
    if (it != blocks_.constEnd())
        return it.value();
    // Once more than 16 blocks are kept, the whole cache is emptied rather than one block at a
    // time.
    if (blocks_.size() > 16)
        blocks_.clear();
    QVector<QStringList> rows;
    store::Query& q = *dm_->QColonne;
    if (q.active()) {
        store::ControlsDisabled quiet(q);
        // from where the cursor stands, or from the first line
        const int here = q.eof() && q.bof() ? -1 : q.recNo() - 1;
        if (here < 0) {
            q.first();
            q.moveBy(b * kBlock);
        } else {
            q.moveBy(b * kBlock - here);
        }
        // The loop stops at the end of the block, at the end of the query, or at rows_, whichever
        // comes first, so a short last block holds fewer than 128 rows.
        for (int i = 0; i < kBlock && !q.eof() && b * kBlock + i < rows_; ++i) {
            QStringList cells;
            for (const Column& c : columns())
                cells << dm_->DisplayText(c.field);
            rows.append(cells);
            // There is no step after the block's last line, so the cursor stays on a line that was
            // read, and the next block's relative move starts from a known place.
            if (i + 1 < kBlock)
                q.next();
        }
    }
    // Returns a reference to the stored copy, which stays valid until the next clear of blocks_.
    return blocks_.insert(b, rows).value();
}

QVariant ColonneGridModel::data(const QModelIndex& index, int role) const {
    // Rows past rows_ return nothing and never trigger a read.
    if (!index.isValid() || index.row() >= rows_)
        return {};
    const Column& c = columns()[index.column()];
    if (role == Qt::TextAlignmentRole)
        return int((c.amount ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return {};
    // Row 300 is in block 2 at position 44; a position past a short block's end returns an empty
    // value.
    const QVector<QStringList>& rows = block(index.row() / kBlock);
    const int i = index.row() % kBlock;
    return i < rows.size() ? rows[i].value(index.column()) : QVariant();
}

QVariant ColonneGridModel::headerData(int section, Qt::Orientation o, int role) const {
    if (o == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < columns().size())
        return columns()[section].title;
    if (o == Qt::Vertical && role == Qt::DisplayRole)
        return QString(); // the row indicator is too narrow for line numbers
    return QAbstractTableModel::headerData(section, o, role);
}
