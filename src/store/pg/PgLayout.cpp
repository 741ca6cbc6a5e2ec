/*
 * Builds and runs the PostgreSQL DDL for the store's tables inside one server schema. serverName
 * lowercases every name, columnType maps each field type, and ddl returns a table's CREATE TABLE
 * followed by its index statements. create runs all of it in one write transaction, with the
 * marker table first, and rolls everything back when any step throws.
 */
#include "PgLayout.h"

#include "PgSession.h"
#include "ServerLocks.h"
#include "store/Connection.h"
#include "store/StoreError.h"

#include <QSysInfo>

namespace store::pg::PgLayout {

// create compares pg_class.relname with this same value, so ddl must name its tables through it
// too for the two to agree.
QString serverName(const QString& name) {
    return Connection::baseName(name).toLower();
}

QString columnType(const FieldDef& f) {
    switch (f.type) {
    case FieldType::String:
        // Sized strings become varchar(n): a size of 30 gives varchar(30) COLLATE "C", and a size
        // of 0 or less gives unbounded text. The C collation compares byte by byte.
        return (f.size > 0 ? QStringLiteral("varchar(%1)").arg(f.size) : QStringLiteral("text")) +
               QStringLiteral(" COLLATE \"C\"");
    case FieldType::Integer:
    case FieldType::AutoInc:
        // the store's integer fields hold 32-bit values (see ValueCheck)
        return QStringLiteral("integer");
    case FieldType::Date:
        return QStringLiteral("date");
    case FieldType::Time:
        return QStringLiteral("time");
    case FieldType::Float:
        return QStringLiteral("double precision");
    case FieldType::Boolean:
        return QStringLiteral("boolean");
    }
    // Reached only for a type value outside the listed cases.
    return QStringLiteral("text");
}

QStringList ddl(const QString& schema, const TableDef& def) {
    const QString table = serverName(def.name);
    // The name is schema-qualified, so the table lands in the given schema whatever the session's
    // search path is.
    const QString qualified = quoteIdent(serverName(schema)) + '.' + quoteIdent(table);
    QStringList cols;
    for (const FieldDef& f : def.fields)
        cols << quoteIdent(f.name.toLower()) + ' ' + columnType(f);
    // A server-generated identity column that is not a field of the layout; the non-unique indexes
    // below use it as a tie-breaker.
    cols << QStringLiteral("rowid bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY");
    QStringList out{QStringLiteral("CREATE TABLE %1 (%2)").arg(qualified, cols.join(", "))};

    // index names are the schema's, not the table's: each carries its table's name
    const auto columnsOf = [](const QStringList& fields) {
        QStringList c;
        for (const QString& f : fields)
            c << quoteIdent(f.toLower()) + QStringLiteral(" NULLS FIRST");
        return c;
    };
    // NULLS NOT DISTINCT makes two rows whose key fields are empty collide, just as equal
    // non-empty keys do.
    if (!def.primaryKey.isEmpty())
        out << QStringLiteral("CREATE UNIQUE INDEX %1 ON %2 (%3) NULLS NOT DISTINCT")
                   .arg(quoteIdent(table + QStringLiteral("__key")), qualified,
                        columnsOf(def.primaryKey).join(", "));
    for (const IndexDef& ix : def.indexes) {
        QStringList c = columnsOf(ix.fields);
        if (!ix.unique)
            c << QStringLiteral("rowid"); // equal entries in the order they were appended
        out << QStringLiteral("CREATE %1INDEX %2 ON %3 (%4)")
                   .arg(ix.unique ? QStringLiteral("UNIQUE ") : QString(),
                        quoteIdent(table + QStringLiteral("__") + ix.name.toLower()), qualified,
                        c.join(", "));
    }
    return out;
}

QString markerTable() {
    return QStringLiteral("velmora_installazione");
}

// The marker row is inserted only while its table is empty, so later calls keep the first machine
// name and time.
void createMarker(PgSession& session, const QString& schema) {
    const QString marker = quoteIdent(serverName(schema)) + '.' + quoteIdent(markerTable());
    session.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (postazione text NOT NULL, creata "
                                "timestamp with time zone NOT NULL)")
                     .arg(marker));
    session.exec(QStringLiteral("INSERT INTO %1 (postazione, creata) SELECT :P, now() WHERE NOT "
                                "EXISTS (SELECT 1 FROM %1)")
                     .arg(marker),
                 {{QStringLiteral("P"), QSysInfo::machineHostName()}});
    ServerLocks::create(session, serverName(schema));
}

void create(PgSession& session, const QString& schema, const QVector<TableDef>& tables) {
    const QString name = serverName(schema);
    session.beginWrite({});
    try {
        session.exec(QStringLiteral("CREATE SCHEMA IF NOT EXISTS ") + quoteIdent(name));
        createMarker(session, name);
        for (const TableDef& def : tables) {
            // pg_class lists every kind of relation, so an index or view with the table's name
            // also stops the creation.
            const Rows found = session.exec(
                QStringLiteral("SELECT 1 FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n "
                               "ON n.oid = c.relnamespace WHERE n.nspname = :Schema AND "
                               "c.relname = :Table"),
                {{QStringLiteral("Schema"), name},
                 {QStringLiteral("Table"), serverName(def.name)}});
            if (!found.rows.isEmpty())
                throw StoreError(
                    QStringLiteral("La tabella %1 esiste già nello schema %2 del server: non "
                                   "viene ricreata.")
                        .arg(serverName(def.name), name));
            for (const QString& statement : ddl(name, def))
                session.exec(statement);
        }
        session.commit();
    } catch (...) {
        // Undoes the schema, the marker and any tables already made, since PostgreSQL runs DDL
        // inside the transaction; the exception then goes on to the caller.
        session.rollback();
        throw;
    }
}

} // namespace store::pg::PgLayout
