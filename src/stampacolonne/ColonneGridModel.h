#pragma once
#include <QAbstractTableModel>
#include <QHash>
#include <QStringList>
#include <QVector>

class TDmStampaColonne;

// The result grid's rows: the lines of QColonne, read a block at a time as the grid shows
// them, with the display rules of the data module. Read-only.
class ColonneGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    struct Column {
        QString title;
        QString field;
        int width;
        bool amount;
    };
    static const QVector<Column>& columns();

    explicit ColonneGridModel(TDmStampaColonne* dm, QObject* parent = nullptr);

    // The query has been (re)opened with `rows` lines, or closed (0).
    void reload(int rows);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation o, int role = Qt::DisplayRole) const override;

private:
    static constexpr int kBlock = 128;
    const QVector<QStringList>& block(int b) const;

    TDmStampaColonne* dm_;
    int rows_ = 0;
    mutable QHash<int, QVector<QStringList>> blocks_; // a few blocks around what is shown
};
