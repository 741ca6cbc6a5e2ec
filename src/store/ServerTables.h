#pragma once
#include <QString>

namespace store {

// The tables of an alias that the registry puts on a PostgreSQL server.
namespace ServerTables {

// Creates the alias's schema with every table of the system for that alias. With `replace`,
// a schema already there is dropped first with all it holds; without, a table already there
// is refused and nothing is created.
void create(const QString& alias, bool replace = false);
// Replaces the rows of `tables` of the alias (on a server) with those of the same tables in
// the folder of table files `dir`, all in one transaction: every table loaded, or none.
// Gives the rows loaded.
qint64 load(const QString& alias, const QString& dir, const QStringList& tables);
// Drops the alias's schema with all it holds (a test's, or an installation given up).
void drop(const QString& alias);

} // namespace ServerTables

} // namespace store
