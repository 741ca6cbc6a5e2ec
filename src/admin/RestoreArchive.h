#pragma once
// The zip archive of a day, as the restore reads it: every entry is looked at by name, kind
// and size before a byte is unpacked, and unpacking stops at the first byte beyond what an
// entry declares.
#include <QString>
#include <QStringList>
#include <QVector>

namespace RestoreArchive {

struct Entry {
    quint64 index = 0;
    QString name;  // as in the archive: the table file's name in the spelling it was given
    QString table; // the table of the schema it holds: "Movimenti", "Colonne"
    quint64 size = 0, compressed = 0;
};

struct Contents {
    QString error;        // the archive does not open: why (Italian, libzip's words after)
    QStringList problems; // entries that are not what a day archive holds, one line each
    QVector<Entry> entries;
};

// The entries of `archive`, each of which must be the table file of one of `tables` (named as
// the store names table files, in any spelling, once), a plain file (no folder, no link), neither
// encrypted nor packed in an unknown way; every table of `required` must be there.
Contents inspect(const QString& archive, const QStringList& tables, const QStringList& required);

// What is wrong with unpacking `entries` into a folder on a disk with `freeBytes` free: an
// entry or the whole beyond a sane size for this suite's tables, a compression no table file
// shows (an archive built to fill the disk), or not room enough.
QStringList sizeProblems(const QVector<Entry>& entries, qint64 freeBytes);

// Unpacks the entries into the folder `dir`, each under its name, written and synced; stops at
// the first entry that holds more than it declares, or that cannot be read or written. Gives
// the reason, empty when all went well.
QString unpack(const QString& archive, const QVector<Entry>& entries, const QString& dir);

// A name as it can be shown on one line: control characters written out.
QString shown(const QString& name);

} // namespace RestoreArchive
