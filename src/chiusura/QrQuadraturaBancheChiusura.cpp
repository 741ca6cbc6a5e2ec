/*
 * Lays out the bank report over TbBanche. It has a title with headings, one framed line per
 * account, and a summary on a page of its own. The summary's two totals are not added up from the
 * rows. They are texts taken from dati_.figure when the report is built, so they show the figures
 * that were passed in.
 */
#include "QrQuadraturaBancheChiusura.h"

#include "DmChiusura.h"

using report::Align;

namespace {
// These are the x positions of the three column separators, shared by the title and the detail so
// their rules line up. The name runs up to 83, ABICAB up to 111, the account number up to 156, and
// the balance comes after that.
const double kSep[] = {83, 111, 156};
}

TQrQuadraturaBancheChiusura::TQrQuadraturaBancheChiusura(TdmChiusura& dm,
                                                         const DatiStampaChiusura& dati)
    : dati_(dati), source_(dm.TbBanche) {
    const auto [f10, b10, b11, b12] = StileStampaChiusura::Caratteri();
    const double w = StileStampaChiusura::kLarghezza;
    StileStampaChiusura::Prepara(r_, QStringLiteral("QuadraturaBancheChiusura"), source_);

    report::Band& t = r_.title;
    t.setHeight(14);
    t.text(0, 0, QStringLiteral("RIEPILOGO DELLE BANCHE"), b10, Align::Center, w);
    t.hline(6);
    t.box(QRectF(0, 8, w, 6));
    for (double x : kSep)
        t.vline(x, 8, 14);
    t.text(1, 8.8, QStringLiteral("Denominazione Istituto di Credito"), b10);
    t.text(85, 8.8, QStringLiteral("ABICAB"), b10, Align::Center, 25);
    t.text(112, 8.8, QStringLiteral("Numero di CC"), b10);
    t.text(160, 8.8, QStringLiteral("Saldo"), b10, Align::Right, 28);

    report::Band& d = r_.detail;
    // The detail frame has no top side. The bottom of the title's box closes the first line, and
    // each line's bottom edge closes the line after it.
    d.setHeight(5).frame(report::SideLeft | report::SideRight | report::SideBottom);
    for (double x : kSep)
        d.vline(x);
    d.field(1, 0.5, 81, QStringLiteral("Descrizione"), f10);
    d.field(85, 0.5, 25, QStringLiteral("ABICAB"), f10, Align::Center);
    d.field(112, 0.5, 41, QStringLiteral("NumeroCC"), f10);
    d.field(160, 0.5, 28, QStringLiteral("Saldo"), f10, Align::Right, QStringLiteral("#,##0.00"),
            QStringLiteral("0,00"));

    report::Band& s = r_.summary;
    // The totals start a new page after the list of accounts.
    s.newPage = true;
    s.setHeight(20);
    s.box(QRectF(0, 0, w, 7));
    s.text(2, 1.2, QStringLiteral("TOTALE BANCHE"), b10);
    s.text(140, 1.2, dati_.figure.TotaleBanche, b10, Align::Right, 48);
    s.box(QRectF(0, 10, w, 8));
    s.text(2, 11.3, QStringLiteral("TOTALE GENERALE (Cassa + Banche)"), b11);
    s.text(140, 11.3, dati_.figure.TotaleGenerale, b11, Align::Right, 48).color = Qt::red;
}
