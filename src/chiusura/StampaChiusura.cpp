/*
 * Builds the composite for a mode and prints its reports in one job. For the PDF-file printer, the
 * job is written into a file named after the composite's document name; for any other printer, the
 * job goes to that printer. A failure becomes a StoreError.
 */
#include "StampaChiusura.h"

#include "foundation/NemboLib.h"
#include "foundation/Settings.h"

#include "report/OutputPlaces.h"
#include "report/Print.h"
#include "store/StoreError.h"

#include <QDir>
#include <QFile>

namespace StampaChiusura {

QString NomeLavoro(TQrCompostoChiusura::Modo modo) {
    return TQrCompostoChiusura::NomeLavoro(modo);
}

QString Stampa(TQrCompostoChiusura::Modo modo, TdmChiusura& dm, const DatiStampaChiusura& dati,
               const QString& stampante) {
    TQrCompostoChiusura composto(modo, dm, dati);
    QString pdf;
    // With a PDF path, the printer name passed on is empty, so only the file is written.
    if (stampante == QLatin1String(kPdfPrinterName)) {
        const QString dir = Settings::pdfDir();
        pdf = report::pdfFileName(dir, composto.NomeDocumento());
    }
    int pagine = 0;
    QString errore;
    if (!report::print(composto.reports(), pdf.isEmpty() ? stampante : QString(), pdf, &pagine,
                       &errore, report::suiteOutputRules()))
        throw store::StoreError(errore.isEmpty() ? QStringLiteral("Stampa non riuscita.") : errore);
    // For a system printer pdf is empty and QFile::exists fails, so the result is empty. It is
    // also empty when no page was produced.
    return pagine > 0 && QFile::exists(pdf) ? pdf : QString();
}

} // namespace StampaChiusura
