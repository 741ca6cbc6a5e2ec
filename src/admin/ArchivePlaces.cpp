/*
 * Decides whether a folder or a server schema can become the place of a movable alias, and shows
 * places without passwords. AliasCommand calls placeProblem or serverPlaceProblem first to test
 * the registry's other entries. It then opens the candidate as an alias of this process
 * (ServerPlace for a schema) and asks missing which required tables it lacks. The registry is read
 * on every call and never cached, so each answer reflects the entries as they stand.
 */
#include "ArchivePlaces.h"

#include "store/AliasOps.h"
#include "store/AliasRegistry.h"
#include "store/Aliases.h"
#include "store/Conninfo.h"
#include "store/Paths.h"
#include "store/Schema.h"
#include "store/StoreError.h"

namespace ArchivePlaces {

QStringList movable() {
    return {store::kLedora, store::kLedoraStorico};
}

// A server place is shown by its schema and its conninfo after forDisplay; a folder place is shown
// as the directory the registry holds. An unknown or unusable alias throws from place().
QString describe(const QString& alias) {
    const store::AliasPlace p = store::AliasRegistry::place(alias);
    if (p.engine == store::AliasPlace::Engine::PostgreSql)
        return QStringLiteral("schema %1 sul server %2")
            .arg(p.schema, store::Conninfo::forDisplay(p.conninfo));
    return p.directory;
}

// Every table Schema lists for the alias, less the ones createdByPrograms marks, because the
// programs make those themselves and their absence is not a fault.
QStringList required(const QString& alias) {
    QStringList out;
    for (const QString& t : store::Schema::tablesOf(alias))
        if (!store::Schema::createdByPrograms(t))
            out << t;
    return out;
}

// One hasTable call per required table; a StoreError from any of them reaches the caller, so the
// result is never partial.
QStringList missing(const QString& place, const QString& tablesOf) {
    QStringList out;
    for (const QString& t : required(tablesOf))
        if (!store::AliasOps::hasTable(place, t))
            out << t;
    return out;
}

QString placeProblem(const QString& dir, const QString& alias) {
    // The resolved form is compared with each other alias's resolved folder and printed beside the
    // given path, so a link shows where it really leads.
    const QString shown = store::Paths::resolved(dir);
    // The configuration folder is checked before any alias, whatever alias is being set.
    if (store::Paths::isWithin(dir, store::AliasRegistry::configDir()))
        return QStringLiteral("la cartella %1 (%2) è, o porta dentro, la cartella di "
                              "configurazione %3: non può contenere l'archivio %4.")
            .arg(dir, shown, store::AliasRegistry::configDir(), alias);
    for (const QString& other : store::AliasRegistry::aliases()) {
        QString otherDir;
        try {
            // directory() throws for a server alias or an unusable one, and those are skipped.
            otherDir = store::AliasRegistry::directory(other);
        } catch (const store::StoreError&) {
            continue; // on a server, or unusable: no folder of its own
        }
        const bool same = other.compare(alias, Qt::CaseInsensitive) == 0;
        // Only the alias's own current folder, given again with the same resolved path, is let
        // through; another folder of the same alias still faces the containment test.
        if (same && store::Paths::resolved(otherDir) == shown)
            continue; // given again as it is
        if (store::Paths::isWithin(dir, otherDir))
            return QStringLiteral("la cartella %1 (%2) è, o porta dentro, la cartella %3 "
                                  "dell'alias %4: non può contenere l'archivio %5.")
                .arg(dir, shown, otherDir, other, alias);
    }
    return {};
}

QString serverPlaceProblem(const QString& conninfo, const QString& schema, const QString& alias) {
    for (const QString& other : store::AliasRegistry::aliases()) {
        // The alias being set is skipped, so giving its current schema again is accepted.
        if (other.compare(alias, Qt::CaseInsensitive) == 0)
            continue;
        try {
            const store::AliasPlace p = store::AliasRegistry::place(other);
            // A clash needs all three to match: a server engine, the same conninfo text and the
            // same schema.
            if (p.engine == store::AliasPlace::Engine::PostgreSql && p.conninfo == conninfo &&
                p.schema == schema)
                return QStringLiteral("lo schema %1 sul server %2 è già il posto dell'alias %3: "
                                      "non può essere anche quello di %4.")
                    .arg(schema, store::Conninfo::forDisplay(conninfo), other, alias);
        } catch (const store::StoreError&) {
            // unusable: it is nobody's place
        }
    }
    return {};
}

// addServer opens the schema as a process alias, and the destructor removes it. Copying is deleted
// so that removal happens exactly once.
ServerPlace::ServerPlace(const QString& conninfo, const QString& schema)
    : alias_(store::AliasRegistry::addServer(conninfo, schema)) {}

ServerPlace::~ServerPlace() {
    store::AliasRegistry::removeServer(alias_);
}

} // namespace ArchivePlaces
