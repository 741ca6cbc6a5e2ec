#pragma once
#include "Report.h"

#include <QString>
#include <memory>

class TDmStampaColonne;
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

    // The PDF file of the report, kept out of the folders of the aliases and of the
    // configuration; false with an Italian message when it cannot be written.
    bool WritePdf(const QString& path, int* pages = nullptr, QString* error = nullptr);
    // The laid-out pages as text.
    QString Dump();

private:
    void build();
    TDmStampaColonne* dm_;
    Heading heading_;
    std::unique_ptr<report::DatasetRowSource> source_;
    report::Report report_;
};
