#pragma once
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <functional>
#include <memory>

namespace store::pg {

// Named values of a statement, by name without the colon: {"Cassa", 2} for ":Cassa".
using Params = QHash<QString, QVariant>;

// The rows a statement gave, each value typed after its column's type on the server:
// integers as qint64, floating point as double, text as QString, dates as QDate, times as
// QTime, booleans as bool, NULL as a null QVariant.
struct Rows {
    QStringList columns;
    QVector<QVariantList> rows;
    qint64 affected = 0; // rows written by an INSERT, UPDATE or DELETE
};

// A column of a result: its name, its kind, and for text its width (0 when unbounded).
struct Column {
    enum class Kind { Integer, Float, Boolean, Date, Time, Text, Other };
    QString name;
    Kind kind = Kind::Other;
    int width = 0;
};

// A statement with the store's named parameters turned into PostgreSQL's numbered ones.
struct Rewritten {
    QString sql;       // ":Dal" -> "$1"
    QStringList names; // names[i] is the value of $(i+1)
};

// One connection to a PostgreSQL server. A session belongs to one thread at a time.
//
// Every value reaches the server bound to a parameter, never written into the statement.
// Errors throw StoreError with an Italian message. Inside a transaction, a failing statement
// rolls the transaction back at once: the server would refuse everything else in it anyway,
// and nothing of it must be committed. The transaction then stays failed, refusing every
// statement, until the caller ends it with rollback() (commit() throws).
class PgSession {
public:
    // `conninfo` is a libpq connection string ("host=... dbname=...", a postgresql:// URI or
    // "service=NAME"). A password in it is refused: libpq reads it from .pgpass by itself.
    // With a `schema`, unqualified table names of statements are looked for there first.
    explicit PgSession(const QString& conninfo, const QString& schema = {});
    ~PgSession();
    PgSession(const PgSession&) = delete;
    PgSession& operator=(const PgSession&) = delete;

    // The connection's parameters as they can be shown: host, port, dbname, user and service
    // only, never a password (Conninfo::forDisplay for a connection string).
    QString displayInfo() const;

    // ":Name" turned into "$n", outside string literals, quoted names, comments and "::" casts.
    static Rewritten rewrite(const QString& sql);

    Rows exec(const QString& sql, const Params& params = {});
    // Sends the statement without waiting for its answer, which is read and dropped before the
    // next statement (for what needs no answer: a lock let go). A failure goes unnoticed.
    void execUnanswered(const QString& sql, const Params& params = {});
    // Walks the rows of one run of a query as the server sends them, one at a time (libpq's
    // single-row mode): one round trip, one snapshot, bounded memory for a result of any size.
    // `row` returns false to take no more rows (the rest are read and dropped). `columns`, when
    // given, receives the result's columns before the first row.
    void walk(const QString& sql, const Params& params,
              const std::function<bool(const QVariantList& row)>& row,
              QVector<Column>* columns = nullptr);

    // A write transaction over the listed tables ("table" or "schema.table"): their locks are
    // taken one after the other in the order of their names, so two writers never wait on
    // each other in a circle; readers are not blocked. A lock not had within the store's lock
    // time-out fails with the store's lock message.
    void beginWrite(const QStringList& tables);
    // A read transaction: one snapshot of the whole database, blocking no writer.
    void beginRead();
    // With a channel, a NOTIFY on it is sent with the commit (listeners hear it only if the
    // transaction commits).
    void commit(const QString& notifyChannel = {});
    void rollback();
    bool inTransaction() const;
    // Listens to a channel; notified() then says whether another session notified on it since
    // the last call (no round trip: only what the server has sent already is read).
    void listen(const QString& channel);
    bool notified();
    bool transactionFailed() const;

    // Rows into a table with COPY ... FROM STDIN (`sql`, our own statement): `next` fills each
    // time a chunk of lines in COPY's text format and returns false once there are no more.
    // Gives the rows copied.
    qint64 copyIn(const QString& sql, const std::function<bool(QByteArray& chunk)>& next);
    // A value as COPY's text format writes it: \N for NULL, backslash escapes in text.
    static void appendCopyValue(QByteArray& line, const QVariant& v);

    // Run after the connection is opened again behind the caller's back (it was lost outside a
    // transaction): what the session holds for its whole life (a lock) is taken again there. A
    // throw leaves the connection closed, to be tried again by the next statement.
    void setOnReconnect(std::function<void()> take);
    // Counts the session-level locks (advisory locks) the session holds for a caller: while
    // any is held, a lost connection is not opened again (the server let the locks go with
    // it), and every statement says the connection is lost until each is let go.
    void holdLocks(bool held);

    // Whether the connection is up as far as this side knows (a failed statement found it
    // lost, and nothing has opened it again since).
    bool connected() const;
    int backendPid() const;
    // Drops the statements prepared so far (after a table they name was made again).
    void forgetStatements(); // the server process serving this session (0 when none)

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace store::pg
