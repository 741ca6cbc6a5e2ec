/*
 * Builds the availability report over the data set Qdisponibilita: one line per row with its group
 * and Tot, and a summary showing the total held in TotaleDisponibilita. The total is reset before
 * each run, grows as each line prints and is read when the summary is drawn, so the result depends
 * on that order.
 */
#include "QRDisponibilita.h"

#include "DmChiusura.h"

#include "foundation/NemboLib.h"

using report::Align;

TQRDisponibilita::TQRDisponibilita(TdmChiusura& dm, const DatiStampaChiusura& dati)
    : dati_(dati), source_(dm.Qdisponibilita) {
    const auto [f10, b10, b11, b12] = StileStampaChiusura::Caratteri();
    const double w = StileStampaChiusura::kLarghezza;
    StileStampaChiusura::Prepara(r_, QStringLiteral("Disponibilita"), source_);
    // Reset at the start of every run, so printing the same report twice does not double the
    // total.
    r_.beforeReport = [this] { TotaleDisponibilita = 0; };

    report::Band& t = r_.title;
    t.setHeight(25);
    StileStampaChiusura::Intestazione(
        t, dati_,
        QStringLiteral("PROSPETTO DISPONIBILITA' DELLA CASSA %1 IN DATA %2")
            .arg(dati_.cassa)
            .arg(dati_.dataChiusura));
    t.text(0, 13, QStringLiteral("DISPONIBILITA'"), b10, Align::Center, w);
    t.box(QRectF(0, 19, 150, 6));
    t.vline(110, 19, 25);
    t.text(2, 19.8, QStringLiteral("Descrizione"), b10);
    t.text(112, 19.8, QStringLiteral("Saldo"), b10, Align::Right, 36);

    report::Band& d = r_.detail;
    d.setHeight(5);
    d.box(QRectF(0, 0, 150, 5), report::SideLeft | report::SideRight | report::SideBottom);
    d.vline(110);
    d.computed(
        2, 0.5, 106,
        [](const report::Context& c) {
            return QStringLiteral("Disponibilità totale ") +
                   c.value(QStringLiteral("Gruppo")).toString();
        },
        f10);
    d.field(112, 0.5, 36, QStringLiteral("Tot"), f10, Align::Right, QStringLiteral("#,##0.00"),
            QStringLiteral("0,00"));
    d.beforePrint = [this](const report::Context& c) {
        // A row whose Tot is null adds 0; for example rows of 1000 and 250.5 leave 1250.5 for the
        // summary. Returning true lets every row print.
        TotaleDisponibilita += c.value(QStringLiteral("Tot")).toDouble();
        return true;
    };

    report::Band& s = r_.summary;
    s.setHeight(9);
    s.text(2, 2, QStringLiteral("TOTALE"), b10);
    auto totale = [this](const report::Context&) {
        return FormatFloat(QStringLiteral("#,##0.00"), TotaleDisponibilita);
    };
    s.computed(108, 1.8, 40, totale, b11, Align::Right);
    // The same total a second time, further right and in red.
    s.computed(150, 1.8, 40, totale, b11, Align::Right).color = Qt::red;
}
