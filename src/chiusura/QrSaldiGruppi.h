#pragma once
#include "DatiStampaChiusura.h"

#include "report/DatasetRowSource.h"
#include "report/Report.h"

class TQrImpegni;

// Availability per group net of its commitments (data set QSaldiGruppi), and the general
// agency's availability: TotaleSaldo less the TotaleImpegni of the commitments report, which
// is laid out before this one.
class TQrSaldiGruppi {
public:
    TQrSaldiGruppi(TdmChiusura& dm, const DatiStampaChiusura& dati, const TQrImpegni& impegni);
    report::Report& report() { return r_; }

private:
    TdmChiusura& dm_;
    DatiStampaChiusura dati_;
    const TQrImpegni& impegni_;
    report::DatasetRowSource source_;
    report::Report r_;
};
