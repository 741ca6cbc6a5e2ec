#pragma once
#include <QString>
#include <QStringList>

namespace store {

// Whether the file at `path` is, exactly, the table file of the suite's table `table` (a name
// of the schema): a SQLite file in rollback-journal mode and UTF-8, holding the table of that
// name with the schema's fields, types, key and indexes and no other object (no trigger, view
// or further table), and sound by SQLite's integrity check. The file is only read, and nothing
// of it is run: it is looked at before any connection of the store attaches it. Gives the
// problems found, each naming the file; none when the file is such a table file.
QStringList tableFileProblems(const QString& path, const QString& table);

} // namespace store
