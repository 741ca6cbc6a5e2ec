/*
 * Implements the report model's helpers: line height, row lookup for band callbacks, and builders
 * that add items to a band or groups to a report. Each builder fills one BandItem, appends it to
 * the band's items and returns a reference to the stored copy, so the caller can go on setting its
 * colour or other fields.
 */
#include "Report.h"

namespace report {

double lineHeight(const Font& f) {
    // Points to millimetres, then 1.2 for the leading: a 10 pt font gives 10 × 25.4 / 72 ≈ 3.53
    // mm, and × 1.2 ≈ 4.23 mm per line.
    return f.size * 25.4 / 72.0 * 1.2;
}

QVariant Context::value(const QString& field) const {
    if (!source_)
        return {};
    // An unknown name gives -1 from fieldIndex, which valueAt turns into an empty QVariant.
    return valueAt(source_->fieldIndex(field));
}

QVariant Context::valueAt(int field) const {
    if (!source_ || field < 0)
        return {};
    // While a footer prints, the held row takes precedence over the source, whose cursor has
    // already moved to the next group's first row.
    if (held_)
        return held_->value(field);
    return source_->value(field);
}

namespace {
BandItem textItem(BandItem::Kind kind, double x, double y, double width, const Font& font,
                  Align align) {
    BandItem it;
    it.kind = kind;
    // Text items are one line high in their font; a width of 0 is kept as given and means as wide
    // as the text.
    it.rect = QRectF(x, y, width, lineHeight(font));
    it.font = font;
    it.align = align;
    return it;
}
} // namespace

BandItem& Band::text(double x, double y, const QString& t, const Font& font, Align align,
                     double width) {
    BandItem it = textItem(BandItem::Kind::Text, x, y, width, font, align);
    it.text = t;
    items.push_back(it);
    // The reference points into the items vector, so adding another item to the same band can
    // reallocate it; finish adjusting this item before the next add.
    return items.back();
}

BandItem& Band::field(double x, double y, double width, const QString& f, const Font& font,
                      Align align, const QString& format, const QString& nullText) {
    BandItem it = textItem(BandItem::Kind::Field, x, y, width, font, align);
    it.field = f;
    it.format = format;
    it.nullText = nullText;
    items.push_back(it);
    return items.back();
}

BandItem& Band::computed(double x, double y, double width, TextFunction f, const Font& font,
                         Align align) {
    BandItem it = textItem(BandItem::Kind::Computed, x, y, width, font, align);
    it.compute = std::move(f);
    items.push_back(it);
    return items.back();
}

BandItem& Band::sum(double x, double y, double width, const QString& f, const Font& font,
                    Align align, const QString& format) {
    BandItem it = textItem(BandItem::Kind::Sum, x, y, width, font, align);
    it.field = f;
    it.format = format;
    items.push_back(it);
    return items.back();
}

BandItem& Band::pageNumber(double x, double y, double width, const QString& prefix,
                           const Font& font, Align align) {
    BandItem it = textItem(BandItem::Kind::PageNumber, x, y, width, font, align);
    it.text = prefix;
    items.push_back(it);
    return items.back();
}

BandItem& Band::hline(double y, double x1, double x2, double pen) {
    BandItem it;
    it.kind = BandItem::Kind::Line;
    // A negative x2 is stored unchanged as the rect's right end.
    it.rect = QRectF(QPointF(x1, y), QPointF(x2, y));
    it.pen = pen;
    items.push_back(it);
    return items.back();
}

BandItem& Band::vline(double x, double y1, double y2, double pen) {
    BandItem it;
    it.kind = BandItem::Kind::Line;
    it.rect = QRectF(QPointF(x, y1), QPointF(x, y2));
    it.pen = pen;
    items.push_back(it);
    return items.back();
}

BandItem& Band::box(const QRectF& rect, int sides, double pen) {
    BandItem it;
    it.kind = BandItem::Kind::Frame;
    it.rect = rect;
    it.sides = sides;
    it.pen = pen;
    items.push_back(it);
    return items.back();
}

QSizeF Report::paper() const {
    // Landscape swaps the measures: the A4 default of 210 × 297 becomes 297 × 210.
    return orientation == Orientation::Landscape ? paperSize.transposed() : paperSize;
}

// Groups are appended innermost last. The returned reference is invalidated by the next addGroup,
// since the vector may reallocate.
Group& Report::addGroup(const QString& keyField) {
    groups.emplace_back();
    groups.back().keyField = keyField;
    return groups.back();
}

} // namespace report
