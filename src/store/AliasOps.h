#pragma once
#include "FieldDef.h"

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVector>
#include <functional>

namespace store {

// Work on the tables of an alias as a whole, whatever holds them: the alias's folder of table
// files, or (not yet) its schema on a server, for which each operation that needs the tables'
// files throws StoreError. Tables are named by their names in the schema, in any spelling.
namespace AliasOps {

// The tables the alias holds, in name order.
QStringList tables(const QString& alias);
bool hasTable(const QString& alias, const QString& table);

// Creates (or re-creates, emptied) a work table of the alias from its layout, and deletes
// one; a table that is not there is no error.
void createTable(const QString& alias, const TableDef& def);
void deleteTable(const QString& alias, const QString& table);

// Deletes every row of each table, inside the transaction the caller holds on the alias.
void emptyTables(const QString& alias, const QStringList& tables);

// A table's own soundness: the problems the engine finds in it (none when it is sound) and,
// when sound, its rows. Throws StoreError when the table cannot be read at all.
struct TableCheck {
    QStringList problems;
    qint64 rows = 0;
};
TableCheck checkTable(const QString& alias, const QString& table);
qint64 rowCount(const QString& alias, const QString& table);

// The rows of a table as the engine stores them, first `limit` rows in storage order: each
// value of the type it holds (a text in a numeric field stays a text).
QVector<QVariantList> storedRows(const QString& alias, const QString& table, int limit);

// A table's rows and the sum of each of its amount (Float) fields, the same to the last bit
// for two copies of the table whatever order their rows are stored in: the values of a field
// are added up from the smallest to the largest, with a compensated sum.
struct Totals {
    qint64 rows = 0;
    QStringList fields;   // the amount fields, in the layout's order
    QVector<double> sums; // one per field
};
Totals totals(const QString& alias, const QString& table);

// A fingerprint (SHA-256) of every value of every row of a table, walked in key order: two
// copies of a table give the same one only when they hold the same rows with the same values,
// whichever engine holds each (a text cut short, a changed date or amount all show).
QByteArray rowsHash(const QString& alias, const QString& table);

// Lets go of the tables (the engine holds them no more until they are used again): before
// a folder's files may have changed under it.
void release(const QString& alias, const QStringList& tables);

// Called after each table copied: tables done, tables in all.
using Progress = std::function<void(int done, int total)>;

// Copies `tables` of the alias (empty: every table it holds) into the folder `toDir` as table
// files of the suite's layout, all of them as they are at one moment, each copy checked; gives
// the names of the files written (as the archive of a day names its entries). Throws StoreError.
QStringList snapshot(const QString& alias, const QStringList& tables, const QString& toDir,
                     const Progress& progress = {}, int waitMs = 60000);

// Whether two aliases hold the same tables (one folder however spelled, links followed; one
// schema of one server).
bool samePlace(const QString& a, const QString& b);

// The table of `tables` whose table file `fileName` is ("Movimenti" for a file of Movimenti in
// any spelling), else empty: an entry of a day archive, a file of an exported folder.
QString tableOfFile(const QString& fileName, const QStringList& tables);

// Whether another workstation has changed the agency header of the alias (a desk's counter or
// working date) since the last call. On a server its commit announced it; the first call starts
// listening and says no. A folder announces nothing: its readers look again when they need to
// (a window when it becomes active).
bool headerChanged(const QString& alias);

// Marks the alias's place as moved to `whereTo` (in words): whoever opens it afterwards is
// refused, told where the archive went. Its tables stay as they are.
void markMoved(const QString& alias, const QString& whereTo);

// Lets go of every table of every alias this process has open (before folders are removed or
// exchanged).
void closeAll();

// The folder of an alias of table files. For an alias on a server the one refusal of every
// operation above that still needs the tables' files.
QString folderOf(const QString& alias);

} // namespace AliasOps
} // namespace store
