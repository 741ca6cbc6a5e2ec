/*
 * Picks an alias's session by the registry's place for it: a PostgreSQL alias gets its server
 * session, and any other alias gets its folder's Connection.
 */
#include "Session.h"

#include "AliasRegistry.h"
#include "Connection.h"
#include "pg/ServerSession.h"

namespace store {

Session& Session::forAlias(const QString& alias) {
    const AliasPlace place = AliasRegistry::place(alias);
    if (place.engine == AliasPlace::Engine::PostgreSql)
        return *pg::ServerSession::handleFor(place).lock();
    return Connection::forAlias(alias);
}

} // namespace store
