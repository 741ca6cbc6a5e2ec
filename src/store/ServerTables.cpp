/*
 * Manages the tables of an alias that lives in a PostgreSQL schema rather than a folder. It can
 * check whether the schema exists and what it holds, create it, fill it from a folder's file
 * tables with COPY, and drop it. Every public call first resolves the alias to its ServerSession
 * through sessionOf. Before anything is replaced or dropped, catalog queries list objects the
 * suite did not make and objects outside the schema that depend on it; a schema is replaced only
 * when neither list has entries and the marker table is present. Writes run in one transaction
 * that is rolled back on any exception, and after drops the session's table and statement
 * knowledge is discarded.
 */
#include "ServerTables.h"

#include "AliasRegistry.h"
#include "Connection.h"
#include "Query.h"
#include "Schema.h"
#include "StoreError.h"
#include "pg/PgLayout.h"
#include "pg/ServerLocks.h"
#include "pg/ServerSession.h"

#include <utility>

namespace store::ServerTables {

namespace {

// Refuses an alias whose place is not PostgreSQL before any query runs; otherwise the session
// comes from handleFor on that place.
pg::ServerSession& sessionOf(const QString& alias) {
    const AliasPlace place = AliasRegistry::place(alias);
    if (place.engine != AliasPlace::Engine::PostgreSql)
        throw StoreError(
            QStringLiteral("L'alias %1 non è su un server: le sue tabelle sono in una cartella.")
                .arg(alias));
    return *pg::ServerSession::handleFor(place).lock();
}

// Every table name the suite may make in a schema, as the server spells it, comma-separated.
QString suiteTables() {
    // The marker and the three lock tables come first, then every catalog table under its server
    // spelling. The history repeats Movimenti and Colonne, which a match with ANY tolerates. The
    // queries split this string on commas, so no name may contain one.
    QStringList names{pg::PgLayout::markerTable(), pg::ServerLocks::lockTable(),
                      pg::ServerLocks::presenceTable(), pg::ServerLocks::movedTable()};
    for (const QStringList& group :
         {Schema::ledoraTables(), Schema::historyTables(), Schema::localTables()})
        for (const QString& t : group)
            names << pg::PgLayout::serverName(t);
    return names.join(',');
}

// Objects of the schema :S: every one recorded as living in it, less the suite's tables and
// what belongs to them (their indexes, constraints, row identity's sequence).
const char* const kForeignInside = R"(
WITH ns AS (SELECT oid FROM pg_catalog.pg_namespace WHERE nspname = :S),
own AS (SELECT c.oid FROM pg_catalog.pg_class c JOIN ns ON c.relnamespace = ns.oid
        WHERE c.relkind = 'r' AND c.relname = ANY (string_to_array(:Own, ',')))
SELECT pg_catalog.pg_describe_object(d.classid, d.objid, 0)
FROM pg_catalog.pg_depend d JOIN ns ON d.refobjid = ns.oid
WHERE d.refclassid = 'pg_catalog.pg_namespace'::regclass AND d.deptype = 'n'
  AND NOT (d.classid = 'pg_catalog.pg_class'::regclass AND d.objid IN (SELECT oid FROM own))
  AND NOT EXISTS (SELECT 1 FROM pg_catalog.pg_depend o WHERE o.classid = d.classid
                  AND o.objid = d.objid AND o.refclassid = 'pg_catalog.pg_class'::regclass
                  AND o.refobjid IN (SELECT oid FROM own) AND o.deptype IN ('a', 'i'))
ORDER BY 1)";

// Objects outside the schema :S that depend on one inside it (a column of another schema's
// table typed with one of its domains, a view on one of its tables, a sequence owned by one of
// its columns...): dropping what is inside would take them along or be refused.
const char* const kDependentsOutside = R"(
WITH ns AS (SELECT oid FROM pg_catalog.pg_namespace WHERE nspname = :S),
inside AS (
  SELECT 'pg_catalog.pg_class'::regclass AS cls, c.oid FROM pg_catalog.pg_class c JOIN ns
    ON c.relnamespace = ns.oid
  UNION ALL SELECT 'pg_catalog.pg_type'::regclass, t.oid FROM pg_catalog.pg_type t JOIN ns
    ON t.typnamespace = ns.oid
  UNION ALL SELECT 'pg_catalog.pg_proc'::regclass, p.oid FROM pg_catalog.pg_proc p JOIN ns
    ON p.pronamespace = ns.oid)
SELECT DISTINCT pg_catalog.pg_describe_object(d.classid, d.objid, d.objsubid)
FROM pg_catalog.pg_depend d JOIN inside i ON d.refclassid = i.cls AND d.refobjid = i.oid
WHERE d.deptype IN ('n', 'a')
  AND NOT EXISTS (SELECT 1 FROM inside j WHERE j.cls = d.classid AND j.oid = d.objid)
  AND NOT EXISTS (SELECT 1 FROM pg_catalog.pg_rewrite r JOIN inside j ON j.oid = r.ev_class
                  AND j.cls = 'pg_catalog.pg_class'::regclass
                  WHERE d.classid = 'pg_catalog.pg_rewrite'::regclass AND r.oid = d.objid)
  AND COALESCE((pg_catalog.pg_identify_object(d.classid, d.objid, d.objsubid)).schema, '')
      <> :S
ORDER BY 1)";

// Takes the first column of each row as text; no rows give an empty list.
QStringList column(const pg::Rows& r) {
    QStringList out;
    for (const QVariantList& row : r.rows)
        out << row.value(0).toString();
    return out;
}

// kForeignInside lists objects with a normal ('n') dependency on the namespace, leaving out the
// suite's ordinary tables and whatever depends automatically or internally on them.
// kDependentsOutside follows dependencies from outside onto the schema's relations, types and
// functions, skipping rewrite rules of its own relations. The outside objects are tagged so the
// message tells them apart.
QStringList foreignIn(pg::ServerSession& s, const QString& schema) {
    QStringList out =
        column(s.exec(QString::fromLatin1(kForeignInside),
                      {{QStringLiteral("S"), schema}, {QStringLiteral("Own"), suiteTables()}}));
    for (const QString& d :
         column(s.exec(QString::fromLatin1(kDependentsOutside), {{QStringLiteral("S"), schema}})))
        out << QStringLiteral("%1 (fuori dallo schema, dipende da esso)").arg(d);
    return out;
}

bool schemaThere(pg::ServerSession& s, const QString& schema) {
    return !s.exec(QStringLiteral("SELECT 1 FROM pg_catalog.pg_namespace WHERE nspname = :S"),
                   {{QStringLiteral("S"), schema}})
                .rows.isEmpty();
}

// Any dependency row pointing at the namespace counts, the suite's own tables included, so this is
// true for a schema that holds only them.
bool anyObjectIn(pg::ServerSession& s, const QString& schema) {
    return !s.exec(QStringLiteral("SELECT 1 FROM pg_catalog.pg_depend d JOIN "
                                  "pg_catalog.pg_namespace n ON n.oid = d.refobjid WHERE "
                                  "d.refclassid = 'pg_catalog.pg_namespace'::regclass AND "
                                  "n.nspname = :S LIMIT 1"),
                   {{QStringLiteral("S"), schema}})
                .rows.isEmpty();
}

bool markedIn(pg::ServerSession& s, const QString& schema) {
    return !s.exec(QStringLiteral("SELECT 1 FROM pg_catalog.pg_class c JOIN "
                                  "pg_catalog.pg_namespace n ON n.oid = c.relnamespace WHERE "
                                  "n.nspname = :S AND c.relname = :M AND c.relkind = 'r'"),
                   {{QStringLiteral("S"), schema},
                    {QStringLiteral("M"), pg::PgLayout::markerTable()}})
                .rows.isEmpty();
}

// Shows at most ten names, joined by "; ". For 13 objects, the first ten are followed by "; e
// altri 3".
QString listed(const QStringList& objects) {
    constexpr int kShown = 10;
    QString out = objects.mid(0, kShown).join(QStringLiteral("; "));
    if (objects.size() > kShown)
        out += QStringLiteral("; e altri %1").arg(objects.size() - kShown);
    return out;
}

// Refuses (StoreError) a schema that is not the suite's alone: what it holds that the suite did
// not make, or what depends on it from outside, named; a schema with objects and no marker.
void refuseUnlessReplaceable(pg::ServerSession& s, const QString& schema) {
    // A schema that does not exist has nothing to lose, so the caller may go on and create it.
    if (!schemaThere(s, schema))
        return;
    const QStringList foreign = foreignIn(s, schema);
    if (!foreign.isEmpty())
        throw StoreError(QStringLiteral("Lo schema %1 sul server %2 contiene oggetti che la suite "
                                        "non ha creato, o da cui dipendono oggetti di altri "
                                        "schemi: %3. La suite non lo sostituisce e non lo "
                                        "elimina: nulla è stato modificato.")
                             .arg(schema, s.displayInfo(), listed(foreign)));
    // Reached only when every object belongs to the suite. If there are any objects, the marker
    // must be among them: a schema holding just a hand-made table named like Movimenti passes the
    // first check and is refused here.
    if (anyObjectIn(s, schema) && !markedIn(s, schema))
        throw StoreError(QStringLiteral("Lo schema %1 sul server %2 non è stato creato dalla suite "
                                        "(manca la tabella %3): la suite non lo sostituisce. "
                                        "Nulla è stato modificato.")
                             .arg(schema, s.displayInfo(), pg::PgLayout::markerTable()));
}

// Refuses (StoreError) a schema that holds anything at all.
void refuseUnlessEmpty(pg::ServerSession& s, const QString& schema) {
    // Lets through a missing schema and one with nothing depending on it; any other schema is
    // refused.
    if (!schemaThere(s, schema) || !anyObjectIn(s, schema))
        return;
    // When everything there is the suite's, foreignIn returns nothing, so the message names the
    // suite's tables in general instead.
    QStringList held = foreignIn(s, schema);
    if (held.isEmpty())
        held << QStringLiteral("le tabelle di un'installazione della suite");
    throw StoreError(QStringLiteral("Lo schema %1 sul server %2 contiene già delle tabelle o altri "
                                    "oggetti (%3): nulla è stato copiato. Per sostituire "
                                    "un'installazione della suite (quel che contiene va perso) "
                                    "usare --force.")
                         .arg(schema, s.displayInfo(), listed(held)));
}

// Inside the caller's transaction: drops the suite's tables of the schema and its marker, one
// by one and without CASCADE, then the schema itself unless `keepSchema` (which keeps the
// tables of the agency's locks too).
void dropOwn(pg::ServerSession& s, const QString& schema, bool keepSchema) {
    // Selects only ordinary tables of the schema whose names are in suiteTables, sorted by name;
    // every caller has already refused schemas holding foreign objects.
    const pg::Rows tables =
        s.exec(QStringLiteral("SELECT c.relname FROM pg_catalog.pg_class c JOIN "
                              "pg_catalog.pg_namespace n ON n.oid = c.relnamespace WHERE "
                              "n.nspname = :S AND c.relkind = 'r' AND c.relname = ANY "
                              "(string_to_array(:Own, ',')) ORDER BY 1"),
               {{QStringLiteral("S"), schema}, {QStringLiteral("Own"), suiteTables()}});
    // Discards the session's prepared statements before the drops, since some may name tables that
    // are about to go.
    s.pg().forgetStatements();
    for (const QString& t : column(tables)) {
        // a schema kept keeps its lock tables: whoever replaces it holds its rows meanwhile
        if (keepSchema &&
            (t == pg::ServerLocks::lockTable() || t == pg::ServerLocks::presenceTable()))
            continue;
        // Without CASCADE, a table that something else still depends on makes the DROP fail, and
        // with it the caller's transaction, instead of taking the dependent along.
        s.exec(QStringLiteral("DROP TABLE ") + quoteIdent(schema) + '.' + quoteIdent(t));
    }
    // DROP SCHEMA also runs without CASCADE, so anything left in the schema makes it fail.
    if (!keepSchema)
        s.exec(QStringLiteral("DROP SCHEMA IF EXISTS ") + quoteIdent(schema));
}

} // namespace

// True for a schema that exists even with nothing in it; holdsTables also requires content.
bool exists(const QString& alias) {
    pg::ServerSession& s = sessionOf(alias);
    return schemaThere(s, s.schema());
}

QStringList foreignObjects(const QString& alias) {
    pg::ServerSession& s = sessionOf(alias);
    return foreignIn(s, s.schema());
}

void checkReplaceable(const QString& alias) {
    pg::ServerSession& s = sessionOf(alias);
    refuseUnlessReplaceable(s, s.schema());
}

// tablesOf names the alias whose table set the schema receives; when it is empty, the alias's own
// set is used. A set with no tables throws before any query. With replace, the suite's tables are
// dropped in a transaction of their own and committed before createSchema builds the new ones.
// Without replace, a schema holding anything is refused.
void create(const QString& alias, bool replace, const QString& tablesOf) {
    pg::ServerSession& s = sessionOf(alias);
    QVector<TableDef> defs;
    for (const QString& name : Schema::tablesOf(tablesOf.isEmpty() ? alias : tablesOf))
        defs << Schema::table(name);
    if (defs.isEmpty())
        throw StoreError(QStringLiteral("Alias sconosciuto: %1").arg(alias));
    if (replace) {
        refuseUnlessReplaceable(s, s.schema());
        s.begin({});
        try {
            // dropOwn keeps the schema and its lock tables. forgetTables runs on both success and
            // failure, since tables the session knew may be gone.
            if (schemaThere(s, s.schema()))
                dropOwn(s, s.schema(), true);
            s.commit();
        } catch (...) {
            s.rollback();
            s.forgetTables();
            throw;
        }
        s.forgetTables();
    } else {
        refuseUnlessEmpty(s, s.schema());
    }
    s.createSchema(defs);
}

namespace {

// Up to 1,000 rows of `from`, from where it stands, as lines of COPY's text format.
bool nextLines(Query& from, const TableDef& def, QByteArray& chunk) {
    // Takes rows while fewer than 1,000 have been taken in this call and the source has more,
    // advancing after each; fields are tab-separated and each row ends in a newline. Given an
    // empty chunk, it returns false once the source is exhausted, which ends the COPY: 2,500 rows
    // go as 1,000, 1,000 and 500, then false.
    const int n = from.fieldCount();
    for (int k = 0; k < 1000 && !from.eof(); ++k, from.next()) {
        for (int i = 0; i < n; ++i) {
            if (i > 0)
                chunk += '\t';
            // Index i matches def.fields because copyRows selects exactly those fields, in that
            // order.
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
    // The file table is read with the catalog's spelling of the field names, and the server
    // columns are the same names lower-cased, in the same order, so each value lands in its
    // column. Schema::table throws for an unknown table.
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

// Loads all tables in one transaction: each is emptied and refilled in the order given, and any
// failure rolls back every table, so the server's rows stay as they were.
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

// A missing schema leaves nothing to do. Foreign objects or outside dependents stop the drop
// before the transaction begins; after that, the drop is all or nothing.
void drop(const QString& alias, bool keepSchema) {
    pg::ServerSession& s = sessionOf(alias);
    const QString schema = s.schema();
    if (!schemaThere(s, schema))
        return;
    const QStringList foreign = foreignIn(s, schema);
    if (!foreign.isEmpty())
        throw StoreError(QStringLiteral("Lo schema %1 sul server %2 contiene oggetti che la suite "
                                        "non ha creato, o da cui dipendono oggetti di altri "
                                        "schemi: %3. Non è stato eliminato nulla.")
                             .arg(schema, s.displayInfo(), listed(foreign)));
    s.begin({});
    try {
        dropOwn(s, schema, keepSchema);
        s.commit();
    } catch (...) {
        s.rollback();
        s.forgetTables();
        throw;
    }
    s.forgetTables();
}

bool holdsTables(const QString& alias) {
    pg::ServerSession& s = sessionOf(alias);
    return schemaThere(s, s.schema()) && anyObjectIn(s, s.schema());
}

// Fills several schemas of one server in one transaction, so either all of them are created and
// loaded or none is.
qint64 createAndLoad(const QVector<Fill>& fills, bool replace) {
    if (fills.isEmpty())
        return 0;
    const AliasPlace first = AliasRegistry::place(fills.first().alias);
    QStringList schemas;
    // Every fill must be on PostgreSQL with the first fill's connection string, or nothing is
    // done. schemas[i] belongs to fills[i].
    for (const Fill& f : fills) {
        const AliasPlace p = AliasRegistry::place(f.alias);
        if (p.engine != AliasPlace::Engine::PostgreSql || p.conninfo != first.conninfo)
            throw StoreError(QStringLiteral("Errore di programma: gli schemi da riempire in una "
                                            "transazione stanno su un solo server."));
        schemas << pg::PgLayout::serverName(p.schema);
    }
    pg::ServerSession& s = sessionOf(fills.first().alias);
    // Checks every schema before the transaction begins, so a refusal of the last one leaves the
    // first untouched.
    for (const QString& schema : std::as_const(schemas)) {
        if (replace)
            refuseUnlessReplaceable(s, schema);
        else
            refuseUnlessEmpty(s, schema);
    }
    qint64 total = 0;
    s.begin({});
    try {
        for (int i = 0; i < fills.size(); ++i) {
            const Fill& f = fills[i];
            const QString schema = schemas[i];
            // checked above; the transaction's own view of it is checked again as it drops
            if (replace && schemaThere(s, schema)) {
                refuseUnlessReplaceable(s, schema);
                dropOwn(s, schema, true);
            }
            // dropOwn drops the marker, so it is created again at once, whether the schema was
            // kept or is new.
            s.exec(QStringLiteral("CREATE SCHEMA IF NOT EXISTS ") + quoteIdent(schema));
            pg::PgLayout::createMarker(s.pg(), schema);
            const QStringList names = Schema::tablesOf(f.tablesOf);
            // An unknown table set throws inside the transaction, which rolls back the schemas
            // already filled.
            if (names.isEmpty())
                throw StoreError(QStringLiteral("Alias sconosciuto: %1").arg(f.tablesOf));
            for (const QString& name : names) {
                const pg::Rows there = s.exec(
                    QStringLiteral("SELECT 1 FROM pg_catalog.pg_class c JOIN "
                                   "pg_catalog.pg_namespace n ON n.oid = c.relnamespace WHERE "
                                   "n.nspname = :Schema AND c.relname = :Table"),
                    {{QStringLiteral("Schema"), schema},
                     {QStringLiteral("Table"), pg::PgLayout::serverName(name)}});
                // A table of that name that is still there, kept or not, stops the whole
                // transaction rather than being re-made.
                if (!there.rows.isEmpty())
                    throw StoreError(QStringLiteral("La tabella %1 esiste già nello schema %2 del "
                                                    "server: non viene ricreata.")
                                         .arg(pg::PgLayout::serverName(name), schema));
                for (const QString& statement : pg::PgLayout::ddl(schema, Schema::table(name)))
                    s.exec(statement);
            }
            // statements prepared before name tables that are new now
            s.pg().forgetStatements();
            // Loads only the tables listed in f.tables, from f.dir; the rest stay empty.
            for (const QString& name : f.tables)
                total += copyRows(
                    s.pg(), quoteIdent(schema) + '.' + quoteIdent(pg::PgLayout::serverName(name)),
                    f.dir, name);
        }
        s.commit();
    } catch (...) {
        s.rollback();
        // Rollback comes first. If the connection is gone, forgetStatements may throw StoreError,
        // which is dropped so the original exception continues.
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
