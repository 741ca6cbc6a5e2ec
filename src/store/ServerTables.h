#pragma once
#include <QString>
#include <QStringList>
#include <QVector>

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

// Whether the alias's schema holds any table at all, the system's or another.
bool holdsTables(const QString& alias);

// One schema made and filled by createAndLoad().
struct Fill {
    QString alias;      // the alias (on a server) whose schema is made
    QString tablesOf;   // the system's alias whose tables it holds: Ledora, LedoraStorico
    QString dir;        // the folder of table files the rows come from
    QStringList tables; // the tables loaded from `dir`; the others of `tablesOf` stay empty
};
// Makes the schema of each fill with every table of its `tablesOf` and loads its `tables`
// from its folder, all on one connection in one transaction: every schema made and filled, or
// nothing (a schema there before stays as it was). With `replace` a schema already there is
// dropped first, inside the same transaction; without, a table already there is refused. The
// aliases must be on one server. Gives the rows loaded.
qint64 createAndLoad(const QVector<Fill>& fills, bool replace);

} // namespace ServerTables

} // namespace store
