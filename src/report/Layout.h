#pragma once
#include "Report.h"

#include <QHash>
#include <functional>

namespace report {

// Lays reports out into pages of positioned items, one page at a time: each finished page
// goes to the sink and is dropped, so a report of any length takes the memory of one page.
// Several reports laid out by one Layout form one print job: each report begins on a new
// page and the page numbers run on from one report to the next.
class Layout {
public:
    using PageSink = std::function<void(const Page&)>;
    explicit Layout(PageSink sink);

    void add(Report& report); // lays the whole report out
    int pageCount() const { return pageNo_; }

    // Lays the reports out as one job; gives the number of pages.
    static int run(const QVector<Report*>& reports, const PageSink& sink);

private:
    struct Resolved {
        QHash<const BandItem*, int> fieldIndex;
        QHash<const BandItem*, double> sums;
    };
    void resolve(Band& band);
    void resetSums(Band& band);
    void addToSums();
    bool print(Band& band, bool body = true);
    void printFooter(int level);
    void keepRow();
    void place(const Band& band);
    QString itemText(const BandItem& item) const;
    void ensureSpace(double height);
    void openPage(bool reprintGroups);
    void closePage();
    double bottomLimit() const;
    QVariant groupKey(const Group& g) const;

    PageSink sink_;
    Report* r_ = nullptr;
    Context ctx_;
    Resolved res_;
    Page page_;
    bool pageOpen_ = false;
    bool bodyOnPage_ = false;
    int pageNo_ = 0;
    double y_ = 0;
    int openGroups_ = 0;        // group levels whose header has printed and footer not yet
    QVector<QVariant> lastRow_; // the row before the current one, for the footers it closes
};

} // namespace report
