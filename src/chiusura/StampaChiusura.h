#pragma once
#include "QrCompostoChiusura.h"

#include <QString>

// The closing's print jobs on a printer of the printer list.
namespace StampaChiusura {

// Prints the job of `modo` on `stampante`: a system printer, or the PDF-file printer, which
// writes into the PDF folder of the settings under a name made of the job, the desk and the
// closing date. Gives the PDF file written (empty for a system printer, and when the job had
// nothing to print). Throws store::StoreError with the reason when printing fails.
QString Stampa(TQrCompostoChiusura::Modo modo, TdmChiusura& dm, const DatiStampaChiusura& dati,
               const QString& stampante);

// "chiusura" or "disponibilita": names the PDF files of the two jobs.
QString NomeLavoro(TQrCompostoChiusura::Modo modo);

} // namespace StampaChiusura
