#pragma once
#include <QString>
#include <QStringList>

namespace store::pg {

class PgSession;

// The agency's locks of an archive on a server are rows of a table in the archive's own schema
// (velmora_blocchi): a row per lock, locked by the holder's transaction. Locking a row needs
// the right to change the table, so a role that may only read the archive can take none of
// them, and two schemas never share a lock, whatever their names. The server lets a row go
// when the transaction holding it ends, however it ends (the holder's process dies, its
// connection is lost).
//
// Who holds a row exclusively is read from the row itself (its locker) and the server's list
// of its sessions: the holder's session names itself (application_name), and only a
// transaction that locked the row is found there, so nobody else can pass for the holder.
//
// The sessions that have the archive open register themselves in a second table
// (velmora_presenze), a row per session naming the program, its workstation and process; rows
// of sessions that ended are not counted. An operation that must have the archive alone
// (a restore) locks the sessions' row and then finds nobody registered; a session being opened
// registers and then finds the sessions' row free: one of the two always sees the other.
namespace ServerLocks {

constexpr int kOperationKey = 0;
constexpr int kSessionsKey = 1;
constexpr int kDeskKeyBase = 10;

QString lockTable();     // "velmora_blocchi"
QString presenceTable(); // "velmora_presenze"

// Inside the caller's transaction: the lock tables of `schema` (which must exist), made when
// missing, with a row for each lock.
void create(PgSession& s, const QString& schema);
// Whether the schema holds the lock tables, and whether it carries the note of an archive moved
// elsewhere (see markMoved()).
struct State {
    bool locks = false;
    bool moved = false;
};
// With a `sessionName`, the session is named so (application_name) by the same statement.
State state(PgSession& s, const QString& schema, const QString& sessionName = {});
bool present(PgSession& s, const QString& schema);

// The note of an archive moved elsewhere (cassa-admin migra), in a table of the schema it left
// (velmora_trasferito): markMoved() writes it (outside a transaction), movedNote() reads it as
// the refusal of whoever opens the schema afterwards.
QString movedTable();
void markMoved(PgSession& s, const QString& schema, const QString& whereTo);
QString movedNote(PgSession& s, const QString& schema, const QString& shownAs);

// Inside the caller's transaction: locks the row `key` exclusively or shared, without waiting;
// false when another transaction holds it in a way that excludes this one.
bool tryLock(PgSession& s, const QString& schema, int key, bool exclusive);
// Inside the caller's transaction: locks the row `key` exclusively, waiting up to `waitMs` for
// the transactions that hold it shared. False (the transaction then rolled back) when not had.
bool lockWithin(PgSession& s, const QString& schema, int key, int waitMs);
// How the transaction holding the row `key` exclusively named its session; empty when none
// does (or its name is not the suite's).
QString holder(PgSession& s, const QString& schema, int key);

// The session's name while it holds a lock for `operation` (the default name without one):
// operation;workstation;process;since, at most 63 characters, as holder() reads it back.
QString sessionName(const QString& operation);

// Outside a transaction: registers the session as having the schema open (rows of sessions
// that ended are cleared); then whether an operation holds the archive alone, and who.
// A role that cannot write the archive is not registered (it reads; it cannot write anything).
QString registerSession(PgSession& s, const QString& schema, const QString& program);
// Lets the registration go (a session that ends without it is not counted anyway).
void unregisterSession(PgSession& s, const QString& schema);
// The sessions of other processes that have the schema open, each named.
QStringList openSessions(PgSession& s, const QString& schema);

} // namespace ServerLocks

} // namespace store::pg
