/*
 * Builds the reports of one closing job and gives them all one document name. The constructor
 * opens the data sets the chosen mode reads and then creates that mode's reports. reports() hands
 * them out in print order. In availability mode the destructor closes the three statements the
 * constructor opened. The group report keeps a reference to the commitments report, because its
 * summary reads the total that the commitments report adds up while it is laid out.
 */
#include "QrCompostoChiusura.h"

#include "DmChiusura.h"
#include "QRDisponibilita.h"
#include "QRQuadraturaCassaChiusura.h"
#include "QrImpegni.h"
#include "QrQuadraturaBancheChiusura.h"
#include "QrSaldiGruppi.h"

#include "report/Output.h"

#include <QDate>

TQrCompostoChiusura::TQrCompostoChiusura(Modo modo, TdmChiusura& dm, const DatiStampaChiusura& dati)
    : modo_(modo), dm_(dm) {
    // Closing mode opens each of its two tables only when it is not open yet, and leaves both open
    // afterwards.
    if (modo_ == Modo::Chiusura) {
        if (!dm_.TbColonneTmp.active())
            dm_.TbColonneTmp.open();
        if (!dm_.TbBanche.active())
            dm_.TbBanche.open();
        cassa_ = std::make_unique<TQRQuadraturaCassaChiusura>(dm_, dati);
        banche_ = std::make_unique<TQrQuadraturaBancheChiusura>(dm_, dati);
    } else {
        // Each statement is closed before it is opened, so each is opened again for this job even
        // when it was already open.
        dm_.Qimpegni.close();
        dm_.Qdisponibilita.close();
        dm_.QSaldiGruppi.close();
        dm_.Qimpegni.open();
        dm_.Qdisponibilita.open();
        dm_.QSaldiGruppi.open(); // opens QDisponibilita2 as well
        disponibilita_ = std::make_unique<TQRDisponibilita>(dm_, dati);
        impegni_ = std::make_unique<TQrImpegni>(dm_, dati);
        // impegni_ must exist before the group report is created, because that report holds a
        // reference to it.
        saldiGruppi_ = std::make_unique<TQrSaldiGruppi>(dm_, dati, *impegni_);
    }
    nomeDocumento_ =
        report::documentName(NomeLavoro(modo_), QString::number(dati.cassa),
                             QDate::fromString(dati.dataChiusura, QStringLiteral("dd/MM/yyyy")));
    // Every report carries the same name, so the print job and the PDF of a job share one title.
    for (report::Report* r : reports())
        r->documentName = nomeDocumento_;
}

QString TQrCompostoChiusura::NomeLavoro(Modo modo) {
    return modo == Modo::Chiusura ? QStringLiteral("chiusura") : QStringLiteral("disponibilita");
}

// The reports go first, then the statements they read. A failure to close is only logged, so no
// exception leaves the destructor.
TQrCompostoChiusura::~TQrCompostoChiusura() {
    cassa_.reset();
    banche_.reset();
    saldiGruppi_.reset();
    impegni_.reset();
    disponibilita_.reset();
    if (modo_ == Modo::Disponibilita) {
        try {
            dm_.QSaldiGruppi.close();
            dm_.Qdisponibilita.close();
            dm_.Qimpegni.close();
        } catch (const std::exception& e) {
            qWarning("Interrogazioni della disponibilità non chiuse: %s", e.what());
        }
    }
}

QVector<report::Report*> TQrCompostoChiusura::reports() const {
    if (modo_ == Modo::Chiusura)
        return {&cassa_->report(), &banche_->report()};
    // the group report's summary uses the commitments total: it comes after them
    return {&disponibilita_->report(), &impegni_->report(), &saldiGruppi_->report()};
}

QString TQrCompostoChiusura::Impaginazione() const {
    return report::dumpReports(reports());
}
