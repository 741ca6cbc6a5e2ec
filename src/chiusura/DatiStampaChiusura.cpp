/*
 * Shared pieces of the closing reports: the print-moment text, naming a report and binding its
 * rows, and the heading band that opens a print.
 */
#include "DatiStampaChiusura.h"

namespace StileStampaChiusura {
QString DataOra(const QDateTime& momento) {
    return momento.toString(QStringLiteral("dd/MM/yyyy hh.mm.ss"));
}

void Prepara(report::Report& r, const QString& nome, report::RowSource& righe) {
    r.name = nome;
    // The report keeps the address of `righe`, so the row source must outlive the printing.
    r.source = &righe;
}

void Intestazione(report::Band& t, const DatiStampaChiusura& dati, const QString& titolo) {
    const Caratteri font;
    t.text(0, 0, QStringLiteral("Data/Ora: ") + DataOra(dati.momento), font.f10);
    t.text(0, 6, titolo, font.b12, report::Align::Center, kLarghezza);
}
} // namespace StileStampaChiusura
