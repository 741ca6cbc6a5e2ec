#pragma once
#include "FieldDef.h"

namespace store {

// Every table of the system, declared once: archives and agency header, reference tables
// (alias Ledora), the workstation's work tables (LedoraLocale) and the history (LedoraStorico).
namespace Schema {

const TableDef& table(const QString& name); // "Titoli.DB" and "titoli" alike; throws when unknown
bool has(const QString& name);
// The archive tables, in the order a merge takes them: Movimenti, Colonne, Finanziario,
// Titoli, Assegni, Coge (the registrations before their lines, the accounting link last).
const QStringList& archiveTables();
bool isArchive(const QString& name); // "Titoli.DB" and "titoli" alike
QStringList ledoraTables();          // archives, header, reference tables
QStringList localTables();           // work tables of LedoraLocale
QStringList historyTables();         // Movimenti, Colonne

// The tables of one of the three aliases; empty for an alias the system does not know.
QStringList tablesOf(const QString& alias);
// Work tables a program creates when it starts and deletes when it ends (CassettoTmp of
// the giro entry, Banche of the day closing), and Sigilli, which the first closing of an
// installation made before the seals creates: their absence is no fault.
bool createdByPrograms(const QString& name);

// Creates (or re-creates, emptied) every table of the alias in its directory.
void createAll(const QString& alias, const QString& dir);

} // namespace Schema

} // namespace store
