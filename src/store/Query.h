#pragma once
#include "Dataset.h"

#include <QVariantMap>

struct sqlite3_stmt;

namespace store {

class Connection;

// A statement of the local SQL dialect run on one alias. The tables it names are the
// table files of the alias's directory; parameters (":Dal", ":Cassa") are bound as values.
// A small result is held in memory. Of a large one the first rows are held and the rest is read
// straight from the running statement while the cursor walks forward; a walk that goes back,
// jumps, counts the rows or comes back later has SQLite keep the result in a temporary table of
// the connection (on disk), walked a page at a time. Memory stays flat however many rows.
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
    int recordCount() override;
    QString queryPlan(); // SQLite's plan for the statement, one step a line

    // How long a large result may be read straight from its running statement before the walk
    // goes on from a temporary table (the running statement holds the table files against
    // other workstations' commits). Gives the previous value; for tests.
    static qint64 setStreamLimitMs(qint64 ms);

protected:
    void openCursor() override;
    void closeCursor() override;
    QVector<Row> fetch(Dir dir, const Row* anchor, bool inclusive, int limit) override;

private:
    Connection& connection() const;
    void bindAll(class Statement& st) const;
    QString alias_, dir_, sql_;
    QVariantMap params_;
    Row readRow(sqlite3_stmt* s, int offset, qint64 rowid);
    void readCell(sqlite3_stmt* s, int column, int field, QVariant& out);
    void startStream(Connection& c);
    bool readStream(QVector<Row>& out, int limit);
    void endStream() noexcept;
    void keepStreaming(sqlite3_stmt* s); // until the program is back in its event loop
    void makeSpill();
    QVector<Row> fetchSpill(Dir dir, const Row* anchor, bool inclusive, int limit);

    QVector<Row> rows_; // a small result whole; of a large one, its first rows
    bool large_ = false;
    int stored_ = 0;                 // fields read from the statement (the others are calculated)
    sqlite3_stmt* stream_ = nullptr; // the statement, still running, of a large result
    bool streamOnRow_ = false;       // it stands on a row not read yet
    qint64 streamAt_ = 0;            // the number of the row it gives next
    qint64 streamSince_ = 0;         // when it started (ms of the steady clock)
    // Each stored column: its field's type and width, and the last text read in it with its
    // value (repeated texts share one string).
    struct Cell {
        FieldType type = FieldType::String;
        int size = 0;
        QByteArray text;
        QVariant value;
    };
    QVector<Cell> cells_;
    quint64 opening_ = 0; // counts the openings (for the deferred parking)
    QString spill_;       // the temporary table holding a large result
    QString spillDir_;
    qint64 count_ = 0;
    bool counted_ = false; // count_ is the number of rows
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
