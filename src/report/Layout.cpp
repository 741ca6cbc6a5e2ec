/*
 * Lays out reports into pages: run passes each report to add, which walks its row source and
 * prints the bands through print and place into the current Page. closePage hands each finished
 * page to the sink. Page numbers go on counting from one report to the next. Group breaks compare
 * each row's keys with those of the previous row, and footers read a copy of the last row of their
 * group. Sums grow with each printed detail, and a group's footer sums reset when that group
 * opens.
 */
#include "Layout.h"

#include "NumberFormat.h"

namespace report {

Layout::Layout(PageSink sink) : sink_(std::move(sink)) {}

int Layout::run(const QVector<Report*>& reports, const PageSink& sink) {
    Layout l(sink);
    for (Report* r : reports)
        l.add(*r);
    return l.pageCount();
}

void Layout::resolve(Band& band) {
    for (const BandItem& it : band.items) {
        if (it.kind == BandItem::Kind::Field || it.kind == BandItem::Kind::Sum)
            res_.fieldIndex.insert(&it, r_->source ? r_->source->fieldIndex(it.field) : -1);
        if (it.kind == BandItem::Kind::Sum)
            res_.sums.insert(&it, 0.0);
    }
}

void Layout::resetSums(Band& band) {
    for (const BandItem& it : band.items)
        if (it.kind == BandItem::Kind::Sum)
            res_.sums[&it] = 0.0;
}

void Layout::addToSums() {
    for (auto it = res_.sums.begin(); it != res_.sums.end(); ++it) {
        const int f = res_.fieldIndex.value(it.key(), -1);
        if (f >= 0)
            it.value() += r_->source->value(f).toDouble(); // an empty value counts as 0
    }
}

double Layout::bottomLimit() const {
    // The lowest y a band may end at, e.g. a paper 297 high, a bottom margin of 10 and a footer 12
    // high leave 275.
    return r_->paper().height() - r_->margins.bottom() - r_->pageFooter.height;
}

void Layout::add(Report& report) {
    r_ = &report;
    ctx_.report_ = r_;
    ctx_.source_ = r_->source;
    // Indices and sums are keyed by item address, so they are rebuilt for each report.
    res_ = Resolved();
    for (Band* b : {&r_->title, &r_->pageHeader, &r_->columnHeader, &r_->detail, &r_->summary,
                    &r_->pageFooter})
        resolve(*b);
    for (Group& g : r_->groups) {
        resolve(g.header);
        resolve(g.footer);
    }
    if (r_->beforeReport)
        r_->beforeReport();
    const bool any = r_->source && r_->source->first();
    // With no source or no rows, the report prints only when printIfEmpty is set. It then prints
    // title, summary and page bands, but no groups or details.
    if (!any && !r_->printIfEmpty) {
        r_ = nullptr;
        return;
    }
    if (pageOpen_)
        closePage();
    openGroups_ = 0;
    openPage(false);
    print(r_->title);

    QVector<QVariant> keys(int(r_->groups.size()));
    bool firstRow = true;
    bool more = any;
    while (more) {
        // the outermost level whose key changed
        int changed = int(r_->groups.size());
        for (int i = 0; i < int(r_->groups.size()); ++i) {
            const QVariant k = groupKey(r_->groups[size_t(i)]);
            if (firstRow || k != keys[i]) {
                changed = std::min(changed, i);
                keys[i] = k;
            }
        }
        if (!firstRow) {
            for (int i = int(r_->groups.size()) - 1; i >= changed; --i)
                printFooter(i);
        }
        for (int i = changed; i < int(r_->groups.size()); ++i) {
            Group& g = r_->groups[size_t(i)];
            resetSums(g.footer);
            // openGroups_ counts the headers a page break reprints. The header being printed is
            // not yet among them, so a break just before it does not print it twice.
            openGroups_ = i;
            if (g.header.newPage && bodyOnPage_) {
                closePage();
                openPage(true);
            }
            print(g.header);
            openGroups_ = i + 1;
        }
        firstRow = false;
        // A detail rejected by its condition neither prints nor adds to the sums.
        if (!r_->detail.beforePrint || r_->detail.beforePrint(ctx_)) {
            addToSums();
            print(r_->detail);
        }
        // The row is copied only when there are groups, since only footers read it through held_.
        if (!r_->groups.empty())
            keepRow();
        more = r_->source->next();
    }
    if (any) {
        // After the last row every open group closes, innermost first.
        for (int i = int(r_->groups.size()) - 1; i >= 0; --i)
            printFooter(i);
    }
    lastRow_.clear();
    // No group is open for the summary, so a page break before it reprints no group header.
    openGroups_ = 0;
    if (r_->summary.newPage && bodyOnPage_) {
        closePage();
        openPage(false);
    }
    print(r_->summary);
    closePage();
    r_ = nullptr;
}

// A footer prints after the row that begins the next group has been read: it and the
// headings it takes with it to a new page read the last row of its own group.
void Layout::printFooter(int level) {
    // This level counts as open while its footer prints, so a page break inside the footer repeats
    // this group's header and the outer ones.
    openGroups_ = level + 1;
    ctx_.held_ = &lastRow_;
    print(r_->groups[size_t(level)].footer);
    ctx_.held_ = nullptr;
    openGroups_ = level;
}

void Layout::keepRow() {
    const int n = r_->source->fieldCount();
    lastRow_.resize(std::max(n, 0));
    for (int i = 0; i < n; ++i)
        lastRow_[i] = r_->source->value(i);
}

QVariant Layout::groupKey(const Group& g) const {
    if (g.key)
        return g.key(ctx_);
    return ctx_.value(g.keyField);
}

// Prints a band at the current position, on a new page when it does not fit.
// The detail band's condition has been asked by the caller.
bool Layout::print(Band& band, bool body) {
    if (!band.enabled())
        return false;
    if (&band != &r_->detail && band.beforePrint && !band.beforePrint(ctx_))
        return false;
    ensureSpace(band.height);
    place(band);
    if (body)
        bodyOnPage_ = true;
    return true;
}

void Layout::ensureSpace(double height) {
    // A band that does not fit moves to a new page only when the page already holds body bands. On
    // a page of headings alone it prints even if it overflows, so a band taller than the page
    // cannot force page after page. The 1e-9 lets a band that ends exactly at the limit fit
    // despite rounding.
    if (y_ + height <= bottomLimit() + 1e-9 || !bodyOnPage_)
        return;
    closePage();
    openPage(true);
}

void Layout::openPage(bool reprintGroups) {
    ++pageNo_;
    ctx_.page_ = pageNo_;
    page_ = Page();
    page_.number = pageNo_;
    page_.paper = r_->paper();
    page_.orientation = r_->orientation;
    page_.report = r_->name;
    pageOpen_ = true;
    bodyOnPage_ = false;
    y_ = r_->margins.top();
    // Page and column headers pass body false, so they never count as content for ensureSpace.
    print(r_->pageHeader, false);
    print(r_->columnHeader, false);
    if (reprintGroups) {
        for (int i = 0; i < openGroups_; ++i) {
            Band& h = r_->groups[size_t(i)].header;
            if (h.reprintOnNewPage && h.enabled()) {
                // Reprinted headers go straight to place: no condition, no space check, and the
                // page is not marked as holding body bands.
                place(h);
            }
        }
    }
}

void Layout::closePage() {
    if (!pageOpen_)
        return;
    if (r_ && r_->pageFooter.enabled()) {
        // The page footer is pinned to the bottom whatever the current y.
        y_ = r_->paper().height() - r_->margins.bottom() - r_->pageFooter.height;
        place(r_->pageFooter);
    }
    pageOpen_ = false;
    if (sink_)
        sink_(page_);
    page_.items.clear();
}

QString Layout::itemText(const BandItem& it) const {
    switch (it.kind) {
    case BandItem::Kind::Text:
        return it.text;
    case BandItem::Kind::Field: {
        const int f = res_.fieldIndex.value(&it, -1);
        return displayText(ctx_.valueAt(f), it.format, it.nullText);
    }
    case BandItem::Kind::Computed:
        return it.compute ? it.compute(ctx_) : QString();
    case BandItem::Kind::Sum:
        // A Sum without a format uses #,##0.00, e.g. 1234.5 shows as 1,234.50.
        return formatNumber(it.format.isEmpty() ? QStringLiteral("#,##0.00") : it.format,
                            res_.sums.value(&it));
    case BandItem::Kind::PageNumber:
        // For example, the text "Pagina " on page 3 gives "Pagina 3".
        return it.text + QString::number(pageNo_);
    default:
        return {};
    }
}

void Layout::place(const Band& band) {
    const double x0 = r_->margins.left();
    const double y0 = y_;
    const double width = r_->bandWidth();
    if (band.frameSides) {
        PageItem f;
        f.kind = PageItem::Kind::Frame;
        f.rect = QRectF(x0, y0, width, band.height);
        f.sides = band.frameSides;
        f.pen = band.framePen;
        page_.items.append(f);
    }
    for (const BandItem& it : band.items) {
        PageItem p;
        p.color = it.color;
        p.pen = it.pen;
        switch (it.kind) {
        case BandItem::Kind::Line: {
            const QPointF a = it.rect.topLeft();
            QPointF b = it.rect.bottomRight();
            // A negative end coordinate stretches the line to the band's full width or height,
            // e.g. rect (0,5) to (-1,5) draws a rule across the band at y 5.
            if (b.x() < 0)
                b.setX(width);
            if (b.y() < 0)
                b.setY(band.height);
            p.kind = PageItem::Kind::Line;
            p.rect = QRectF(QPointF(x0 + a.x(), y0 + a.y()), QPointF(x0 + b.x(), y0 + b.y()));
            break;
        }
        case BandItem::Kind::Frame:
            p.kind = PageItem::Kind::Frame;
            p.rect = it.rect.translated(x0, y0);
            p.sides = it.sides;
            break;
        default:
            p.kind = PageItem::Kind::Text;
            p.rect = it.rect.translated(x0, y0);
            p.text = itemText(it);
            p.font = it.font;
            p.align = it.align;
            // An empty text adds no item to the page.
            if (p.text.isEmpty())
                continue; // nothing to print
            break;
        }
        page_.items.append(p);
    }
    // y always advances by the band's height, whatever its items.
    y_ += band.height;
}

} // namespace report
