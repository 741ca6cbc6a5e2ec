#include "ServerTables.h"

#include "AliasRegistry.h"
#include "Connection.h"
#include "Query.h"
#include "Schema.h"
#include "StoreError.h"
#include "pg/PgLayout.h"
#include "pg/ServerSession.h"

namespace store::ServerTables {

namespace {

pg::ServerSession& sessionOf(const QString& alias) {
    const AliasPlace place = AliasRegistry::place(alias);
    if (place.engine != AliasPlace::Engine::PostgreSql)
        throw StoreError(
            QStringLiteral("L'alias %1 non è su un server: le sue tabelle sono in una cartella.")
                .arg(alias));
    return *pg::ServerSession::handleFor(place).lock();
}

} // namespace

void create(const QString& alias, bool replace) {
    pg::ServerSession& s = sessionOf(alias);
    QVector<TableDef> defs;
    for (const QString& name : Schema::tablesOf(alias))
        defs << Schema::table(name);
    if (defs.isEmpty())
        throw StoreError(QStringLiteral("Alias sconosciuto: %1").arg(alias));
    if (replace)
        s.dropSchema();
    s.createSchema(defs);
}

namespace {

// Up to 1,000 rows of `from`, from where it stands, as lines of COPY's text format.
bool nextLines(Query& from, const TableDef& def, QByteArray& chunk) {
    const int n = from.fieldCount();
    for (int k = 0; k < 1000 && !from.eof(); ++k, from.next()) {
        for (int i = 0; i < n; ++i) {
            if (i > 0)
                chunk += '\t';
            const QVariant v = from.fields(i).value();
            // a blank text is the empty string, as the store writes it
            if (!(v.isNull() && def.fields[i].type == FieldType::String))
                pg::PgSession::appendCopyValue(chunk, v);
        }
        chunk += '\n';
    }
    return !chunk.isEmpty();
}

// Appends the rows of the table `name` of the folder `dir` to the server's table `into`
// (schema-qualified) with one COPY; gives the rows copied.
qint64 copyRows(pg::PgSession& pg, const QString& into, const QString& dir, const QString& name) {
    const TableDef& def = Schema::table(name);
    QStringList from, to;
    for (const FieldDef& f : def.fields) {
        from << quoteIdent(f.name);
        to << quoteIdent(f.name.toLower());
    }
    Query rows;
    rows.setDirectory(dir);
    rows.setSQL(QStringLiteral("SELECT ") + from.join(',') + QStringLiteral(" FROM ") +
                Connection::baseName(name));
    rows.open();
    rows.first();
    const qint64 n = pg.copyIn(QStringLiteral("COPY ") + into + " (" + to.join(',') +
                                   QStringLiteral(") FROM STDIN"),
                               [&](QByteArray& chunk) { return nextLines(rows, def, chunk); });
    rows.close();
    return n;
}

} // namespace

qint64 load(const QString& alias, const QString& dir, const QStringList& tables) {
    pg::ServerSession& s = sessionOf(alias);
    qint64 total = 0;
    s.begin(tables);
    try {
        for (const QString& name : tables) {
            s.exec(QStringLiteral("DELETE FROM ") + s.qualified(name));
            total += copyRows(s.pg(), s.qualified(name), dir, name);
        }
        s.commit();
    } catch (...) {
        s.rollback();
        throw;
    }
    return total;
}

void drop(const QString& alias) {
    sessionOf(alias).dropSchema();
}

bool holdsTables(const QString& alias) {
    pg::ServerSession& s = sessionOf(alias);
    return !s.exec(
                 QStringLiteral("SELECT 1 FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace "
                                "n ON n.oid = c.relnamespace WHERE n.nspname = :Schema AND "
                                "c.relkind IN ('r', 'p', 'v', 'm', 'f') LIMIT 1"),
                 {{QStringLiteral("Schema"), s.schema()}})
                .rows.isEmpty();
}

qint64 createAndLoad(const QVector<Fill>& fills, bool replace) {
    if (fills.isEmpty())
        return 0;
    const AliasPlace first = AliasRegistry::place(fills.first().alias);
    QStringList schemas;
    for (const Fill& f : fills) {
        const AliasPlace p = AliasRegistry::place(f.alias);
        if (p.engine != AliasPlace::Engine::PostgreSql || p.conninfo != first.conninfo)
            throw StoreError(QStringLiteral("Errore di programma: gli schemi da riempire in una "
                                            "transazione stanno su un solo server."));
        schemas << pg::PgLayout::serverName(p.schema);
    }
    pg::ServerSession& s = sessionOf(fills.first().alias);
    qint64 total = 0;
    s.begin({});
    try {
        for (int i = 0; i < fills.size(); ++i) {
            const Fill& f = fills[i];
            const QString schema = schemas[i];
            if (replace)
                s.exec(QStringLiteral("DROP SCHEMA IF EXISTS ") + quoteIdent(schema) +
                       QStringLiteral(" CASCADE"));
            s.exec(QStringLiteral("CREATE SCHEMA IF NOT EXISTS ") + quoteIdent(schema));
            const QStringList names = Schema::tablesOf(f.tablesOf);
            if (names.isEmpty())
                throw StoreError(QStringLiteral("Alias sconosciuto: %1").arg(f.tablesOf));
            for (const QString& name : names) {
                const pg::Rows there = s.exec(
                    QStringLiteral("SELECT 1 FROM pg_catalog.pg_class c JOIN "
                                   "pg_catalog.pg_namespace n ON n.oid = c.relnamespace WHERE "
                                   "n.nspname = :Schema AND c.relname = :Table"),
                    {{QStringLiteral("Schema"), schema},
                     {QStringLiteral("Table"), pg::PgLayout::serverName(name)}});
                if (!there.rows.isEmpty())
                    throw StoreError(QStringLiteral("La tabella %1 esiste già nello schema %2 del "
                                                    "server: non viene ricreata.")
                                         .arg(pg::PgLayout::serverName(name), schema));
                for (const QString& statement : pg::PgLayout::ddl(schema, Schema::table(name)))
                    s.exec(statement);
            }
            // statements prepared before name tables that are new now
            s.pg().forgetStatements();
            for (const QString& name : f.tables)
                total += copyRows(
                    s.pg(), quoteIdent(schema) + '.' + quoteIdent(pg::PgLayout::serverName(name)),
                    f.dir, name);
        }
        s.commit();
    } catch (...) {
        s.rollback();
        try {
            s.pg().forgetStatements();
        } catch (const StoreError&) {
            // a connection gone takes its statements with it
        }
        throw;
    }
    return total;
}

} // namespace store::ServerTables
