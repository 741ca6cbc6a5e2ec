#pragma once
#include "ClosingFigures.h"

#include <QDateTime>
#include <QString>

class TdmChiusura;

// What the closing reports read besides their data sets: the closing figures, the cash desk,
// the two date texts of the closing window and the moment of printing.
struct DatiStampaChiusura {
    int cassa = 0;
    ClosingFigures figure;
    QString dataChiusura; // the closing-date field's text
    QString dataApertura; // the opening-date field's text
    QDateTime momento;    // printed as "Data/Ora: "
};

namespace StileStampaChiusura {
// "dd/MM/yyyy hh.mm.ss" of the print moment
QString DataOra(const QDateTime& momento);
} // namespace StileStampaChiusura
