#pragma once
#include "DatiStampaChiusura.h"

#include "report/DatasetRowSource.h"
#include "report/Report.h"

// Commitments and settlements (data set Qimpegni): only columns with a balance are printed,
// and each printed line adds its SaldoColonna to TotaleImpegni.
class TQrImpegni {
public:
    TQrImpegni(TdmChiusura& dm, const DatiStampaChiusura& dati);
    report::Report& report() { return r_; }
    double TotaleImpegni = 0;

private:
    DatiStampaChiusura dati_;
    report::DatasetRowSource source_;
    report::Report r_;
};
