#pragma once
#include <QString>

namespace store {

// Operations that must not meet anywhere in the agency (restore, the merge, the closing's
// export-and-empty and carry-forward) hold one exclusive lock kept in the folder of the shared
// archive itself: an OS record lock on a file there, so that whichever workstation runs the
// operation, every other one sees it, and a dead process lets it go with its last breath. The
// file says who holds it (workstation, configuration folder, process, operation, since when),
// for the message of whoever is refused.
//
// An archive on a PostgreSQL server holds the same locks as advisory locks of its schema,
// taken through the workstation's session of the alias: the server lets them go when that
// session ends, however it ends. Every session of the schema holds its sessions lock shared
// (see pg::ServerSession); the holder of an exclusive lock names itself in its session's
// application_name, which a refused workstation reads.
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
    AgencyLock() = default;
    void take(const QString& dir, const QString& operation, Scope scope, int desk);
    void takeOnServer(const QString& operation, Scope scope, int desk);
    void releaseAll();
    int operationFd_ = -1;
    int deskFd_ = -1;
    int sessionsFd_ = -1;
    QString serverAlias_;         // the alias whose server holds the locks, empty for a folder
    int serverDesk_ = -1;         // the desk whose lock is held there
    bool serverSessions_ = false; // the sessions lock held there (Archive)
};

// Held by a posting on a desk for as long as its transaction lasts: refused (StoreError naming
// the workstation) while the closing of that desk runs anywhere in the agency.
class DeskPostingLock {
public:
    explicit DeskPostingLock(int desk, const QString& alias = QStringLiteral("Ledora"));
    DeskPostingLock(const DeskPostingLock&) = delete;
    DeskPostingLock& operator=(const DeskPostingLock&) = delete;
    ~DeskPostingLock();

private:
    int fd_ = -1;
    QString serverAlias_;
    int serverDesk_ = -1;
};

// The shared hold of an open connection on its folder's sessions lock (see AgencyLock): waits
// up to the store's lock timeout while a restore runs, then throws. A folder where the file
// cannot be made (read-only) is left unguarded: nothing can be restored into it either.
int holdSessionsLock(const QString& dir);
void releaseSessionsLock(int fd);

} // namespace store
