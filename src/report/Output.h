#pragma once
#include "Layout.h"

#include <QDate>
#include <QPageLayout>
#include <functional>

class QPainter;

namespace report {

// Paints a laid-out page; the painter's device has `dotsPerMm` units to the millimetre and
// its origin at the paper's top-left corner.
void paintPage(QPainter& painter, const Page& page, double dotsPerMm);

// The page orientation of Qt's page layouts.
QPageLayout::Orientation qtOrientation(Orientation o);

// Where a report file may go besides the general rules of writePdf.
struct OutputRules {
    struct Refused {
        QString folder; // no report file in it nor anywhere below it
        QString label;  // how messages name it: "dell'alias Ledora"
    };
    QVector<Refused> refused;
    QString creatable; // the one folder that may be created when it is missing
};

// A kind of report file besides PDF: how messages name it ("file Excel"), and how an existing
// file of that kind is known, so that nothing else is replaced: by its first bytes, or (no
// magic) by its name's suffix.
struct FileKind {
    QString label;
    QByteArray magic;
    QString suffix;
};

// Why no report can be written at `path`, in Italian; empty when it can. Refused: a path that
// is a folder, a symbolic link or anything but a plain file; an existing file that is not a
// PDF (it does not start with "%PDF"); a file whose folder is missing (except
// rules.creatable), is not a folder, or lies in one of rules.refused (symbolic links
// followed).
QString pdfTargetProblem(const QString& path, const OutputRules& rules = {});
// The same checks, and the folder rules.creatable made when the file goes there and it is
// missing: for a print dialog, which refuses a file whose folder does not exist.
QString preparePdfTarget(const QString& path, const OutputRules& rules = {});

// The checks of pdfTargetProblem for a file of `kind`.
QString fileTargetProblem(const QString& path, const FileKind& kind, const OutputRules& rules = {});
// Writes a file of `kind` at `path` after those checks: `write` fills the temporary file it is
// given (in the same folder) and gives an Italian error or nothing; the file takes the place of
// `path` only once whole, and a failure leaves what was there. False with *error on failure.
bool writeFile(const QString& path, const FileKind& kind,
               const std::function<QString(const QString&)>& write, QString* error,
               const OutputRules& rules = {});

// Writes the reports as one PDF file, page by page, after the checks of pdfTargetProblem. The
// file is written under a temporary name in its folder and takes the place of `path` only
// once it is whole; a failure removes that temporary file and nothing else, so a PDF that was
// there is left as it was. The file is titled with the job's document name. Nothing is written when
// there is nothing to print (pages 0). On failure gives false and an Italian message in *error.
bool writePdf(const QVector<Report*>& reports, const QString& path, int* pages = nullptr,
              QString* error = nullptr, const OutputRules& rules = {});

// The name of a document of the suite: the report, the cash desk and the date
// ("colonne-cassa1-2026-12-16"). It titles the print jobs and the PDF files and names the
// files the PDF-file printer writes.
QString documentName(const QString& report, const QString& desk, const QDate& date);

// The document name of a print job: that of its first report that has one, else the first
// report's name.
QString jobName(const QVector<Report*>& reports);

// The suite's name, the creator of its PDF files.
QString creatorName();

// A file in `folder` named after the report, the cash desk and the date
// ("colonne-cassa1-2026-12-16.pdf"); a number is added when such a file is already there.
QString pdfFileName(const QString& folder, const QString& report, const QString& desk,
                    const QDate& date);
// A file in `folder` named `document` + ".pdf", numbered as above.
QString pdfFileName(const QString& folder, const QString& document);

// A readable text of a laid-out page, one item a line, for comparing layouts.
QString dumpPage(const Page& page);
// The pages of a job as text (what a golden file holds).
QString dumpReports(const QVector<Report*>& reports);

} // namespace report
