#pragma once
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <memory>

#include "FieldDef.h"
#include "Session.h"

struct sqlite3;
struct sqlite3_stmt;

namespace store {

class Connection;

// A prepared statement borrowed from a connection; reset when it goes out of scope.
class Statement {
public:
    Statement(Connection* c, sqlite3_stmt* s, bool cached);
    Statement(Statement&& o) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement();

    void bind(int index, const QVariant& v);           // 1-based
    void bind(const QString& name, const QVariant& v); // ":Name"
    bool step();                                       // true while a row is available
    int columnCount() const;
    QString columnName(int i) const;
    QString columnDeclType(int i) const;
    QVariant column(int i) const; // raw storage value
    qint64 columnInt(int i) const;
    sqlite3_stmt* handle() const { return stmt_; }
    // Hands the statement over to the caller, who finalizes it (it does not go back to the
    // connection's cache).
    sqlite3_stmt* release() {
        sqlite3_stmt* s = stmt_;
        stmt_ = nullptr;
        return s;
    }

private:
    Connection* conn_;
    sqlite3_stmt* stmt_;
    bool cached_;
};

// One SQLite connection per table directory. Its main database is a small session file of
// its own in that same directory, so commits over several table files go through a
// super-journal that every workstation finds at the same path and stay whole after a crash;
// the table files are ATTACHed under their table names when a statement needs them.
class Connection : public Session {
public:
    static Connection& forAlias(const QString& alias);
    static Connection& forDirectory(const QString& dir);
    // The connection of `dir` as a handle that does not keep it open: it expires when
    // closeAll() drops the connection, which whoever holds it checks before each use.
    static std::weak_ptr<Connection> handleFor(const QString& dir);
    static void closeAll(); // drops every connection (tests, before deleting folders)
    // How long a statement waits for another workstation's lock (default 10 s).
    static void setLockTimeout(int milliseconds);
    static int lockTimeout();
    // The files a connection keeps in its folder (session, its lock, super-journals).
    static bool isSessionFile(const QString& fileName);

    ~Connection() override;
    QString directory() const { return dir_; }
    sqlite3* db() const { return db_; }

    // Table files of the directory, found without regard to case.
    QString resolveTable(const QString& name) const;  // base name on disk, empty when missing
    QString tableFileName(const QString& name) const; // "COLONNE.DB" as on disk, empty when missing
    QString filePath(const QString& name) const;      // existing file, or a new "<Name>.db"
    static QString baseName(const QString& name);     // "Titoli.DB" -> "Titoli"

    QString attach(const QString& name); // schema name; throws when the table is missing
    void attachForStatement(const QString& sql);
    void release(const QString& name); // detach before the table's files are touched

    // SQLite's own check of a table file: the problems found, none when it is sound.
    QStringList integrityCheck(const QString& name);
    qint64 rowCount(const QString& name); // rows of the table the file holds
    QString sessionFile() const { return mainPath_; }

    // What a table file says of itself, kept while the file's schema does not change: its
    // layout, the index SQLite made for its key, and the key field that is the file's rowid
    // (-1 if none).
    struct FileLayout {
        int version = -1;
        TableDef def;
        QString pkIndex;
        int rowidKey = -1;
    };
    const FileLayout* cachedLayout(const QString& schema, int schemaVersion) const;
    void cacheLayout(const QString& schema, const FileLayout& layout);

    Statement prepare(const QString& sql);
    void exec(const QString& sql);
    int changes() const;

    // transactions (nested scopes join the outermost one)
    void begin(const QStringList& tables) override;
    // A read of the listed tables in one consistent view: see ReadTransaction. Ended by
    // commit() or rollback() like a write, which both only let the tables go.
    void beginRead(const QStringList& tables) override;
    void commit() override;
    void rollback() override;
    bool inTransaction() const override { return depth_ > 0; }
    bool inReadTransaction() const override { return depth_ > 0 && reading_; }

    [[noreturn]] void fail(int rc, const QString& context = {}) const;
    // As fail(), with SQLite's error text read before anything else ran on the connection.
    [[noreturn]] static void failWith(int rc, const QString& detail, const QString& context = {});

private:
    // Attaches the tables and gives their schemas, each once, in the order their locks are
    // taken in (by name): two connections never wait on each other in a circle.
    QStringList attachInLockOrder(const QStringList& tables);
    // Inside a transaction, attaches the tables and nests one level deeper; false outside.
    bool joinOpenTransaction(const QStringList& tables);
    explicit Connection(const QString& dir);
    void openSession();
    void removeDeadSessions();
    void recoverFrom(const QString& superJournal);
    QString firstTable(const QString& schema);
    void detach(const QString& schema);
    void clearCache();
    friend class Statement;
    void giveBack(sqlite3_stmt* s);

    QString dir_;
    QString mainPath_;
    QString lockPath_;
    int lockFd_ = -1;
    int sessionsFd_ = -1; // shared hold on the folder's sessions lock, see AgencyLock
    sqlite3* db_ = nullptr;
    QStringList attached_; // least recently used first
    QHash<QString, sqlite3_stmt*> cache_;
    QHash<sqlite3_stmt*, QString> busy_;
    QHash<QString, FileLayout> layouts_; // lower-case table name
    int depth_ = 0;
    bool failed_ = false;
    bool reading_ = false; // the outermost transaction is a read
    // How long a statement waits for a lock before it gives up, in milliseconds; negative
    // for the lock timeout. The busy handler reads it.
    int lockWaitMs_ = -1;
};

QString quoteIdent(const QString& name);

} // namespace store
