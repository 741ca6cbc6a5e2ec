/*
 * Lays out a desk's closing summary over the data set TbColonneTmp: a title with the header, seal,
 * last registration number and column headings, one detail line per column with its entries, exits
 * and balance, and a summary. The summary's figures come as ready strings from dati_.figure, not
 * from the printed rows, so the totals show whatever ClosingFigures holds. The separators in kSep
 * are shared by title, detail and summary so the three grids line up.
 */
#include "QRQuadraturaCassaChiusura.h"

#include "DmChiusura.h"

#include "foundation/NemboLib.h"

using report::Align;

namespace {
// right edges of the columns: code | description | entries | exits | balance
const double kSep[] = {17, 102, 132, 162};
} // namespace

TQRQuadraturaCassaChiusura::TQRQuadraturaCassaChiusura(TdmChiusura& dm,
                                                       const DatiStampaChiusura& dati)
    : dm_(dm), dati_(dati), source_(dm.TbColonneTmp) {
    const auto [f10, b10, b11, b12] = StileStampaChiusura::Caratteri();
    const double w = StileStampaChiusura::kLarghezza;
    StileStampaChiusura::Prepara(r_, QStringLiteral("QuadraturaCassaChiusura"), source_);
    // the registration counter as it stands when the report is laid out: the number of the
    // desk's last registration, before the carry-forward changes the counters
    r_.beforeReport = [this] {
        // For example, with 58 as the desk's next registration number the title prints 57.
        NumeroUltimaOperazione = NextRegistrationNumber(dm_.TbAge, dati_.cassa) - 1;
    };

    report::Band& t = r_.title;
    t.setHeight(43);
    StileStampaChiusura::Intestazione(
        t, dati_,
        QStringLiteral("CASSA %1: RIEPILOGO CHIUSURA DEL %2 CON RIPRESA SALDI AL %3")
            .arg(dati_.cassa)
            .arg(dati_.dataChiusura, dati_.dataApertura));
    // the start of the closed day's seal, which a later check of the archives recomputes
    t.text(0, 0, QStringLiteral("Sigillo: ") + dati_.figure.Sigillo, f10, Align::Right, w);
    t.hline(13);
    t.text(0, 14.5, QStringLiteral("CONTROLLO QUADRATURA"), b12, Align::Center, w);
    t.hline(21);
    t.computed(
        0, 22.5, 0,
        [this](const report::Context&) {
            return QStringLiteral("NUMERO ULTIMA OPERAZIONE: ") +
                   QString::number(NumeroUltimaOperazione);
        },
        b10);
    t.hline(28.5);
    t.text(0, 30.5, QStringLiteral("RIEPILOGO COLONNE"), b10, Align::Center, w);
    // The heading box runs from 37 to 43, the bottom of the 43-high title, so the detail lines
    // start right under it.
    t.box(QRectF(0, 37, w, 6));
    for (double x : kSep)
        t.vline(x, 37, 43);
    t.text(2, 37.8, QStringLiteral("COL."), b10);
    t.text(19, 37.8, QStringLiteral("Descrizione"), b10);
    t.text(104, 37.8, QStringLiteral("Entrata"), b10, Align::Right, 24);
    t.text(134, 37.8, QStringLiteral("Uscita"), b10, Align::Right, 22);
    t.text(166, 37.8, QStringLiteral("Saldo"), b10, Align::Right, 21);

    report::Band& d = r_.detail;
    d.setHeight(5).frame(report::SideLeft | report::SideRight | report::SideBottom);
    for (double x : kSep)
        d.vline(x);
    const QString euro = QStringLiteral("#,##0.00");
    d.field(2, 0.5, 13, QStringLiteral("Colonna"), f10);
    d.field(19, 0.5, 0, QStringLiteral("DsCol"), f10);
    // Each amount ends a few units short of its separator: 104 plus 24 ends at 128 against the
    // line at 132.
    d.field(104, 0.5, 24, QStringLiteral("ColonnaEntrata"), f10, Align::Right, euro,
            QStringLiteral("0,00"));
    d.field(134, 0.5, 22, QStringLiteral("ColonnaUscita"), f10, Align::Right, euro,
            QStringLiteral("0,00"));
    d.field(166, 0.5, 21, QStringLiteral("SaldoColonna"), f10, Align::Right, euro,
            QStringLiteral("0,00"));

    const ClosingFigures& fig = dati_.figure;
    report::Band& s = r_.summary;
    s.setHeight(30);
    s.box(QRectF(0, 0, w, 6));
    // Only separators past 20 are drawn, so the line at 17 is left out and "TOTALI" sits in one
    // cell spanning code and description.
    for (double x : kSep)
        if (x > 20)
            s.vline(x, 0, 6);
    s.text(19, 0.8, QStringLiteral("TOTALI"), b10);
    s.text(104, 0.8, fig.TotaleEntrate, b10, Align::Right, 24);
    s.text(134, 0.8, fig.TotaleUscite, b10, Align::Right, 22);
    // The balance total starts at 164 with width 23, so it ends at 187, the same right edge as the
    // detail's SaldoColonna (166 plus 21).
    s.text(164, 0.6, fig.TotaleSaldo, b11, Align::Right, 23).color = Qt::red;

    // the cash situation: a box of three lines and a small table beside it
    s.box(QRectF(0, 10, 60, 18));
    s.text(0, 11.5, QStringLiteral("RIEPILOGO GENERALE"), b10, Align::Center, 60);
    s.text(0, 16.8, QStringLiteral("DELLA"), b10, Align::Center, 60);
    s.text(0, 22.1, QStringLiteral("SITUAZIONE DI CASSA"), b10, Align::Center, 60);
    // The table beside the box has a label column from 64 to 74 and three columns split at 74, 112
    // and 150 up to the full width; the lines at 16 and 22 cut its height of 18 into a heading
    // row, a lire row and a euro row.
    const double x0 = 64, xs[] = {74, 112, 150}, x1 = w;
    s.box(QRectF(x0, 10, x1 - x0, 18));
    s.hline(16, x0, x1);
    s.hline(22, x0, x1);
    for (double x : xs)
        s.vline(x, 10, 28);
    s.text(xs[0], 10.8, QStringLiteral("CONTANTI"), b10, Align::Center, xs[1] - xs[0]);
    s.text(xs[1], 10.8, QStringLiteral("ASSEGNI"), b10, Align::Center, xs[2] - xs[1]);
    s.text(xs[2], 10.8, QStringLiteral("TOTALE CASSA"), b10, Align::Center, x1 - xs[2]);
    s.text(x0 + 1, 16.8, QStringLiteral("L ."), b10);
    // Values are right-aligned 2 units short of the next separator, so cash in lire ends at 110.
    s.text(xs[0], 16.8, fig.ContantiLire, f10, Align::Right, xs[1] - xs[0] - 2);
    s.text(xs[1], 16.8, fig.AssegniLire, f10, Align::Right, xs[2] - xs[1] - 2);
    s.text(xs[2], 16.8, fig.TotaleCassaLire, b10, Align::Right, x1 - xs[2] - 2);
    s.text(x0 + 1, 22.8, QStringLiteral("€"), b10);
    s.text(xs[0], 22.8, fig.ContantiEuro, f10, Align::Right, xs[1] - xs[0] - 2);
    s.text(xs[1], 22.8, fig.AssegniEuro, f10, Align::Right, xs[2] - xs[1] - 2);
    s.text(xs[2], 22.8, fig.TotaleCassaEuro, b10, Align::Right, x1 - xs[2] - 2);
}
