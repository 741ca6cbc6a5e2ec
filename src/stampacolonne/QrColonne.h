#pragma once
#include "Report.h"

#include <QString>
#include <memory>

class QDate;
class TDmStampaColonne;
struct ColonneSelection;
namespace report {
class DatasetRowSource;
}

// The column report: A4 landscape, one page group per ledger column (heading with the
// agency, the column and the page number; one line per column line; the column's totals),
// on the lines of QColonne.
class TQrColonne {
public:
    struct Heading {
        QString citta;       // the agency's city
        bool limits = false; // "Con limiti Data" ticked
        QString dal, al;     // the texts of the two date fields
    };

    TQrColonne(TDmStampaColonne* dm, const Heading& heading);
    ~TQrColonne();

    report::Report& report() { return report_; }
    // "Operazioni su colonna " + the current line's column name (+ " dal ... al ...").
    QString HeadingText() const;

    // The name of the report of a selection, for its print job, its PDF title and the file
    // the PDF-file printer writes: the column (and the reason), the desks ("123" for "*") and
    // the dates (both limits, or today's date without limits); "storico" on the history
    // archives. "colonne-AGEN-cassa1-2001-12-01-2001-12-05", "colonne-TUTTE-cassa123-2001-12-12".
    static QString DocumentName(const ColonneSelection& s, bool history, const QDate& today);

    // The PDF file of the report, kept out of the folders of the aliases and of the
    // configuration; false with an Italian message when it cannot be written.
    bool WritePdf(const QString& path, int* pages = nullptr, QString* error = nullptr);
    // The laid-out pages as text.
    QString Dump();

private:
    void build();
    TDmStampaColonne* dm_;
    Heading heading_;
    QString headingText_; // of the column being printed, set as its heading first prints
    std::unique_ptr<report::DatasetRowSource> source_;
    report::Report report_;
};
