#pragma once
#include "FieldDef.h"

namespace store {

// Every table of the system, declared once: archives and agency header, reference tables
// (alias Ledora), the workstation's work tables (LedoraLocale) and the history (LedoraStorico).
namespace Schema {

const TableDef& table(const QString& name); // "Titoli.DB" and "titoli" alike; throws when unknown
bool has(const QString& name);
QStringList archiveTables();   // Movimenti, Colonne, Finanziario, Assegni, Titoli, Coge
QStringList ledoraTables();    // archives, header, reference tables
QStringList localTables();     // work tables of LedoraLocale
QStringList historyTables();   // Movimenti, Colonne

// Creates (or re-creates, emptied) every table of the alias in its directory.
void createAll(const QString& alias, const QString& dir);

} // namespace Schema

} // namespace store
