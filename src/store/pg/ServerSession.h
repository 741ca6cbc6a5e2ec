#pragma once
#include "store/FieldDef.h"
#include "store/Session.h"
#include "store/pg/PgSession.h"

#include <QSet>
#include <memory>

namespace store {
struct AliasPlace;
}

namespace store::pg {

// The session of an alias whose tables are a schema on a PostgreSQL server: one connection of
// the workstation to that server, its statements resolving table names in the alias's schema.
// Transactions nest as on a folder of table files: an inner scope joins the outermost one, and
// an inner rollback leaves the outermost one able only to roll back.
class ServerSession : public Session {
public:
    // The session of a place, opened at its first use; the handle expires when closeAll() drops
    // it, which whoever holds it checks before each use.
    static std::weak_ptr<ServerSession> handleFor(const AliasPlace& place);
    static void closeAll();

    ServerSession(const QString& conninfo, const QString& schema);
    ~ServerSession() override;

    QString schema() const { return schema_; }
    QString displayInfo() const { return session_.displayInfo(); }
    // The connection itself, for what goes by it directly (a walk, a copy): the reads kept
    // are let go, as it may write.
    PgSession& pg() {
        answers_.clear();
        return session_;
    }

    Rows exec(const QString& sql, const Params& params = {});
    // A read (a cursor's page, a count) in the transaction under way: within one snapshot, or
    // in a write transaction whose locks keep other writers off its tables until this session
    // writes the table read, the same statement with the same values gives the same rows, so a
    // small answer is kept for the rest of the transaction and given again without a round
    // trip (a table the write transaction did not lock is then seen as at its first read).
    // Outside a transaction it is exec().
    Rows read(const QString& sql, const Params& params = {}, const QString& table = {});
    // A statement that writes only `table`: the answers kept of the other tables' reads stay.
    Rows write(const QString& sql, const Params& params, const QString& table);

    // Whether the schema holds the table, and the table's layout: the system's own, as the
    // server's tables are made from it.
    bool hasTable(const QString& name);
    TableDef layout(const QString& name);
    // "schema"."table" as statements name it.
    QString qualified(const QString& name) const;
    // Creates the table of `def` (replacing one of the same name), or drops it.
    void createTable(const TableDef& def);
    void dropTable(const QString& name);
    // Creates the schema with the tables of `defs`, refusing a table already there.
    void createSchema(const QVector<TableDef>& defs);
    // Forgets which tables are there and the statements prepared on them (after tables were
    // dropped by statements of the caller's).
    void forgetTables();

    // Counts a lock of the session held for a caller: while any is held, a lost connection is
    // not opened again behind the holder's back, and closeAll() keeps the session open.
    void holdLock(bool held);

    // Whether another workstation committed a write of the agency header since the last call
    // (a write transaction over it announces itself with its commit); the first call starts
    // listening and says no.
    bool headerChanged();

    void begin(const QStringList& tables) override;
    void beginRead(const QStringList& tables) override;
    void commit() override;
    void rollback() override;
    bool inTransaction() const override { return depth_ > 0; }
    bool inReadTransaction() const override { return depth_ > 0 && reading_; }

private:
    // Names the session and registers it as having the archive open (see ServerLocks); throws
    // while an operation holds the archive alone beyond the store's lock time-out.
    void registerHere();
    QString changesChannel() const;

    PgSession session_;
    struct Answer {
        QString table; // the table read, empty when not told
        Rows rows;
    };
    QHash<QString, Answer> answers_; // read()'s, for the transaction under way
    QString schema_;
    QSet<QString> present_; // tables known to be there (server names)
    int depth_ = 0;
    int locksHeld_ = 0;
    bool notify_ = false;    // the write transaction announces itself
    bool listening_ = false; // to the other workstations' announcements
    bool failed_ = false;
    bool reading_ = false;
    bool registered_ = false; // as having the archive open (see ServerLocks)
};

} // namespace store::pg
