#include "StampaChiusura.h"

#include "foundation/NemboLib.h"
#include "foundation/Settings.h"

#include "report/OutputPlaces.h"
#include "report/Print.h"
#include "store/StoreError.h"

#include <QDate>
#include <QDir>
#include <QFile>

namespace StampaChiusura {

QString NomeLavoro(TQrCompostoChiusura::Modo modo) {
    return modo == TQrCompostoChiusura::Modo::Chiusura ? QStringLiteral("chiusura")
                                                       : QStringLiteral("disponibilita");
}

QString Stampa(TQrCompostoChiusura::Modo modo, TdmChiusura& dm, const DatiStampaChiusura& dati,
               const QString& stampante) {
    TQrCompostoChiusura composto(modo, dm, dati);
    QString pdf;
    if (stampante == QLatin1String(kPdfPrinterName)) {
        const QString dir = Settings::pdfDir();
        pdf =
            report::pdfFileName(dir, NomeLavoro(modo), QString::number(dati.cassa),
                                QDate::fromString(dati.dataChiusura, QStringLiteral("dd/MM/yyyy")));
    }
    int pagine = 0;
    QString errore;
    if (!report::print(composto.reports(), pdf.isEmpty() ? stampante : QString(), pdf, &pagine,
                       &errore, report::suiteOutputRules()))
        throw store::StoreError(errore.isEmpty() ? QStringLiteral("Stampa non riuscita.") : errore);
    return pagine > 0 && QFile::exists(pdf) ? pdf : QString();
}

} // namespace StampaChiusura
