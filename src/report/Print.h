#pragma once
#include "Output.h"

class QPrinter;
class QWidget;

// Printing laid-out reports on the system's printers and in the print preview. Kept apart
// from the engine so that programs without windows (cassa-admin) write PDF files with Qt Gui
// alone.
namespace report {

// Lays the reports out and paints them, page by page, as one job on a printer the caller has
// set up (a system printer, a PDF file, the preview's). Gives the number of pages; 0 when
// there was nothing to print. false in *ok when the printer could not be started.
int printOn(const QVector<Report*>& reports, QPrinter& printer, bool* ok = nullptr);

// Names the print job after the reports (their document name) and the suite (the creator):
// CUPS shows the name in its queue, and a PDF takes it as its Title.
void nameJob(const QVector<Report*>& reports, QPrinter& printer);

// Whether the system has a printer of its own (otherwise the PDF-file printer stands in).
bool hasSystemPrinter();
// Sets a printer up for A4 pages placed from the paper's corner: the system printer `name`
// (empty: the default), or the PDF file `pdfFile` when it is given.
void setUpPrinter(QPrinter& printer, const QString& name, const QString& pdfFile = {});

// Prints the reports as one job on the printer `name`, or into `pdfFile` when given (written
// by writePdf under `rules`).
bool print(const QVector<Report*>& reports, const QString& name, const QString& pdfFile = {},
           int* pages = nullptr, QString* error = nullptr, const OutputRules& rules = {});

// Shows the reports in the print preview on `printer`; the user prints from there. True when
// the user printed. A PDF-file printer's file is written by writePdf under `rules`; when it
// cannot be, the result is false and the reason is in *error.
// When the preview closes, the window and the control that had the focus before it opened
// have it again.
bool preview(const QVector<Report*>& reports, QPrinter& printer, QWidget* parent = nullptr,
             const QString& title = {}, const OutputRules& rules = {}, QString* error = nullptr);

} // namespace report
