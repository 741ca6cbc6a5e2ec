#pragma once
#include "PageItem.h"
#include "RowSource.h"

#include <QMarginsF>
#include <functional>
#include <vector>

namespace report {

class Report;

// What a band's callbacks and computed texts see while a report is laid out. A group footer,
// and the headings printed above it when it goes over to a new page, see the last row of the
// group it closes, not the row that begins the next one.
class Context {
public:
    int pageNumber() const { return page_; }
    const Report& report() const { return *report_; }
    RowSource* source() const { return source_; }
    // A field of the current row by name (empty when there is no such field).
    QVariant value(const QString& field) const;
    // A field of the current row by its position in the source.
    QVariant valueAt(int field) const;

private:
    friend class Layout;
    const Report* report_ = nullptr;
    RowSource* source_ = nullptr;
    const QVector<QVariant>* held_ = nullptr; // the row a footer closes, while it prints
    int page_ = 0;
};

using TextFunction = std::function<QString(const Context&)>;

// An item of a band. Positions are millimetres from the band's left edge and top.
struct BandItem {
    enum class Kind { Text, Field, Computed, Sum, Line, Frame, PageNumber };
    Kind kind = Kind::Text;
    QRectF rect;          // Line: from topLeft() to bottomRight(); width 0 of a text: as wide as it
    QString text;         // Text: the text; PageNumber: what precedes the number
    QString field;        // Field, Sum
    QString format;       // number picture of a Field or Sum ("#,##0.00")
    QString nullText;     // what an empty Field prints
    TextFunction compute; // Computed
    Font font;
    Align align = Align::Left;
    QColor color = Qt::black;
    int sides = AllSides;
    double pen = 0.2;
};

// A horizontal strip of the page printed as a whole: title, page header, column header,
// group header or footer, detail, summary, page footer.
class Band {
public:
    double height = 0;  // millimetres
    int frameSides = 0; // framed sides of the whole band
    double framePen = 0.2;
    bool newPage = false;          // title, group header, summary: begins on a new page
    bool reprintOnNewPage = false; // group header: repeated at the top of each further page
    // Runs before the band prints; false leaves it out (the detail band's print condition).
    std::function<bool(const Context&)> beforePrint;
    std::vector<BandItem> items;

    bool enabled() const { return height > 0 || !items.empty(); }
    Band& setHeight(double mm) {
        height = mm;
        return *this;
    }
    Band& frame(int sides = AllSides, double pen = 0.2) {
        frameSides = sides;
        framePen = pen;
        return *this;
    }

    // A fixed text at (x, y); width 0: as wide as the text.
    BandItem& text(double x, double y, const QString& text, const Font& font,
                   Align align = Align::Left, double width = 0);
    // A field of the current row, printed by its display rule.
    BandItem& field(double x, double y, double width, const QString& field, const Font& font,
                    Align align = Align::Left, const QString& format = {},
                    const QString& nullText = {});
    // A text computed when the band prints.
    BandItem& computed(double x, double y, double width, TextFunction f, const Font& font,
                       Align align = Align::Left);
    // The sum of a field over the detail rows printed since the group began (group footer)
    // or since the report began (summary).
    BandItem& sum(double x, double y, double width, const QString& field, const Font& font,
                  Align align = Align::Right, const QString& format = QStringLiteral("#,##0.00"));
    // The page number, after `prefix`.
    BandItem& pageNumber(double x, double y, double width, const QString& prefix, const Font& font,
                         Align align = Align::Left);
    // A line across the band at y (from x1 to x2; x2 < 0: to the band's right edge).
    BandItem& hline(double y, double x1 = 0, double x2 = -1, double pen = 0.2);
    // A line down the band at x (from y1 to y2; y2 < 0: to the band's bottom).
    BandItem& vline(double x, double y1 = 0, double y2 = -1, double pen = 0.2);
    BandItem& box(const QRectF& rect, int sides = AllSides, double pen = 0.2);
};

// A grouping level: its key (a field, or a function of the row) and its header and footer.
struct Group {
    QString keyField;
    std::function<QVariant(const Context&)> key; // used when set, else keyField
    Band header;
    Band footer;
};

// A banded report: paper, margins, bands and the rows it prints.
class Report {
public:
    QString name;               // names the PDF files it is written to
    QSizeF paperSize{210, 297}; // A4, portrait measures
    Orientation orientation = Orientation::Portrait;
    QMarginsF margins{10, 10, 10, 10}; // left, top, right, bottom in millimetres
    bool printIfEmpty = false;         // a report without rows prints nothing
    // Names the print job and the PDF the report is printed in (the report, the desk and the
    // date, see documentName()); empty: the report's name.
    QString documentName;
    RowSource* source = nullptr;

    Band title;
    Band pageHeader;
    Band columnHeader;
    std::vector<Group> groups; // outermost first
    Band detail;
    Band summary;
    Band pageFooter;

    // Runs before the first band is laid out (a place to reset running totals).
    std::function<void()> beforeReport;

    QSizeF paper() const; // as oriented
    double bandWidth() const { return paper().width() - margins.left() - margins.right(); }
    Group& addGroup(const QString& keyField);
};

} // namespace report
