#pragma once
#include <QString>
#include <QStringList>
#include <QVector>

namespace store {

// The tables of an alias that the registry puts on a PostgreSQL server.
namespace ServerTables {

// Creates the alias's schema with every table of the system for `tablesOf` (empty: the alias
// itself) and the suite's marker. A schema already there that holds anything is refused; with
// `replace`, one the suite made and that holds only what the suite made is emptied of the
// suite's tables first (see checkReplaceable()).
void create(const QString& alias, bool replace = false, const QString& tablesOf = {});
// Replaces the rows of `tables` of the alias (on a server) with those of the same tables in
// the folder of table files `dir`, all in one transaction: every table loaded, or none.
// Gives the rows loaded.
qint64 load(const QString& alias, const QString& dir, const QStringList& tables);
// Drops what the suite made in the alias's schema (its tables and its marker), then the schema
// itself unless `keepSchema` (which keeps the tables of the agency's locks too, for whoever holds
// them while the schema is filled again): never anything else. A schema holding something the suite
// did not make, or that an object outside it depends on, is refused naming it, and nothing is
// dropped.
void drop(const QString& alias, bool keepSchema = false);

// Whether the alias's schema exists, and whether it holds any object at all.
bool exists(const QString& alias);
bool holdsTables(const QString& alias);
// The objects of the alias's schema the suite did not make, and those outside it that depend
// on something in it, each as the server names it; empty for a schema holding only what the
// suite made (or none).
QStringList foreignObjects(const QString& alias);
// Throws StoreError unless the alias's schema may be replaced by the suite: it is missing or
// empty, or it carries the suite's marker and holds nothing else than what the suite made.
void checkReplaceable(const QString& alias);

// One schema made and filled by createAndLoad().
struct Fill {
    QString alias;      // the alias (on a server) whose schema is made
    QString tablesOf;   // the system's alias whose tables it holds: Ledora, LedoraStorico
    QString dir;        // the folder of table files the rows come from
    QStringList tables; // the tables loaded from `dir`; the others of `tablesOf` stay empty
};
// Makes the schema of each fill with every table of its `tablesOf` and loads its `tables`
// from its folder, all on one connection in one transaction: every schema made and filled, or
// nothing (a schema there before stays as it was). With `replace` the suite's tables of a schema
// already there are dropped first, inside the same transaction (checkReplaceable() first);
// without, a schema holding anything is refused. The aliases must be on one server. Gives the
// rows loaded.
qint64 createAndLoad(const QVector<Fill>& fills, bool replace);

} // namespace ServerTables

} // namespace store
