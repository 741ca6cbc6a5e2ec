#include "ArchivePlaces.h"

#include "store/AliasOps.h"
#include "store/AliasRegistry.h"
#include "store/Aliases.h"
#include "store/Conninfo.h"
#include "store/Schema.h"

namespace ArchivePlaces {

QStringList movable() {
    return {store::kLedora, store::kLedoraStorico};
}

QString describe(const QString& alias) {
    const store::AliasPlace p = store::AliasRegistry::place(alias);
    if (p.engine == store::AliasPlace::Engine::PostgreSql)
        return QStringLiteral("schema %1 sul server %2")
            .arg(p.schema, store::Conninfo::forDisplay(p.conninfo));
    return p.directory;
}

QStringList required(const QString& alias) {
    QStringList out;
    for (const QString& t : store::Schema::tablesOf(alias))
        if (!store::Schema::createdByPrograms(t))
            out << t;
    return out;
}

QStringList missing(const QString& place, const QString& tablesOf) {
    QStringList out;
    for (const QString& t : required(tablesOf))
        if (!store::AliasOps::hasTable(place, t))
            out << t;
    return out;
}

ServerPlace::ServerPlace(const QString& conninfo, const QString& schema)
    : alias_(store::AliasRegistry::addServer(conninfo, schema)) {}

ServerPlace::~ServerPlace() {
    store::AliasRegistry::removeServer(alias_);
}

} // namespace ArchivePlaces
