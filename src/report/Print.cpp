/*
 * Sends laid-out reports to a printer. printOn drives Layout::run and paints each page it yields
 * into one QPainter job, starting the painter at the first page so that page's orientation
 * applies. print either sets up a system printer and runs printOn, or hands a PDF file to
 * writePdf. preview opens PreviewDialog and answers its paintRequested, painting straight onto the
 * preview's engine or, for a PDF target, writing the file through writePdf under the output rules.
 */
#include "Print.h"

#include "FocusBack.h"
#include "PreviewDialog.h"

#include <QPaintEngine>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>

namespace report {

void nameJob(const QVector<Report*>& reports, QPrinter& printer) {
    printer.setDocName(jobName(reports));
    printer.setCreator(creatorName());
}

int printOn(const QVector<Report*>& reports, QPrinter& printer, bool* ok) {
    nameJob(reports, printer);
    QPainter painter;
    bool begun = false, good = true;
    // Once begin fails, good stays false and the remaining pages are skipped. Orientation is set
    // before begin for the first page and before newPage for each later one, so every page gets
    // its own.
    const int pages = Layout::run(reports, [&](const Page& page) {
        if (!good)
            return;
        if (!begun) {
            printer.setPageOrientation(qtOrientation(page.orientation));
            if (!painter.begin(&printer)) {
                good = false;
                return;
            }
            begun = true;
        } else {
            printer.setPageOrientation(qtOrientation(page.orientation));
            printer.newPage();
        }
        // Dots per millimetre from the printer's dots per inch: at 600 dpi, 600 / 25.4 ≈ 23.6 dots
        // for each millimetre of the page.
        paintPage(painter, page, printer.resolution() / 25.4);
    });
    if (begun)
        painter.end();
    if (ok)
        *ok = good;
    // A printer that could not be started yields 0 pages, even when the layout produced some.
    return good ? pages : 0;
}

bool hasSystemPrinter() {
    return !QPrinterInfo::availablePrinterNames().isEmpty();
}

// A full page with zero margins places coordinates from the paper's corner, matching the
// millimetres from the top-left of PageItem.
void setUpPrinter(QPrinter& printer, const QString& name, const QString& pdfFile) {
    if (!pdfFile.isEmpty()) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdfFile);
    } else {
        printer.setOutputFormat(QPrinter::NativeFormat);
        if (!name.isEmpty())
            printer.setPrinterName(name);
    }
    printer.setFullPage(true);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

bool print(const QVector<Report*>& reports, const QString& name, const QString& pdfFile, int* pages,
           QString* error, const OutputRules& rules) {
    // A PDF target never goes through QPrinter here; writePdf applies the rules and reports its
    // own errors.
    if (!pdfFile.isEmpty())
        return writePdf(reports, pdfFile, pages, error, rules);
    QPrinter printer(QPrinter::HighResolution);
    setUpPrinter(printer, name);
    // An invalid printer, for instance a name the system does not know, stops before any layout
    // runs.
    if (!printer.isValid()) {
        if (error)
            *error = QStringLiteral("Stampante %1 non disponibile.").arg(name);
        return false;
    }
    bool ok = true;
    const int n = printOn(reports, printer, &ok);
    if (pages)
        *pages = n;
    if (!ok && error)
        *error = QStringLiteral("Impossibile avviare la stampa su %1.").arg(printer.printerName());
    return ok;
}

bool preview(const QVector<Report*>& reports, QPrinter& printer, QWidget* parent,
             const QString& title, const OutputRules& rules, QString* error) {
    // The first report's orientation is set before the dialog opens, so the preview starts in it;
    // printOn sets it again page by page.
    if (!reports.isEmpty())
        printer.setPageOrientation(qtOrientation(reports.first()->orientation));
    nameJob(reports, printer);
    // The print dialog refuses a file whose folder is missing: the PDF folder is made now. A
    // file refused for another reason is reported when the job is written.
    if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty())
        preparePdfTarget(printer.outputFileName(), rules);
    FocusBack back; // outlives the dialog
    PreviewDialog dlg(&printer, parent);
    if (!title.isEmpty())
        dlg.setWindowTitle(title);
    QString failure;
    // Runs on every repaint of the preview; failure is captured by reference and holds the reason
    // from the last failing PDF write.
    QObject::connect(&dlg, &PreviewDialog::paintRequested, &dlg, [&](QPrinter* p) {
        // The preview paints on an engine of its own; printing into a PDF file paints on the
        // PDF engine, and that file is written like every report file, whole or not at all.
        const bool toFile = p->outputFormat() == QPrinter::PdfFormat && p->paintEngine() &&
                            p->paintEngine()->type() == QPaintEngine::Pdf &&
                            !p->outputFileName().isEmpty();
        if (!toFile) {
            printOn(reports, *p);
            return;
        }
        QString why;
        if (!writePdf(reports, p->outputFileName(), nullptr, &why, rules))
            failure = why;
    });
    dlg.resize(1000, 720);
    const bool printed = dlg.exec() == QDialog::Accepted;
    if (!failure.isEmpty() && error)
        *error = failure;
    // True only when the user printed and no PDF write failed; a failure after a
    // successful-looking print still returns false.
    return printed && failure.isEmpty();
}

} // namespace report
