#pragma once
#include <QColor>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QVector>

namespace report {

enum class Orientation { Portrait, Landscape };
enum class Align { Left, Center, Right };

// Sides of a frame.
enum Side { SideLeft = 1, SideTop = 2, SideRight = 4, SideBottom = 8, AllSides = 15 };

// A font of the printed page. "Arial" is painted with its metric twin, Liberation Sans.
struct Font {
    QString family = QStringLiteral("Arial");
    double size = 10; // points
    bool bold = false;
    bool italic = false;

    static Font arial(double size, bool bold = false) {
        Font f;
        f.size = size;
        f.bold = bold;
        return f;
    }
    bool operator==(const Font& o) const {
        return family == o.family && size == o.size && bold == o.bold && italic == o.italic;
    }
};

// Height of one line of text in millimetres: the font's size and a fifth for the leading.
double lineHeight(const Font& f);

// One positioned item of a laid-out page. Coordinates are millimetres from the top-left
// corner of the paper.
struct PageItem {
    enum class Kind { Text, Line, Frame };
    Kind kind = Kind::Text;
    // Text: the box the text is aligned in (width 0: as wide as the text, from the left
    // edge); Frame: the box; Line: from topLeft() to bottomRight().
    QRectF rect;
    QString text;
    Font font;
    Align align = Align::Left;
    QColor color = Qt::black;
    int sides = AllSides; // Frame
    double pen = 0.2;     // line width in millimetres, for lines and frames
};

// A laid-out page: its number in the print job, its paper and its items.
struct Page {
    int number = 0;
    QSizeF paper; // millimetres, as the page is oriented
    Orientation orientation = Orientation::Portrait;
    QString report; // name of the report the page belongs to
    QVector<PageItem> items;
};

} // namespace report
