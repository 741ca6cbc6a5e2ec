#pragma once
#include "Dataset.h"

#include <QVariantMap>

namespace store {

class Connection;

// A statement of the local SQL dialect run on one alias. The tables it names are the
// table files of the alias's directory; parameters (":Dal", ":Cassa") are bound as values.
// A small result is held in memory; a large one is kept by SQLite in a temporary table of the
// connection (on disk) and walked a page at a time, so memory stays flat however many rows.
class Query : public Dataset {
    Q_OBJECT
public:
    explicit Query(QObject* parent = nullptr);
    Query(const QString& alias, const QString& sql, QObject* parent = nullptr);
    ~Query() override;

    void setDatabaseName(const QString& alias);
    void setDirectory(const QString& dir);
    QString databaseName() const { return alias_; }
    void setSQL(const QString& sql);
    QString sql() const { return sql_; }
    void setParam(const QString& name, const QVariant& value);
    QVariant param(const QString& name) const;
    void clearParams() { params_.clear(); }

    int execSQL(); // a statement that returns no rows; gives the number of rows changed
    int recNo() override;
    int recordCount() override { return int(count_); }
    QString queryPlan(); // SQLite's plan for the statement, one step a line

protected:
    void openCursor() override;
    void closeCursor() override;
    QVector<Row> fetch(Dir dir, const Row* anchor, bool inclusive, int limit) override;

private:
    Connection& connection() const;
    void bindAll(class Statement& st) const;
    QString alias_, dir_, sql_;
    QVariantMap params_;
    QVector<Row> rows_; // a small result, whole
    QString spill_;     // the temporary table holding a large one
    QString spillDir_;
    qint64 count_ = 0;
    void dropSpill() noexcept;
};

// Scope guard: every write of the listed tables (and any other table of the same alias)
// made before commit() lands together or not at all.
class Transaction {
public:
    Transaction(const QString& alias, const QStringList& tables);
    Transaction(Connection& conn, const QStringList& tables);
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    ~Transaction();
    void commit();

private:
    Connection& conn_;
    bool done_ = false;
};

} // namespace store
