/*
 * Lays out availability by group over QSaldiGruppi, one line per group with its Diff, and a
 * summary with the agency's availability. The summary reads TotaleImpegni from the commitments
 * report when it prints. That report must therefore be laid out first, and the composite's order
 * keeps it first.
 */
#include "QrSaldiGruppi.h"

#include "DmChiusura.h"
#include "QrImpegni.h"

#include "foundation/NemboLib.h"

using report::Align;

TQrSaldiGruppi::TQrSaldiGruppi(TdmChiusura& dm, const DatiStampaChiusura& dati,
                               const TQrImpegni& impegni)
    : dm_(dm), dati_(dati), impegni_(impegni), source_(dm.QSaldiGruppi) {
    const auto [f10, b10, b11, b12] = StileStampaChiusura::Caratteri();
    StileStampaChiusura::Prepara(r_, QStringLiteral("SaldiGruppi"), source_);

    r_.title.setHeight(3);
    r_.title.hline(1);

    report::Band& d = r_.detail;
    d.setHeight(7);
    d.computed(
        2, 1, 120,
        [](const report::Context& c) {
            return QStringLiteral("Disponibilità c/o conti ") +
                   c.value(QStringLiteral("Gruppo")).toString();
        },
        b10);
    d.field(130, 0.8, 60, QStringLiteral("Diff"), b11, Align::Right, QStringLiteral("#,##0.00"),
            QStringLiteral("0,00"));

    report::Band& s = r_.summary;
    s.setHeight(9);
    s.text(2, 2, QStringLiteral("Disponibilità di AGENZIA GENERALE"), b10);
    s.computed(
        130, 1.8, 60,
        [this](const report::Context&) {
            // Example: a TotaleSaldo of 1.000,00 with commitments of 250,00 prints 750,00.
            return FormatFloat(QStringLiteral("#,##0.00"),
                               dm_.TotaleSaldo - impegni_.TotaleImpegni);
        },
        b11, Align::Right);
}
