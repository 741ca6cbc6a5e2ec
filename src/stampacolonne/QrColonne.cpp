#include "QrColonne.h"

#include "DmStampaColonne.h"

#include "DatasetRowSource.h"
#include "Output.h"
#include "OutputPlaces.h"

#include "foundation/Clock.h"
#include "store/Query.h"

#include <QDate>

using report::Align;
using report::Font;

namespace {

// Left edge and width of each column of a line, in millimetres from the band's left edge.
struct Cell {
    const char* field;
    double left, width;
    Align align;
};
const Cell kCells[] = {
    {"DataRegistrazione", 0.5, 15.6, Align::Right},
    {"Cassa", 17.5, 5.0, Align::Center},
    {"NumeroRegistrazione", 24.3, 9.8, Align::Right},
    {"Causale", 35.5, 53.7, Align::Left},
    {"ColonnaEntrata", 91.0, 16.7, Align::Right},
    {"ColonnaUscita", 109.0, 17.5, Align::Right},
    {"Saldo", 128.6, 19.3, Align::Right},
    {"DescrizioneOperazione", 150.3, 58.5, Align::Left},
    {"Polizza", 210.1, 16.7, Align::Right},
    {"Quietanza", 229.1, 16.7, Align::Right},
    {"Agente", 247.7, 7.7, Align::Right},
    {"Zona", 258.2, 7.7, Align::Right},
};
// The vertical lines between the columns.
const double kSeparators[] = {16.8,  23.4,   34.8,   90.1,   108.35, 127.55,
                              149.1, 209.45, 227.95, 246.75, 256.8};

struct Title {
    const char* text;
    double left, width; // width 0: from the left edge
};
const Title kTitles[] = {
    {"Data Reg.", 2.1, 0},    {"Cs.", 17.5, 0},
    {"N Reg.", 24.9, 0},      {"Descrizione Causale dell'Operazione", 35.5, 0},
    {"ENTRATE", 90.8, 16.9},  {"USCITE", 109.3, 16.4},
    {"SALDO", 128.6, 18.3},   {"RIFERIMENTI", 150.3, 0},
    {"POLIZZA", 209.6, 17.7}, {"TITOLO", 228.6, 17.7},
    {"AGE", 247.7, 7.7},      {"ZONA", 257.7, 8.2},
};

constexpr double kHeaderHeight = 19.0;
constexpr double kRule = 11.6;
constexpr double kDetailHeight = 5.8;
constexpr double kFooterHeight = 6.9;

// The top of a line of text of `font` centred in a strip from `top` to `bottom`.
double centred(double top, double bottom, const Font& font) {
    return top + (bottom - top - report::lineHeight(font)) / 2;
}

} // namespace

TQrColonne::TQrColonne(TDmStampaColonne* dm, const Heading& heading)
    : dm_(dm), heading_(heading),
      source_(std::make_unique<report::DatasetRowSource>(*dm->QColonne)) {
    build();
}

TQrColonne::~TQrColonne() = default;

namespace {
// A code as a part of a file name: letters and digits, anything else "_".
QString namePart(const QString& code) {
    QString out = code.trimmed();
    for (QChar& c : out)
        if (c.unicode() > 127 || !c.isLetterOrNumber())
            c = QLatin1Char('_');
    return out;
}
} // namespace

QString TQrColonne::DocumentName(const ColonneSelection& s, bool history, const QDate& today) {
    QString what = QStringLiteral("colonne");
    if (history)
        what += QStringLiteral("-storico");
    what += QLatin1Char('-') + namePart(s.colonna);
    if (!s.causale.isEmpty())
        what += QStringLiteral("-causale-") + namePart(s.causale);
    const QString desks = s.cassa == QLatin1String("*") ? QStringLiteral("123") : namePart(s.cassa);
    if (!s.limits)
        return report::documentName(what, desks, today);
    return report::documentName(what, desks, s.dal) + QLatin1Char('-') +
           s.al.toString(QStringLiteral("yyyy-MM-dd"));
}

QString TQrColonne::HeadingText() const {
    QString t = QStringLiteral("Operazioni su colonna ") + dm_->ColumnName();
    if (heading_.limits)
        t += QStringLiteral(" dal ") + heading_.dal + QStringLiteral(" al ") + heading_.al;
    return t;
}

void TQrColonne::build() {
    report::Report& r = report_;
    r.name = QStringLiteral("colonne");
    r.documentName = DocumentName(dm_->selection(), dm_->history(), Clock::today());
    r.orientation = report::Orientation::Landscape;
    r.margins = QMarginsF(10, 10, 20, 10); // bands 267 mm wide
    r.source = source_.get();

    const Font bold10 = Font::arial(10, true);
    const Font bold8 = Font::arial(8, true);
    const Font plain8 = Font::arial(8);

    // group header: a new page for every column
    report::Group& g = r.addGroup(QStringLiteral("Colonna"));
    report::Band& h = g.header;
    h.setHeight(kHeaderHeight).frame();
    h.newPage = true;
    h.reprintOnNewPage = true;
    // The heading names the column whose first line is current as it first prints; repeated
    // on a further page it keeps that name, also above totals that went over to a new page
    // after the next column's first line was read.
    h.beforePrint = [this](const report::Context&) {
        headingText_ = HeadingText();
        return true;
    };
    h.text(1.6, 0.8, QStringLiteral("ORBELIA"), bold10);
    const double second = 5.8;
    h.text(1.6, second, QStringLiteral("AGENZIA GENERALE di ") + heading_.citta, bold10);
    h.computed(
        87.8, second, 0, [this](const report::Context&) { return headingText_; }, bold10);
    h.pageNumber(238.7, second, 27.3, QStringLiteral("Pagina: "), bold10, Align::Right);
    h.hline(kRule);
    const double titles = centred(kRule, kHeaderHeight, bold8);
    for (const Title& t : kTitles)
        h.text(t.left, titles, QString::fromUtf8(t.text), bold8,
               t.width > 0 ? Align::Center : Align::Left, t.width);
    for (double x : kSeparators)
        h.vline(x, kRule);

    // one line per column line that passed the filter
    report::Band& d = r.detail;
    d.setHeight(kDetailHeight).frame(report::SideLeft | report::SideRight | report::SideBottom);
    const double y = centred(0, kDetailHeight, plain8);
    for (const Cell& c : kCells) {
        const QString field = QString::fromLatin1(c.field);
        if (field == QLatin1String("ColonnaEntrata") || field == QLatin1String("ColonnaUscita")) {
            d.field(c.left, y, c.width, field, plain8, c.align, QStringLiteral("#,##0.00"),
                    QStringLiteral("0,00"));
        } else if (field == QLatin1String("Saldo")) {
            d.field(c.left, y, c.width, field, plain8, c.align, QStringLiteral("#,##0.00"));
        } else if (field == QLatin1String("Polizza") || field == QLatin1String("Quietanza")) {
            d.computed(
                c.left, y, c.width,
                [this, field](const report::Context&) { return dm_->DisplayText(field); }, plain8,
                c.align);
        } else {
            d.field(c.left, y, c.width, field, plain8, c.align);
        }
    }
    for (double x : kSeparators)
        d.vline(x);

    // the column's totals, started again for every column
    report::Band& f = g.footer;
    f.setHeight(kFooterHeight).frame();
    const double fy = centred(0, kFooterHeight, plain8);
    f.text(57.4, fy, QStringLiteral("TOTALI COLONNA"), bold8);
    f.sum(91.0, fy, 16.7, QStringLiteral("ColonnaEntrata"), plain8);
    f.sum(109.0, fy, 17.5, QStringLiteral("ColonnaUscita"), plain8);
    f.sum(128.6, fy, 19.3, QStringLiteral("Saldo"), plain8);
}

bool TQrColonne::WritePdf(const QString& path, int* pages, QString* error) {
    return report::writePdf({&report_}, path, pages, error, report::suiteOutputRules());
}

QString TQrColonne::Dump() {
    return report::dumpReports({&report_});
}
