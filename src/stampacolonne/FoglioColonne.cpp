/*
 * Turns the lines held by the data module's query into a spreadsheet grouped by column.
 * FoglioColonne writes two agency rows, then walks the query from its first line. At each change
 * of column code it closes the previous group with a totals row and opens a new one with a blank
 * row, the printout heading and the titles. Each line becomes twelve cells, with dates, integers
 * and amounts kept as typed values. ScriviFoglioColonne picks the xlsx or CSV writer with the
 * suite's output rules.
 */
#include "FoglioColonne.h"

#include "DmStampaColonne.h"
#include "OutputPlaces.h"

#include "foundation/Clock.h"
#include "store/Query.h"

using report::SheetCell;

namespace {

// The titles of the printout's columns, left to right.
const char* const kTitles[] = {
    "Data Reg.", "Cs.",    "N Reg.", "Descrizione Causale dell'Operazione",
    "ENTRATE",   "USCITE", "SALDO",  "RIFERIMENTI",
    "POLIZZA",   "TITOLO", "AGE",    "ZONA"};
// One width, in characters, per title in kTitles, in the same order, so both lists need twelve
// entries.
const double kWidths[] = {11, 4, 7, 36, 14, 14, 14, 32, 10, 12, 6, 6};

} // namespace

report::Sheet FoglioColonne(TDmStampaColonne& dm, const TQrColonne::Heading& heading) {
    report::Sheet sheet;
    sheet.name = QStringLiteral("Colonne");
    sheet.title = TQrColonne::DocumentName(dm.selection(), dm.history(), Clock::today());
    for (double w : kWidths)
        sheet.widths << w;
    sheet.addRow() << SheetCell::textCell(QStringLiteral("ORBELIA"), true);
    sheet.addRow() << SheetCell::textCell(QStringLiteral("AGENZIA GENERALE di ") + heading.citta,
                                          true);
    store::Query& q = *dm.QColonne;
    // A closed query gives a sheet with only the two agency rows; an open query with no lines
    // gives the same.
    if (!q.active())
        return sheet;
    store::Field& colonna = q.fieldByName(QStringLiteral("Colonna"));
    store::Field& data = q.fieldByName(QStringLiteral("DataRegistrazione"));
    store::Field& cassa = q.fieldByName(QStringLiteral("Cassa"));
    store::Field& numero = q.fieldByName(QStringLiteral("NumeroRegistrazione"));
    store::Field& causale = q.fieldByName(QStringLiteral("Causale"));
    store::Field& entrata = q.fieldByName(QStringLiteral("ColonnaEntrata"));
    store::Field& uscita = q.fieldByName(QStringLiteral("ColonnaUscita"));
    store::Field& saldo = q.fieldByName(QStringLiteral("Saldo"));
    store::Field& descrizione = q.fieldByName(QStringLiteral("DescrizioneOperazione"));
    store::Field& agente = q.fieldByName(QStringLiteral("Agente"));
    store::Field& zona = q.fieldByName(QStringLiteral("Zona"));

    double totIn = 0, totOut = 0, totSaldo = 0;
    // Closes a group. The three empty cells put the label under the description title and the
    // amounts under ENTRATE, USCITE and SALDO. The counters are then reset for the next group.
    auto totals = [&]() {
        QVector<SheetCell>& t = sheet.addRow();
        t << SheetCell() << SheetCell() << SheetCell()
          << SheetCell::textCell(QStringLiteral("TOTALI COLONNA"), true)
          << SheetCell::amountCell(totIn, true) << SheetCell::amountCell(totOut, true)
          << SheetCell::amountCell(totSaldo, true);
        totIn = totOut = totSaldo = 0;
    };
    TQrColonne report(&dm, heading);
    // Stops repaints while the query's cursor moves over every line.
    store::ControlsDisabled quiet(q);
    QString current;
    bool first = true;
    for (q.first(); !q.eof(); q.next()) {
        const QString code = colonna.asString();
        // The query is ordered by column, so a change of code starts a new group. For example,
        // codes A, A, B give: blank row, heading, titles, 2 lines, totals; then blank row,
        // heading, titles, 1 line, totals.
        if (first || code != current) {
            if (!first)
                totals();
            first = false;
            current = code;
            sheet.addRow();
            // HeadingText is called while the query stands on the group's first line.
            sheet.addRow() << SheetCell::textCell(report.HeadingText(), true);
            QVector<SheetCell>& titles = sheet.addRow();
            for (const char* t : kTitles)
                titles << SheetCell::textCell(QString::fromUtf8(t), true);
        }
        const double e = entrata.asFloat(), u = uscita.asFloat(), s = saldo.asFloat();
        totIn += e;
        totOut += u;
        // The sheet's SALDO total adds each line's Saldo, which is that line's entrata minus
        // uscita.
        totSaldo += s;
        // The reason text goes under the "Descrizione Causale" title, the operation description
        // under RIFERIMENTI, and the receipt under TITOLO. Policy and receipt go through
        // DisplayText, so eight-zero policies show as empty.
        sheet.addRow() << SheetCell::dateCell(data.asDate())
                       << SheetCell::integerCell(cassa.asInteger())
                       << SheetCell::integerCell(numero.asInteger())
                       << SheetCell::textCell(causale.asString()) << SheetCell::amountCell(e)
                       << SheetCell::amountCell(u) << SheetCell::amountCell(s)
                       << SheetCell::textCell(descrizione.asString())
                       << SheetCell::textCell(dm.DisplayText(QStringLiteral("Polizza")))
                       << SheetCell::textCell(dm.DisplayText(QStringLiteral("Quietanza")))
                       << SheetCell::textCell(agente.asString())
                       << SheetCell::textCell(zona.asString());
    }
    // Closes the last group, unless no line was read.
    if (!first)
        totals();
    // Leaves the query on its first line, as the grid and a later report walk expect.
    q.first();
    return sheet;
}

bool ScriviFoglioColonne(TDmStampaColonne& dm, const TQrColonne::Heading& heading,
                         const QString& path, bool csv, QString* error) {
    const report::Sheet sheet = FoglioColonne(dm, heading);
    const report::OutputRules rules = report::suiteOutputRules();
    return csv ? report::writeCsv(sheet, path, error, rules)
               : report::writeXlsx(sheet, path, error, rules);
}
