#pragma once
#include "Layout.h"

#include <QDate>

class QPainter;
class QPrinter;
class QWidget;

namespace report {

// Paints a laid-out page; the painter's device has `dotsPerMm` units to the millimetre and
// its origin at the paper's top-left corner.
void paintPage(QPainter& painter, const Page& page, double dotsPerMm);

// Lays the reports out and paints them, page by page, as one job on a printer the caller has
// set up (a system printer, a PDF file, the preview's). Gives the number of pages; 0 when
// there was nothing to print. false in *ok when the printer could not be started.
int printOn(const QVector<Report*>& reports, QPrinter& printer, bool* ok = nullptr);

// Writes the reports as one PDF file, page by page. Nothing is written when there is nothing
// to print (pages 0). On failure gives false and an Italian message in *error.
bool writePdf(const QVector<Report*>& reports, const QString& path, int* pages = nullptr,
              QString* error = nullptr);

// The PDF-file printer, offered in printer lists when the system has none.
extern const char* const kPdfFilePrinter; // "File PDF"
bool hasSystemPrinter();
// A file in `folder` named after the report, the cash desk and the date
// ("colonne-cassa1-2026-12-16.pdf"); a number is added when such a file is already there.
QString pdfFileName(const QString& folder, const QString& report, const QString& desk,
                    const QDate& date);

// Sets a printer up for A4 pages placed from the paper's corner: the system printer `name`
// (empty: the default), or the PDF file `pdfFile` when it is given.
void setUpPrinter(QPrinter& printer, const QString& name, const QString& pdfFile = {});

// Prints the reports as one job on the printer `name`, or into `pdfFile` when given.
bool print(const QVector<Report*>& reports, const QString& name, const QString& pdfFile = {},
           int* pages = nullptr, QString* error = nullptr);

// Shows the reports in the print preview on `printer`; the user prints from there. True when
// the user printed.
bool preview(const QVector<Report*>& reports, QPrinter& printer, QWidget* parent = nullptr,
             const QString& title = {});

// A readable text of a laid-out page, one item a line, for comparing layouts.
QString dumpPage(const Page& page);
// The pages of a job as text (what a golden file holds).
QString dumpReports(const QVector<Report*>& reports);

} // namespace report
