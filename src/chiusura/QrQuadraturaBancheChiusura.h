#pragma once
#include "DatiStampaChiusura.h"

#include "report/DatasetRowSource.h"
#include "report/Report.h"

// The bank accounts of the closing (data set Banche), every account listed, then on a page
// of its own the bank total and the grand total.
class TQrQuadraturaBancheChiusura {
public:
    TQrQuadraturaBancheChiusura(TdmChiusura& dm, const DatiStampaChiusura& dati);
    report::Report& report() { return r_; }

private:
    DatiStampaChiusura dati_;
    report::DatasetRowSource source_;
    report::Report r_;
};
