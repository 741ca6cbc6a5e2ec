#pragma once
#include "DatiStampaChiusura.h"

#include "report/DatasetRowSource.h"
#include "report/Report.h"

// Availability per group of bank accounts (data set Qdisponibilita); each printed line adds
// its Tot to TotaleDisponibilita.
class TQRDisponibilita {
public:
    TQRDisponibilita(TdmChiusura& dm, const DatiStampaChiusura& dati);
    report::Report& report() { return r_; }
    double TotaleDisponibilita = 0;

private:
    DatiStampaChiusura dati_;
    report::DatasetRowSource source_;
    report::Report r_;
};
