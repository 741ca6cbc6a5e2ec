/*
 * Declares every table's fields, primary key and indexes once, and answers lookups over that
 * catalog. build() puts each table in one of three lists: Ledora's archives and reference tables,
 * the workstation's work tables, and the history. It also files the first two lists under their
 * lower-cased names. catalog() runs build() only on first use and keeps the result for the life of
 * the program. Lookups by table name pass the name through Connection::baseName and lower it, and
 * lookups by alias pick one of the three lists. createAll hands each definition of a list to
 * TableFiles::create.
 */
#include "Schema.h"

#include "Aliases.h"
#include "Connection.h"
#include "StoreError.h"
#include "Table.h"

#include <QHash>

namespace store {
namespace Schema {

namespace {

// Each helper gives a field of one type under the name passed in; only S takes a width, and every
// other helper sets the width to 0.
FieldDef S(const char* n, int w) {
    return {QString::fromLatin1(n), FieldType::String, w};
}
FieldDef I(const char* n) {
    return {QString::fromLatin1(n), FieldType::Integer, 0};
}
FieldDef A(const char* n) {
    return {QString::fromLatin1(n), FieldType::AutoInc, 0};
}
FieldDef D(const char* n) {
    return {QString::fromLatin1(n), FieldType::Date, 0};
}
FieldDef T(const char* n) {
    return {QString::fromLatin1(n), FieldType::Time, 0};
}
FieldDef F(const char* n) {
    return {QString::fromLatin1(n), FieldType::Float, 0};
}
FieldDef B(const char* n) {
    return {QString::fromLatin1(n), FieldType::Boolean, 0};
}

// The key of a registration (desk, number, date) and the key of its lines, which adds Riga.
// Colonne, Finanziario, Assegni and Titoli put their auto-numbered Riga in this primary key, so
// appendRows renumbers it per registration when it copies them.
const QStringList kRegKey{"Cassa", "NumeroRegistrazione", "DataRegistrazione"};
const QStringList kLineKey{"Cassa", "NumeroRegistrazione", "DataRegistrazione", "Riga"};
// the day's sums read one date and a few cash desks
const IndexDef kIdxData{"IdxData", {"DataRegistrazione", "Cassa"}, false};

// The order of fields in each list is the row layout. appendRows copies by position, and
// layoutDifference compares name, type and width position by position, so reordering or inserting
// a field changes which tables can be copied into each other.
QVector<FieldDef> movimentiFields() {
    return {I("Cassa"),
            I("NumeroRegistrazione"),
            D("DataRegistrazione"),
            S("Agente", 4),
            S("Zona", 4),
            S("CausaleMastrino", 4),
            S("CausaleC", 3),
            F("TotaleOperazione"),
            F("ImpR"),
            F("AliR"),
            D("DataOperazione"),
            T("OraOperazione"),
            S("DescrizioneOperazione", 30),
            B("Storno"),
            B("Stornato")};
}

QVector<FieldDef> colonneFields() {
    return {I("Cassa"),
            I("NumeroRegistrazione"),
            D("DataRegistrazione"),
            S("Colonna", 4),
            A("Riga"),
            S("Polizza", 8),
            S("Quietanza", 10),
            S("DescrizioneOperazione", 30),
            F("ColonnaEntrata"),
            F("ColonnaUscita"),
            S("Spef", 1),
            S("CausaleMastrino", 4)};
}

// Shared by Finanziario, FinanziarioTmp and CassettoTmp. The argument names the ninth field:
// "DataEC" for the first two and "DataEc" for CassettoTmp.
QVector<FieldDef> finanziarioFields(const char* dataEc) {
    return {A("Riga"),
            I("Cassa"),
            I("NumeroRegistrazione"),
            D("DataRegistrazione"),
            S("ABICAB", 9),
            S("NumeroCC", 20),
            I("Ragioneria"),
            D("DataValuta"),
            D(dataEc),
            S("CausaleMastrino", 4),
            F("ContanteLire"),
            F("ContanteEuro"),
            F("AssegnoLire"),
            F("AssegnoEuro")};
}

// Assegni puts its auto-numbered Riga last, whereas Finanziario puts it first, Titoli and Coge
// fourth, and Colonne fifth.
QVector<FieldDef> assegniFields() {
    return {I("Cassa"),
            I("NumeroRegistrazione"),
            D("DataRegistrazione"),
            S("ABI", 4),
            S("CAB", 5),
            S("NumeroAssegno", 12),
            S("FlagDistinta", 1),
            S("TipoPagamento", 1),
            D("DataAssegno"),
            S("Banca", 40),
            S("Filiale", 40),
            F("ImportoLire"),
            F("ImportoEuro"),
            A("Riga")};
}

QVector<FieldDef> titoliFields() {
    return {I("Cassa"),       I("NumeroRegistrazione"), D("DataRegistrazione"), A("Riga"),
            S("Polizza", 8),  S("Quietanza", 10),       S("Ramo", 4),           D("DataEffetto"),
            F("ImportoLire"), F("ImportoEuro")};
}

QVector<FieldDef> cogeFields() {
    return {I("Cassa"),
            I("NumeroRegistrazione"),
            D("DataRegistrazione"),
            A("Riga"),
            S("Conto", 8),
            S("NumeroDocumento", 10),
            D("DataDocumento"),
            S("Riferimento", 10),
            S("Anno", 4),
            S("Causale", 3),
            S("DescrizioneCausale", 30),
            S("DescrizioneAggiuntiva", 15),
            S("DaAvConto", 1),
            S("DaAvContropartita", 1),
            F("ImportoEntrata"),
            F("ImportoUscita"),
            S("Contropartita", 8),
            S("Abbuono", 1),
            F("Varie"),
            I("Flag")};
}

// Each list keeps the order in which build() appends, which is the order tablesOf returns and
// createAll creates. byName holds only the Ledora and local tables; the history entries are copies
// of two Ledora ones, so their names find those.
struct Catalog {
    QVector<TableDef> ledora, local, history;
    QHash<QString, TableDef> byName; // lower-case name
};

Catalog build() {
    Catalog c;
    // archives
    c.ledora.append({"Movimenti", movimentiFields(), kRegKey, {kIdxData}});
    c.ledora.append({"Colonne", colonneFields(), kLineKey, {kIdxData}});
    c.ledora.append({"Finanziario", finanziarioFields("DataEC"), kLineKey, {kIdxData}});
    c.ledora.append({"Assegni", assegniFields(), kLineKey, {kIdxData}});
    c.ledora.append({"Titoli", titoliFields(), kLineKey, {kIdxData}});
    // Coge has no primary key: its registration-and-line fields form only an index, alongside the
    // date one.
    c.ledora.append(
        {"Coge", cogeFields(), {}, {IndexDef{"IdxRegistrazione", kLineKey, false}, kIdxData}});
    // the seal of each closed day of each desk
    c.ledora.append({"Sigilli",
                     {I("Cassa"), D("DataRegistrazione"), S("Sigillo", 64), S("Precedente", 64),
                      S("Impronte", 80), S("Registrazioni", 30000), I("NumMovimenti"),
                      I("NumColonne"), I("NumFinanziario"), I("NumAssegni"), F("TotaleOperazioni"),
                      F("Entrate"), F("Uscite"), F("Contante"), F("ImportoAssegni"), B("Esportato"),
                      S("Postazione", 40), D("DataOperazione"), T("OraOperazione")},
                     {"Cassa", "DataRegistrazione"},
                     {}});
    c.ledora.append({"IntestazioneAgenzia",
                     {S("MastroContoAgenti", 4),
                      S("AnnoDiLavoro", 4),
                      I("CassaOperativa"),
                      S("CodiceAgente", 4),
                      S("DescrizioneAG", 30),
                      S("Indirizzo", 50),
                      S("Citta", 50),
                      S("CAP", 5),
                      S("Provincia", 2),
                      S("CodFisc", 16),
                      S("PIva", 11),
                      S("FlagLettore", 2),
                      I("PortaCom"),
                      S("FlagCoge", 2),
                      I("NumRegCassa1"),
                      I("NumRegCassa3"),
                      I("NumRegCassa4"),
                      D("DataCassa4"),
                      D("DataCassa9"),
                      I("NumRegCassa9"),
                      D("DataDiLavoro"),
                      I("NumRegCassa2"),
                      F("ValoreEuro"),
                      S("DirBackUp", 50)},
                     {},
                     {}});
    // reference tables
    c.ledora.append({"CausaliMastrino", {S("Causale", 4), S("Descrizione", 30)}, {"Causale"}, {}});
    // Keyed by Visualizzazione before Colonna, so rows read in key order follow Visualizzazione;
    // the separate index serves lookups by Colonna alone.
    c.ledora.append(
        {"DsColonne",
         {S("Colonna", 4), S("Descrizione", 30), I("Visualizzazione"), I("Flag"), I("Impegno")},
         {"Visualizzazione", "Colonna"},
         {IndexDef{"IdxColonna", {"Colonna"}, false}}});
    c.ledora.append({"Gruppi", {I("Flag"), S("Descrizione", 30)}, {"Flag"}, {}});
    c.ledora.append(
        {"ContiCorrentiBancari",
         {S("NumeroCC", 20), S("ABI", 4), S("CAB", 5), S("Descrizione", 40), I("Ragioneria")},
         {"ABI", "CAB", "NumeroCC"},
         {IndexDef{"IdxNumeroCC", {"NumeroCC"}, false}}});
    c.ledora.append(
        {"Abi", {S("ABI", 4), S("CAB", 5), S("Banca", 40), S("Filiale", 40)}, {"ABI", "CAB"}, {}});
    c.ledora.append({"CausaliCoge",
                     {S("Codice", 3), S("Classe", 2), S("Descrizione", 30), S("DaAv1", 1),
                      S("Conto1", 8), S("DaAv2", 1), S("Conto2", 8)},
                     {"Codice"},
                     {}});
    c.ledora.append({"PianoConti",
                     {S("Mastro", 2), S("Conto", 6), S("Descrizione", 40), S("Tipo", 10)},
                     {"Mastro", "Conto"},
                     {}});
    c.ledora.append({"Zone", {S("Codice", 4), S("Descrizione", 30)}, {"Codice"}, {}});
    c.ledora.append(
        {"Produttori", {S("Codice", 4), S("Nominativo", 40), S("Citta", 30)}, {"Codice"}, {}});

    // work tables of the workstation
    QVector<FieldDef> movTmp{I("Cassa"),
                             I("NumeroRegistrazione"),
                             D("DataRegistrazione"),
                             S("CausaleMastrino", 4),
                             S("DescrizioneOperazione", 30),
                             S("Agente", 4),
                             S("Zona", 4),
                             S("CausaleC", 3),
                             F("ImpR"),
                             F("AliR")};
    c.local.append({"MovimentiTmp", movTmp, {}, {}});
    c.local.append(
        {"ColonneTmp",
         {I("Visualizzazione"), I("Cassa"), I("NumeroRegistrazione"), D("DataRegistrazione"),
          S("Colonna", 4), S("Polizza", 8), S("Quietanza", 10), S("DescrizioneOperazione", 30),
          F("ColonnaEntrata"), F("ColonnaUscita"), S("Spef", 1), S("CausaleMastrino", 4),
          S("DsCol", 30), F("SaldoColonna"), I("Flag"), I("Impegno"), S("Gruppo", 30)},
         {},
         {}});
    // The work copies of the line tables are keyed by Riga alone but keep the archives' fields in
    // the same order. Since layoutDifference ignores keys, appendRows accepts copying between a
    // work table and its archive.
    c.local.append({"FinanziarioTmp", finanziarioFields("DataEC"), {"Riga"}, {}});
    {
        QVector<FieldDef> a = assegniFields();
        c.local.append({"AssegniTmp", a, {"Riga"}, {}});
    }
    c.local.append({"TitoliTmp", titoliFields(), {"Riga"}, {}});
    // Reuses the Finanziario fields but spells the ninth one "DataEc", and its key spans six
    // fields starting with Riga.
    c.local.append(
        {"CassettoTmp",
         finanziarioFields("DataEc"),
         {"Riga", "Cassa", "NumeroRegistrazione", "DataRegistrazione", "ABICAB", "NumeroCC"},
         {}});
    c.local.append({"CogeTmp", cogeFields(), {"Riga"}, {}});
    c.local.append({"RicercaCausaliCoge",
                    {S("Codice", 3), S("Classe", 2), S("Descrizione", 30), S("DaAv1", 1),
                     S("Conto1", 8), S("DsConto", 40)},
                    {},
                    {}});
    c.local.append({"Banche",
                    {S("Descrizione", 40), S("ABICAB", 9), S("NumeroCC", 12), F("Saldo"), I("Rag"),
                     S("Gruppo", 30)},
                    {"Descrizione", "ABICAB", "NumeroCC"},
                    {}});

    // The history holds Movimenti and Colonne only because they are appended first; an append
    // placed before them would change what the history alias creates.
    c.history.append(c.ledora[0]);
    c.history.append(c.ledora[1]);

    // QHash::insert replaces an entry with the same key, so a local table whose name matched a
    // Ledora one, ignoring case, would hide it; the names declared above are all distinct.
    for (const TableDef& t : c.ledora)
        c.byName.insert(t.name.toLower(), t);
    for (const TableDef& t : c.local)
        c.byName.insert(t.name.toLower(), t);
    return c;
}

const Catalog& catalog() {
    // A function-local static is initialised once, on the first call, even with concurrent
    // callers, and every reference handed out stays valid until the program ends.
    static const Catalog c = build();
    return c;
}

QStringList names(const QVector<TableDef>& defs) {
    QStringList out;
    for (const TableDef& t : defs)
        out << t.name;
    return out;
}

} // namespace

// The error message repeats the name as the caller gave it; the returned reference points into the
// catalog that lives until the program ends.
const TableDef& table(const QString& name) {
    const auto& by = catalog().byName;
    auto it = by.find(Connection::baseName(name).toLower());
    if (it == by.end())
        throw StoreError(QStringLiteral("Tabella sconosciuta: %1").arg(name));
    return it.value();
}

bool has(const QString& name) {
    return catalog().byName.contains(Connection::baseName(name).toLower());
}

// A list of its own in merge order: it differs from catalog order (Titoli before Assegni) and
// leaves out Sigilli and the reference tables.
const QStringList& archiveTables() {
    static const QStringList t{"Movimenti", "Colonne", "Finanziario", "Titoli", "Assegni", "Coge"};
    return t;
}
// Matched against archiveTables after baseName, ignoring case; Sigilli, though it is in Ledora, is
// not an archive here.
bool isArchive(const QString& name) {
    return archiveTables().contains(Connection::baseName(name), Qt::CaseInsensitive);
}
// These three functions give names as declared, in catalog order, not lower-cased.
QStringList ledoraTables() {
    return names(catalog().ledora);
}
QStringList localTables() {
    return names(catalog().local);
}
QStringList historyTables() {
    return names(catalog().history);
}

namespace {
// The alias compares case-insensitively with the three constants from Aliases.h. Any other alias
// gives null, which tablesOf turns into an empty list and createAll into an error.
const QVector<TableDef>* definitionsOf(const QString& alias) {
    const Catalog& c = catalog();
    if (alias.compare(kLedora, Qt::CaseInsensitive) == 0)
        return &c.ledora;
    if (alias.compare(kLedoraLocale, Qt::CaseInsensitive) == 0)
        return &c.local;
    if (alias.compare(kLedoraStorico, Qt::CaseInsensitive) == 0)
        return &c.history;
    return nullptr;
}
} // namespace

QStringList tablesOf(const QString& alias) {
    const QVector<TableDef>* defs = definitionsOf(alias);
    return defs ? names(*defs) : QStringList();
}

bool createdByPrograms(const QString& name) {
    const QString n = Connection::baseName(name);
    return n.compare(QLatin1String("CassettoTmp"), Qt::CaseInsensitive) == 0 ||
           n.compare(QLatin1String("Banche"), Qt::CaseInsensitive) == 0 ||
           n.compare(QLatin1String("Sigilli"), Qt::CaseInsensitive) == 0;
}

// An unknown alias throws before anything is created. Otherwise the tables go to
// TableFiles::create in catalog order, so when one fails, the tables before it stay created.
void createAll(const QString& alias, const QString& dir) {
    const QVector<TableDef>* defs = definitionsOf(alias);
    if (!defs)
        throw StoreError(QStringLiteral("Alias sconosciuto: %1").arg(alias));
    for (const TableDef& t : *defs)
        TableFiles::create(dir, t);
}

} // namespace Schema
} // namespace store
