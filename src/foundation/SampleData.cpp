/*
 * Supplies the reference rows of a demonstration installation and writes lists of rows into a
 * store alias or a table folder. reference() only builds the list, each row naming its table and
 * its field values. writeToAlias groups the rows by table and appends them all under one
 * transaction; write() resolves a folder to its alias and delegates.
 */
#include "SampleData.h"

#include "store/Query.h"
#include "store/Table.h"
#include "store/TableFolder.h"

namespace SampleData {

// The rows refer to one another. The DsColonne flags 1 and 2 are Gruppi flags, and every ABI/CAB
// pair of an account has an Abi row. Each CausaliCoge account is a PianoConti Mastro followed by
// its Conto, so "40100000" is "40" plus "100000" and "18010001" is "18" plus "010001".
Rows reference() {
    return {
        {"Gruppi", {{"Flag", 1}, {"Descrizione", "DISPONIBILITA' LIQUIDE"}}},
        {"Gruppi", {{"Flag", 2}, {"Descrizione", "IMPEGNI"}}},
        {"Gruppi", {{"Flag", 3}, {"Descrizione", "CONTI VINCOLATI"}}},
        {"DsColonne",
         {{"Colonna", "AGEN"},
          {"Descrizione", "AGENZIA GENERALE"},
          {"Visualizzazione", 1},
          {"Flag", 1},
          {"Impegno", 0}}},
        {"DsColonne",
         {{"Colonna", "CASS"},
          {"Descrizione", "CASSA CONTANTI"},
          {"Visualizzazione", 2},
          {"Flag", 1},
          {"Impegno", 0}}},
        {"DsColonne",
         {{"Colonna", "SOSP"},
          {"Descrizione", "SOSPESI DA INCASSARE"},
          {"Visualizzazione", 3},
          {"Flag", 2},
          {"Impegno", 1}}},
        {"CausaliMastrino", {{"Causale", "GIRO"}, {"Descrizione", "GIROCONTO BANCA"}}},
        {"CausaliMastrino", {{"Causale", "VERS"}, {"Descrizione", "VERSAMENTO IN BANCA"}}},
        {"CausaliMastrino", {{"Causale", "MO01"}, {"Descrizione", "RIPORTO SALDI"}}},
        {"ContiCorrentiBancari",
         {{"NumeroCC", "000000012345"},
          {"ABI", "3069"},
          {"CAB", "01600"},
          {"Descrizione", "INTESA SANPAOLO C/C ORDINARIO"},
          {"Ragioneria", 1}}},
        {"ContiCorrentiBancari",
         {{"NumeroCC", "000000067890"},
          {"ABI", "5034"},
          {"CAB", "11700"},
          {"Descrizione", "BANCO BPM C/C PREMI"},
          {"Ragioneria", 2}}},
        {"ContiCorrentiBancari",
         {{"NumeroCC", "000000099999"},
          {"ABI", "1030"},
          {"CAB", "02800"},
          {"Descrizione", "MPS CONTO VINCOLATO"},
          {"Ragioneria", 3}}},
        {"Abi",
         {{"ABI", "3069"},
          {"CAB", "00000"},
          {"Banca", "INTESA SANPAOLO"},
          {"Filiale", "SEDE CENTRALE"}}},
        {"Abi",
         {{"ABI", "3069"},
          {"CAB", "01600"},
          {"Banca", "INTESA SANPAOLO"},
          {"Filiale", "MILANO AG. 16"}}},
        {"Abi",
         {{"ABI", "5034"}, {"CAB", "00000"}, {"Banca", "BANCO BPM"}, {"Filiale", "SEDE CENTRALE"}}},
        {"Abi",
         {{"ABI", "5034"}, {"CAB", "11700"}, {"Banca", "BANCO BPM"}, {"Filiale", "VERONA CENTRO"}}},
        {"Abi",
         {{"ABI", "1030"},
          {"CAB", "02800"},
          {"Banca", "MONTE DEI PASCHI"},
          {"Filiale", "SIENA AG. 28"}}},
        {"CausaliCoge",
         {{"Codice", "001"},
          {"Classe", "GI"},
          {"Descrizione", "GIROCONTO DA AGENTE"},
          {"DaAv1", "d"},
          {"Conto1", "40100000"},
          {"DaAv2", "a"},
          {"Conto2", "18010001"}}},
        {"CausaliCoge",
         {{"Codice", "002"},
          {"Classe", "VE"},
          {"Descrizione", "VERSAMENTO IN BANCA"},
          {"DaAv1", "d"},
          {"Conto1", "18010001"},
          {"DaAv2", "a"},
          {"Conto2", "18020001"}}},
        {"PianoConti",
         {{"Mastro", "40"},
          {"Conto", "100000"},
          {"Descrizione", "AGENTI C/ANTICIPI"},
          {"Tipo", "P"}}},
        {"PianoConti",
         {{"Mastro", "40"},
          {"Conto", "100001"},
          {"Descrizione", "AGENTE ROSSI MARIO"},
          {"Tipo", "P"}}},
        {"PianoConti",
         {{"Mastro", "18"}, {"Conto", "010001"}, {"Descrizione", "CASSA CONTANTI"}, {"Tipo", "A"}}},
        {"PianoConti",
         {{"Mastro", "18"},
          {"Conto", "020001"},
          {"Descrizione", "BANCA INTESA C/C"},
          {"Tipo", "A"}}},
        {"Zone", {{"Codice", "MI01"}, {"Descrizione", "MILANO CENTRO"}}},
        {"Produttori", {{"Codice", "0001"}, {"Nominativo", "ROSSI MARIO"}, {"Citta", "MILANO"}}},
    };
}

void writeToAlias(const QString& alias, const Rows& rows) {
    // Table names are collected once each, in the order they first appear, so that the transaction
    // can cover every table to be written.
    QStringList tables;
    for (const Row& r : rows)
        if (!tables.contains(r.table))
            tables << r.table;
    store::Transaction tx(alias, tables);
    // Each table is closed before the single commit; all rows are committed together at the end.
    for (const QString& name : tables) {
        store::Table t(alias, name);
        t.open();
        // Each table's rows are appended in list order; the whole list is scanned once for every
        // table.
        for (const Row& r : rows)
            if (r.table == name)
                t.appendRow(r.values);
        t.close();
    }
    tx.commit();
}

void write(const QString& dir, const Rows& rows) {
    // The folder supplies the alias under which its tables are written.
    const store::TableFolder folder(dir);
    writeToAlias(folder.alias(), rows);
}

} // namespace SampleData
