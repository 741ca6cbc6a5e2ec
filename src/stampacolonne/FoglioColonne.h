#pragma once
#include "QrColonne.h"
#include "Sheet.h"

class TDmStampaColonne;

// The column report's figures as a spreadsheet: the agency and, for each column, the heading
// of the printout, its column titles, one row per line and the column's totals, from the lines
// the data module's query holds (walked from the first; the query is left on its first line).
report::Sheet FoglioColonne(TDmStampaColonne& dm, const TQrColonne::Heading& heading);

// Writes the sheet as .xlsx (`csv` false) or as CSV, with the rules of the suite's report
// files. False with an Italian message in *error.
bool ScriviFoglioColonne(TDmStampaColonne& dm, const TQrColonne::Heading& heading,
                         const QString& path, bool csv, QString* error);
