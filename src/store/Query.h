#pragma once
#include "Dataset.h"

#include <QVariantMap>

struct sqlite3_stmt;

namespace store {

class Connection;
class ResultFile;
class Session;
struct RawCell;

// A statement of the local SQL dialect run on one alias. The tables it names are the
// table files of the alias's directory, or the tables of its schema on a server (where the
// whole result is read at opening, as the server's snapshot keeps no writer waiting); parameters
// (":Dal", ":Cassa") are bound as values. Every row of a result comes from one run of its
// statement, so a result is the archives at one moment even while other workstations commit. A
// small result is held in memory. Of a large one the first rows are held and the statement goes on
// while the cursor walks forward; every row it gives is also copied to the result's own file, from
// which any walk back, jump or later walk reads it again. The statement holds the table files
// against other workstations' commits while it runs, so it is not left running: past the stream
// limit, at the program's return to its event loop, for a count or a walk to the last row, and when
// opened inside a transaction, the rest of its rows are copied to the file at once and it
// ends. Memory stays flat however many rows.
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

    // How long the statement of a large result may keep running while the cursor walks (it
    // holds the table files against other workstations' commits); past it the rest of the rows
    // is copied at once. Gives the previous value; for tests.
    static qint64 setStreamLimitMs(qint64 ms);

protected:
    void openCursor() override;
    void closeCursor() override;
    QVector<Row> fetch(Dir dir, const Row* anchor, bool inclusive, int limit) override;

private:
    Connection& connection() const;
    bool onServer() const; // the alias's tables are on a server
    void openOnServer();
    void takeHead(const QVector<FieldDef>& defs, const QVector<QVariantList>& head);
    void bindAll(class Statement& st) const;
    QString alias_, dir_, sql_;
    QVariantMap params_;
    Row readRow(const RawCell* cells, qint64 rowid);
    QVariant readCell(const RawCell& raw, int field);
    QVariant readText(const RawCell& raw, int field);
    // Up to that many more rows of the statement into the file; with `out`, each one also
    // appended there as a row.
    void copyRows(qint64 rows, QVector<Row>* out = nullptr);
    void finishStatement(); // the rest of the rows into the file; the statement ends
    void leaveOnTime();     // finishStatement() once the stream limit has passed
    void endStream() noexcept;
    void readFile(qint64 from, qint64 count, QVector<Row>& out);
    qint64 rowsKnown() const; // rows read so far, held and in the file

    QVector<Row> rows_; // a small result whole; of a large one, its first rows
    bool large_ = false;
    int stored_ = 0;                   // fields read from the statement (the others are calculated)
    sqlite3_stmt* stream_ = nullptr;   // the statement, still running, of a large result
    bool streamOnRow_ = false;         // it stands on a row not read yet
    qint64 streamSince_ = 0;           // when it started (ms of the steady clock)
    std::unique_ptr<ResultFile> file_; // a large result's rows past the held ones
    QString broken_; // why the statement stopped before its last row (the rest is unknown)
    // Each stored column: its field's type and width, and the last few texts read in it with
    // their values, so that texts that come again (a column code, a date, a desk's description)
    // share one string instead of each row decoding its own.
    struct Cell {
        static constexpr int kTexts = 8;
        FieldType type = FieldType::String;
        int size = 0;
        int used = 0; // entries holding a text
        int next = 0; // the entry the next new text takes
        QByteArray text[kTexts];
        QVariant value[kTexts];
    };
    QVector<Cell> cells_;
    quint64 opening_ = 0; // counts the openings (for the deferred end of the statement)
    qint64 count_ = 0;
    bool counted_ = false; // count_ is the number of rows
};

// Scope guard: every write of the listed tables (and any other table of the same alias)
// made before commit() lands together or not at all.
class Transaction {
public:
    Transaction(const QString& alias, const QStringList& tables);
    Transaction(Session& session, const QStringList& tables);
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    ~Transaction();
    void commit();

private:
    Session& conn_;
    bool done_ = false;
};

} // namespace store
