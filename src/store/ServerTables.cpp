#include "ServerTables.h"

#include "AliasRegistry.h"
#include "Connection.h"
#include "Query.h"
#include "Schema.h"
#include "StoreError.h"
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

} // namespace

qint64 load(const QString& alias, const QString& dir, const QStringList& tables) {
    pg::ServerSession& s = sessionOf(alias);
    qint64 total = 0;
    s.begin(tables);
    try {
        for (const QString& name : tables) {
            const TableDef& def = Schema::table(name);
            QStringList from, into;
            for (const FieldDef& f : def.fields) {
                from << quoteIdent(f.name);
                into << quoteIdent(f.name.toLower());
            }
            s.exec(QStringLiteral("DELETE FROM ") + s.qualified(name));
            Query rows;
            rows.setDirectory(dir);
            rows.setSQL(QStringLiteral("SELECT ") + from.join(',') + QStringLiteral(" FROM ") +
                        Connection::baseName(name));
            rows.open();
            rows.first();
            total += s.pg().copyIn(QStringLiteral("COPY ") + s.qualified(name) + " (" +
                                       into.join(',') + QStringLiteral(") FROM STDIN"),
                                   [&](QByteArray& chunk) { return nextLines(rows, def, chunk); });
            rows.close();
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

} // namespace store::ServerTables
