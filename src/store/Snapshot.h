#pragma once
#include <QString>
#include <QStringList>
#include <functional>

namespace store {

// Copies of table files taken at one moment. The read locks of all the tables are held
// together while their pages are copied, so no other connection commits to any of them in
// between: the copies restore to one consistent state of the archive, also for a
// registration written into several tables. A writer in the middle of a commit makes the
// snapshot let go of every lock, wait a moment and start again, so neither waits on the other.
namespace Snapshot {

// Called after each table copied: tables done, tables in all.
using Progress = std::function<void(int done, int total)>;

// The table files of a directory as named on disk ("Movimenti.db"), in name order: files of
// the table store only, without hidden files, journals or anything else.
QStringList tableFiles(const QString& dir);

// Copies the tables `tables` of `fromDir` (base names in any spelling; empty: every table
// file) into `toDir` under their names on disk, replacing files of the same table there.
// Every copy is checked before the locks are released: it opens, passes SQLite's quick
// check and holds as many rows as its source. Returns the file names written. Throws
// StoreError (a missing table, a failed copy, locks not obtained within `waitMs`).
QStringList copy(const QString& fromDir, const QString& toDir, const QStringList& tables = {},
                 const Progress& progress = {}, int waitMs = 60000);

} // namespace Snapshot
} // namespace store
