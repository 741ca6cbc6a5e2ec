#pragma once
#include "Output.h"

#include <QDate>
#include <QString>
#include <QVector>

namespace report {

// A report's figures as a table for a spreadsheet: the headings, lines and totals of the
// printout, amounts as numbers and dates as dates.
struct SheetCell {
    enum class Kind { Empty, Text, Integer, Amount, Date };
    Kind kind = Kind::Empty;
    QString text;
    double number = 0;
    QDate date;
    bool bold = false;

    static SheetCell textCell(const QString& t, bool bold = false);
    static SheetCell integerCell(qint64 n);
    static SheetCell amountCell(double v, bool bold = false);
    static SheetCell dateCell(const QDate& d);
};

struct Sheet {
    QString name;                     // the worksheet's name (at most 31 characters)
    QString title;                    // the document's title
    QVector<QVector<SheetCell>> rows; // from the top
    QVector<double> widths;           // column widths, in characters

    QVector<SheetCell>& addRow() {
        rows.append(QVector<SheetCell>());
        return rows.last();
    }
};

extern const FileKind kXlsxFile; // "file Excel": a zip archive
extern const FileKind kCsvFile;  // "file CSV": named *.csv

// The sheet as an .xlsx workbook at `path`, amounts with the "#,##0.00" number format that an
// Italian spreadsheet shows as "#.##0,00", dates "dd/mm/yyyy". Same rules and same all-or-nothing
// write as the PDF files; false with an Italian message in *error.
bool writeXlsx(const Sheet& sheet, const QString& path, QString* error,
               const OutputRules& rules = {});
// The sheet as text for an Italian spreadsheet: UTF-8 with its mark, fields separated by ';',
// amounts with the decimal comma and no grouping, dates dd/MM/yyyy, lines ended by CR LF.
QByteArray csvText(const Sheet& sheet);
bool writeCsv(const Sheet& sheet, const QString& path, QString* error,
              const OutputRules& rules = {});

} // namespace report
