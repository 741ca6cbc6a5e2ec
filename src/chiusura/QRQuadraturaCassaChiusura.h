#pragma once
#include "DatiStampaChiusura.h"

#include "report/DatasetRowSource.h"
#include "report/Report.h"

// Column summary and cash situation of the closing (data set ColonneTmp): the title with the
// last registration's number, one line per column, the totals and the drawer's situation.
class TQRQuadraturaCassaChiusura {
public:
    TQRQuadraturaCassaChiusura(TdmChiusura& dm, const DatiStampaChiusura& dati);
    report::Report& report() { return r_; }
    int NumeroUltimaOperazione = 0; // read when the report is laid out

private:
    TdmChiusura& dm_;
    DatiStampaChiusura dati_;
    report::DatasetRowSource source_;
    report::Report r_;
};
