#pragma once
#include "ClosingFigures.h"

#include "report/Report.h"

#include <QDateTime>
#include <QString>

class TdmChiusura;

// What the closing reports read besides their data sets: the closing figures, the cash desk,
// the two date texts of the closing window and the moment of printing.
struct DatiStampaChiusura {
    int cassa = 0;
    ClosingFigures figure;
    QString dataChiusura; // the closing-date field's text
    QString dataApertura; // the opening-date field's text
    QDateTime momento;    // printed as "Data/Ora: "
};

namespace StileStampaChiusura {
// "dd/MM/yyyy hh.mm.ss" of the print moment
QString DataOra(const QDateTime& momento);

// Width of the page body the titles are centred in, in millimetres.
constexpr double kLarghezza = 190;

// The fonts of the closing reports: Arial 10, and Arial bold 10, 11 and 12.
struct Caratteri {
    report::Font f10 = report::Font::arial(10);
    report::Font b10 = report::Font::arial(10, true);
    report::Font b11 = report::Font::arial(11, true);
    report::Font b12 = report::Font::arial(12, true);
};

// Names the report (its PDF files are named after it) and gives it the rows it prints.
void Prepara(report::Report& r, const QString& nome, report::RowSource& righe);

// The top of a report that opens a print: "Data/Ora: " and the moment of printing, then
// `titolo` centred in bold 12 on the line below.
void Intestazione(report::Band& t, const DatiStampaChiusura& dati, const QString& titolo);
} // namespace StileStampaChiusura
