#pragma once
#include "store/FieldDef.h"

#include <QStringList>
#include <QVector>

namespace store::pg {

class PgSession;

// The layout of the store's tables on a PostgreSQL server: one schema per alias, each table
// with its fields, a hidden row identity `rowid` (the order rows were appended in, and the
// tiebreak of every walk), its key as a unique index in which a blank part is a value like any
// other, and its secondary indexes. Text compares bytewise (COLLATE "C") and key columns sort
// blanks first, so a walk by key meets the rows in the same order as on a folder of table files.
//
// Names are folded to lower case, as PostgreSQL folds the unquoted names that statements are
// written with ("From Movimenti" reads table movimenti), and quoted in the statements made here.
namespace PgLayout {

QString serverName(const QString& name); // "Titoli.DB" -> "titoli", "Ledora" -> "ledora"
QString columnType(const FieldDef& f);   // "varchar(30) COLLATE \"C\"", "integer", ...

// The statements that create one table (and its indexes) in `schema`, which must exist.
QStringList ddl(const QString& schema, const TableDef& def);

// The table that marks a schema as the suite's: one row naming the workstation that made the
// installation and when. The suite replaces or drops only what a schema with it holds.
QString markerTable(); // "velmora_installazione"
// Inside the caller's transaction: the marker of `schema` (which must exist) and the tables of
// the agency's locks (see ServerLocks), when missing.
void createMarker(PgSession& session, const QString& schema);

// Creates the schema when it is missing, its marker and the tables in it, all in one transaction.
// A table that the schema already holds is refused, naming it, and then nothing is created:
// an existing table is never altered or emptied here.
void create(PgSession& session, const QString& schema, const QVector<TableDef>& tables);

} // namespace PgLayout

} // namespace store::pg
