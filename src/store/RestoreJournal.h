#pragma once
#include <QString>
#include <QStringList>

namespace store {

// The exchange of a table folder's files for the unpacked files of a day archive (the restore),
// made safe against a kill at any moment. Before the first move, a journal listing every move
// is written into the folder itself and made durable; every move is a rename on one disk, and
// each one's state can be told from where its file is. An exchange cut short is finished by
// whoever next opens a connection on the folder, or by the next restore (recover()), so the
// folder is only ever seen as it was or exchanged whole; one that cannot be finished is undone.
//
// The two folders of an exchange lie beside the table folder, named after it ("Ledora"):
// "Ripristino-Ledora-XXXXXX" holds the unpacked files, "Ledora-prima-del-ripristino-<date>"
// receives the files they replace, and keeps them.
namespace RestoreJournal {

struct Plan {
    QString dir;     // the table folder
    QString aside;   // receives `out` (made by makeAsideFolder)
    QString work;    // holds `in` (made by makeWorkFolder)
    QStringList out; // file names of `dir` that go aside
    QStringList in;  // file names of `work` that take their place
};

// A new, empty work folder beside `dir`. Throws StoreError.
QString makeWorkFolder(const QString& dir);
// A new, empty set-aside folder beside `dir`, named with `stamp` (yyyyMMdd-HHmmss). Throws.
QString makeAsideFolder(const QString& dir, const QString& stamp);

// Carries the plan out: the journal, the moves, then the journal removed, the work folder
// with it and the set-aside folder when it stayed empty. Throws StoreError when it cannot;
// the folder is then as it was (or, when not even that could be done, the journal stays for
// recover() to finish the work).
void exchange(const Plan& plan);

// Finishes an exchange cut short in `dir`, or undoes it when it cannot be finished; true when
// there was one. Throws StoreError when neither can be done. Only for a caller that knows no
// exchange is under way on the folder: one holding a connection's share of the folder's
// sessions lock, or the agency lock of a restore.
bool recover(const QString& dir);

// Removes what restores of `dir` that died left beside it: their work folders and set-aside
// folders left empty. Gives the paths removed. Only for the holder of the restore's lock.
QStringList removeLeftovers(const QString& dir);

// Whether an exchange cut short waits in `dir` for recover().
bool pending(const QString& dir);

// The journal's own files in the table folder.
bool isJournalFile(const QString& fileName);

} // namespace RestoreJournal

} // namespace store
