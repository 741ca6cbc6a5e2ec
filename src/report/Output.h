#pragma once
#include "Layout.h"

#include <QDate>
#include <QPageLayout>

class QPainter;

namespace report {

// Paints a laid-out page; the painter's device has `dotsPerMm` units to the millimetre and
// its origin at the paper's top-left corner.
void paintPage(QPainter& painter, const Page& page, double dotsPerMm);

// The page orientation of Qt's page layouts.
QPageLayout::Orientation qtOrientation(Orientation o);

// Writes the reports as one PDF file, page by page. Nothing is written when there is nothing
// to print (pages 0). On failure gives false and an Italian message in *error.
bool writePdf(const QVector<Report*>& reports, const QString& path, int* pages = nullptr,
              QString* error = nullptr);

// A file in `folder` named after the report, the cash desk and the date
// ("colonne-cassa1-2026-12-16.pdf"); a number is added when such a file is already there.
// A missing folder is created.
QString pdfFileName(const QString& folder, const QString& report, const QString& desk,
                    const QDate& date);

// A readable text of a laid-out page, one item a line, for comparing layouts.
QString dumpPage(const Page& page);
// The pages of a job as text (what a golden file holds).
QString dumpReports(const QVector<Report*>& reports);

} // namespace report
