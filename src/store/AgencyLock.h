#pragma once
#include <QString>

#include <memory>

namespace store {

struct AliasPlace;
namespace pg {
class PgSession;
}

// Operations that must not meet anywhere in the agency (restore, the merge, the closing's
// export-and-empty and carry-forward) hold one exclusive lock kept in the folder of the shared
// archive itself: an OS record lock on a file there, so that whichever workstation runs the
// operation, every other one sees it, and a dead process lets it go with its last breath. The
// file says who holds it (workstation, configuration folder, process, operation, since when),
// for the message of whoever is refused.
//
// An archive on a PostgreSQL server holds the same locks as rows of a lock table of its own
// schema (see pg::ServerLocks), locked by a transaction of a connection this lock opens: the
// server lets them go when that connection ends, however it ends. Every session of the schema
// registers there as having the archive open; the holder of an exclusive lock names itself in
// its connection's application_name, which a refused workstation reads.
//
// Three lock files live beside the tables and are never deleted (deleting a lock file races
// with whoever is about to lock it):
//   .agenzia-operazione.lock  the operation itself, exclusive, and its holder's description;
//   .agenzia-cassa-N.lock     held shared by a posting on desk N for its transaction, and
//                             exclusive by the closing of desk N: one excludes the other;
//   .agenzia-sessioni.lock    held shared by every open connection of the folder for its whole
//                             life, exclusive by a restore: no restore while anyone has the
//                             archive open, and no new session while a restore runs.
class AgencyLock {
public:
    enum class Scope {
        Operation, // excludes the other operations
        Desk,      // also excludes postings on `desk` (the closing of that desk)
        Archive,   // also excludes every open session of the archive (restore)
        // refused while the archive is open anywhere, as Archive; then, on a folder, only the
        // operation lock is kept, so that the operation opens the folder itself (a place being
        // filled or replaced by a move or an installation)
        Replace,
    };

    // Takes the lock of the archive held by `alias` for `operation` ("ripristino", "fusione",
    // "chiusura della cassa 2"...). Throws a StoreError naming the holder when another process
    // holds it, or naming the sessions' lock when the archive is open elsewhere (Archive).
    AgencyLock(const QString& operation, Scope scope = Scope::Operation, int desk = 0,
               const QString& alias = QStringLiteral("Ledora"));
    // The same for a folder given by its path.
    static AgencyLock forDirectory(const QString& dir, const QString& operation,
                                   Scope scope = Scope::Operation, int desk = 0);
    AgencyLock(AgencyLock&& o) noexcept;
    AgencyLock(const AgencyLock&) = delete;
    AgencyLock& operator=(const AgencyLock&) = delete;
    AgencyLock& operator=(AgencyLock&&) = delete;
    ~AgencyLock();

    // Who holds the operation lock of the folder now, empty when nobody does.
    static QString holder(const QString& dir);
    // The name of the lock files in a folder: the store never treats them as tables.
    static bool isLockFile(const QString& fileName);

private:
    AgencyLock();
    void take(const QString& dir, const QString& operation, Scope scope, int desk);
    void takeOnServer(const AliasPlace& place, const QString& operation, Scope scope, int desk);
    void releaseAll();
    int operationFd_ = -1;
    int deskFd_ = -1;
    int sessionsFd_ = -1;
    std::unique_ptr<pg::PgSession> link_; // on a server: the transaction holding the rows
};

// Held by a posting on a desk for as long as its transaction lasts: refused (StoreError naming
// the workstation) while the closing of that desk runs anywhere in the agency. Taken inside the
// posting's transaction: on a server the transaction itself holds it, and lets it go as it ends
// (taken outside one, a server's is only looked at).
class DeskPostingLock {
public:
    explicit DeskPostingLock(int desk, const QString& alias = QStringLiteral("Ledora"));
    DeskPostingLock(const DeskPostingLock&) = delete;
    DeskPostingLock& operator=(const DeskPostingLock&) = delete;
    ~DeskPostingLock();

private:
    int fd_ = -1;
};

// The shared hold of an open connection on its folder's sessions lock (see AgencyLock): waits
// up to the store's lock timeout while a restore runs, then throws. A folder where the file
// cannot be made (read-only) is left unguarded: nothing can be restored into it either.
int holdSessionsLock(const QString& dir);
void releaseSessionsLock(int fd);

// A folder whose archive was moved elsewhere (cassa-admin migra) keeps a note saying where to:
// markMoved() writes it, refuseIfMoved() throws StoreError with it, so that a workstation still
// pointing there stops instead of writing where nobody reads any more.
void markMoved(const QString& dir, const QString& whereTo);
void refuseIfMoved(const QString& dir);
// The refusal's words for an archive `where` moved to `whereTo` at `when`.
QString movedMessage(const QString& where, const QString& whereTo, const QString& when);

} // namespace store
