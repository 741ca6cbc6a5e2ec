#pragma once
#include "Dataset.h"

#include <QVariantMap>
#include <memory>

namespace store {

class Connection;
class Session;
namespace pg {
class ServerSession;
}

// A cursor on one table of an alias: a table file of its folder, or a table of its schema on a
// PostgreSQL server. Rows are read a page at a time in index order (primary key,
// a named secondary index, or append order when the table has no key), so opening or
// appending to a large archive reads none of its rows.
class Table : public Dataset {
    Q_OBJECT
public:
    explicit Table(QObject* parent = nullptr);
    Table(const QString& alias, const QString& tableName, QObject* parent = nullptr);

    void setDatabaseName(const QString& alias); // alias of the registry
    void setDirectory(const QString& dir);      // or a directory directly
    void setTableName(const QString& name);
    QString databaseName() const { return alias_; }
    QString tableName() const { return name_; }
    QString directory() const;
    Connection& connection() const; // a table of a folder only
    // The session the table's writes and reads go through, whatever engine holds it: what a
    // Transaction or ReadTransaction over the table takes.
    Session& session() const;

    void setIndexName(const QString& name); // empty: primary key
    QString indexName() const { return indexName_; }
    QStringList indexFields() const;

    bool findKey(const QVariantList& values);
    void findNearest(const QVariantList& values);
    void setRange(const QVariantList& start, const QVariantList& end);
    void setRange(const QVariantList& equal) { setRange(equal, equal); }
    void cancelRange();
    // A filter is a condition on the table's fields; user text goes in as named parameters.
    void setFilter(const QString& condition, const QVariantMap& params = {});
    void setFiltered(bool on);
    bool filtered() const { return filtered_; }

    int recNo() override;
    int recordCount() override;

    bool exists() const;
    void emptyTable();
    void createTable(const TableDef& def); // replaces any table of the same name
    void deleteTable();                    // missing files are no error
    TableDef layout() const;               // as the table file declares it

    // Appends one row from field name -> value and posts it (the table is open).
    void appendRow(const QVariantMap& values);

protected:
    void openCursor() override;
    void closeCursor() override;
    int walkRows(int walked) const override;
    QVector<Row> fetch(Dir dir, const Row* anchor, bool inclusive, int limit) override;
    void insertRow(Row& row) override;
    void updateRow(const Row& old, Row& row) override;
    void deleteRow(const Row& row) override;
    bool reread(Row& row) override;

private:
    // A bound on the cursor's order (the index fields, then rowid) that holds on the leading
    // `values.size()` columns: stored values, compared as SQLite compares them.
    struct Bound {
        QVariantList values;
        bool inclusive = true;
        bool set() const { return !values.isEmpty(); }
    };
    // One stretch of the cursor's order that SQLite reads by seeking its index: the leading
    // columns fixed, the next one between two values.
    struct Box {
        QStringList terms;
        QVariantList params;
    };
    // The alias's tables are on a server: statements go through its session, in its dialect.
    bool onServer() const;
    pg::ServerSession& server() const;
    QString column(const QString& field) const; // a field as the statements name it
    // A term that holds when `col` equals the value, blank or not ("IS" on SQLite).
    QString sameAs(const QString& col, const QVariant& v, const QString& param) const;
    QString source() const; // "schema"."table"
    QString selectList() const;
    QStringList keyColumns() const;
    QVariantList keyOf(const Row& row) const;                // stored key values and rowid
    QVariant stored(int field, const QVariant& value) const; // as the file holds it
    Bound rangeBound(const QVariantList& values) const;
    static Bound tighterLower(const Bound& a, const Bound& b); // the one that lets fewer rows by
    static Bound tighterUpper(const Bound& a, const Bound& b);
    void boxes(QVector<Box>& out, QVariantList& fixed, const Bound& lo, int loAt, const Bound& hi,
               int hiAt, bool forward) const;
    QVector<Box> boxesFor(Dir dir, Bound lo, Bound hi) const;
    QString boxSql(const QString& what, const Box& b, Dir dir, bool limited) const;
    void bindBox(class Statement& st, const Box& b) const;
    QHash<QString, QVariant> paramsOf(const Box& b) const; // the same, for the server
    Row readValues(const QVariantList& values) const;      // a row the server gave: rowid, fields
    // One statement on the server, with the table named in its errors; `reading`: a read the
    // session may answer again within its transaction.
    QVector<QVariantList> onServerRun(const QString& sql, const QHash<QString, QVariant>& params,
                                      qint64* affected = nullptr, bool reading = false) const;
    QVector<Row> read(const QVector<Box>& boxes, Dir dir, int limit) const;
    // up to `limit` rows after (Forward) or before (Backward) the anchor, within the range
    QVector<Row> readFrom(Dir dir, const Row* anchor, bool inclusive, int limit) const;
    qint64 count(const QVector<Box>& boxes) const;
    bool inRange(const Row& row) const;
    void checkKeyUnique(const Row& row, qint64 exceptRowid) const;
    // A write of a row read before: it finds the row only as it was read ("rowid = :_r" and
    // every field ":_oN" as the file held it), else the routine below says why not.
    QVector<QVariant> asRead(const Row& row) const; // the row's values as the file held them
    QString asReadCondition() const;
    QHash<QString, QVariant> asReadParams(qint64 rowid, const QVector<QVariant>& raw) const;
    QString nextNumberSql(int field, const Row& row, QVariantList& params) const;
    void insertOnServer(Row& row);
    void bindAsRead(class Statement& st, qint64 rowid, const QVector<QVariant>& raw) const;
    [[noreturn]] void refuseChangedSinceRead(qint64 rowid) const;
    Row readRow(const class Statement& st) const;
    void refresh();
    int fieldPos(const QString& name) const;

    QString alias_, dir_, name_, indexName_;
    TableDef def_;
    QString schema_, sqlName_;
    QVariantList rangeStart_, rangeEnd_;
    bool ranged_ = false;
    int rowidKey_ = -1; // the field that is SQLite's rowid in an older file, -1 when none
    QString pkIndex_;   // SQLite's index of the primary key, empty when there is none
    // the read transaction in which a forward page ended the cursor at row endRowid_
    unsigned long long endView_ = 0;
    qint64 endRowid_ = -1;
    // The connection the open cursor attached its table on. It does not keep the connection:
    // after Connection::closeAll() the cursor only refuses to read or write, and closes.
    std::weak_ptr<Connection> conn_;
    // The server's session, for a table of an alias on a server (then conn_ stays empty).
    std::weak_ptr<pg::ServerSession> server_;
    bool serverPlace_ = false; // known at opening
    bool bound_ = false;       // while open
    QString filter_;
    QVariantMap filterParams_;
    bool filtered_ = false;
};

// Table files of a directory: create from a layout, delete, test, copy.
namespace TableFiles {
bool exists(const QString& dir, const QString& name);
void create(const QString& dir, const TableDef& def); // replaces what was there
// The statements that create the table file of `def`: the table, then its named indexes.
QStringList ddl(const TableDef& def);
void remove(const QString& dir, const QString& name); // .db, .PX and journals; missing is fine
QStringList copyAll(const QString& fromDir, const QString& baseName, const QString& toDir);
} // namespace TableFiles

} // namespace store
