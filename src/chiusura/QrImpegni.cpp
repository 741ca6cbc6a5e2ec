/*
 * Lays out the commitments report over Qimpegni. It has a title with the column headings, one
 * framed line per column with a nonzero balance, and a summary with the total. TotaleImpegni is
 * reset before each layout and grows as lines are printed. It therefore holds the full total only
 * after the detail band has run over every row.
 */
#include "QrImpegni.h"

#include "DmChiusura.h"

#include "foundation/NemboLib.h"

using report::Align;

TQrImpegni::TQrImpegni(TdmChiusura& dm, const DatiStampaChiusura& dati)
    : dati_(dati), source_(dm.Qimpegni) {
    const auto [f10, b10, b11, b12] = StileStampaChiusura::Caratteri();
    const double w = StileStampaChiusura::kLarghezza;
    StileStampaChiusura::Prepara(r_, QStringLiteral("Impegni"), source_);
    // The reset runs on every layout, so laying the report out a second time does not add the
    // balances twice.
    r_.beforeReport = [this] { TotaleImpegni = 0; };

    report::Band& t = r_.title;
    t.setHeight(12);
    t.text(0, 0, QStringLiteral("RIEPILOGO IMPEGNI E LIQUIDAZIONI"), b10, Align::Center, w);
    t.box(QRectF(0, 6, 150, 6));
    t.vline(17, 6, 12);
    t.vline(110, 6, 12);
    t.text(2, 6.8, QStringLiteral("COL."), b10);
    t.text(19, 6.8, QStringLiteral("Descrizione"), b10);
    t.text(112, 6.8, QStringLiteral("Saldo"), b10, Align::Right, 36);

    report::Band& d = r_.detail;
    d.setHeight(5);
    d.box(QRectF(0, 0, 150, 5), report::SideLeft | report::SideRight | report::SideBottom);
    d.vline(17);
    d.vline(110);
    d.field(2, 0.5, 13, QStringLiteral("Colonna"), f10);
    d.field(19, 0.5, 89, QStringLiteral("DsCol"), f10);
    d.field(112, 0.5, 36, QStringLiteral("SaldoColonna"), f10, Align::Right,
            QStringLiteral("#,##0.00"), QStringLiteral("0,00"));
    // a column without balance is not listed and adds nothing
    d.beforePrint = [this](const report::Context& c) {
        // Example: balances of 100,00, 0 and -40,00 print two lines and leave TotaleImpegni at
        // 60,00.
        const double saldo = c.value(QStringLiteral("SaldoColonna")).toDouble();
        if (saldo == 0)
            return false;
        TotaleImpegni += saldo;
        return true;
    };

    report::Band& s = r_.summary;
    s.setHeight(9);
    s.text(2, 2, QStringLiteral("TOTALE"), b10);
    // The text is computed when the summary prints, after every detail line has added its balance.
    auto totale = [this](const report::Context&) {
        return FormatFloat(QStringLiteral("#,##0.00"), TotaleImpegni);
    };
    s.computed(108, 1.8, 40, totale, b11, Align::Right);
    s.computed(150, 1.8, 40, totale, b11, Align::Right).color = Qt::red;
}
