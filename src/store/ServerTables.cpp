#include "ServerTables.h"

#include "AliasRegistry.h"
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

void drop(const QString& alias) {
    sessionOf(alias).dropSchema();
}

} // namespace store::ServerTables
