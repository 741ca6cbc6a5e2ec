#include "WriteGuard.h"

#include "Connection.h"
#include "Schema.h"
#include "StoreError.h"

namespace store {
namespace WriteGuard {

namespace {
bool& strictFlag() {
#ifdef NDEBUG
    static bool on = false;
#else
    static bool on = true;
#endif
    return on;
}
} // namespace

bool isArchiveTable(const QString& tableName) {
    return Schema::isArchive(tableName) ||
           Connection::baseName(tableName).compare(QLatin1String("IntestazioneAgenzia"),
                                                   Qt::CaseInsensitive) == 0;
}

void setStrict(bool on) {
    strictFlag() = on;
}
bool strict() {
    return strictFlag();
}

void check(const Session& conn, const QString& tableName) {
    // a read holds its tables' shared locks only: a write there could wait on a writer that
    // waits on the read
    if (conn.inReadTransaction())
        throw StoreError(QStringLiteral("Errore di programma: scrittura della tabella %1 dentro "
                                        "una lettura.")
                             .arg(Connection::baseName(tableName)));
    if (!strictFlag() || conn.inTransaction() || !isArchiveTable(tableName))
        return;
    throw StoreError(QStringLiteral("Errore di programma: scrittura della tabella %1 fuori da una "
                                    "transazione.")
                         .arg(Connection::baseName(tableName)));
}

} // namespace WriteGuard
} // namespace store
