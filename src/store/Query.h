#pragma once
#include "Dataset.h"

#include <QVariantMap>

namespace store {

class Connection;

// A statement of the local SQL dialect run on one alias. The tables it names are the
// table files of the alias's directory; parameters (":Dal", ":Cassa") are bound as values.
class Query : public Dataset {
    Q_OBJECT
public:
    explicit Query(QObject* parent = nullptr);
    Query(const QString& alias, const QString& sql, QObject* parent = nullptr);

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
    int recordCount() override { return int(rows_.size()); }
    QString queryPlan(); // SQLite's plan for the statement, one step a line

protected:
    void openCursor() override;
    void closeCursor() override { rows_.clear(); }
    QVector<Row> fetch(Dir dir, const Row* anchor, bool inclusive, int limit) override;

private:
    Connection& connection() const;
    void bindAll(class Statement& st) const;
    QString alias_, dir_, sql_;
    QVariantMap params_;
    QVector<Row> rows_;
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
