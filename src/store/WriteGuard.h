#pragma once
#include <QString>

namespace store {

class Session;

// Every write to an archive table (Movimenti, Colonne, Finanziario, Assegni, Titoli, Coge and
// the agency header IntestazioneAgenzia) belongs inside a Transaction, so that what one
// operation writes lands whole. A write outside one is a programming error: with the check
// on, it throws a StoreError naming the table instead of writing. The check is on in debug
// builds; the test fixture turns it on for every test. A write of any table through a connection
// that is inside a ReadTransaction throws always.
namespace WriteGuard {
bool isArchiveTable(const QString& tableName); // "Titoli.DB" and "titoli" alike
void setStrict(bool on);
bool strict();
// Called by the table before it writes a row of `tableName` through `conn`.
void check(const Session& conn, const QString& tableName);
} // namespace WriteGuard

} // namespace store
