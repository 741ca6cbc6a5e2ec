#pragma once
#include "DatiStampaChiusura.h"

#include <QString>
#include <QVector>
#include <memory>

namespace report {
class Report;
}
class TQRQuadraturaCassaChiusura;
class TQrQuadraturaBancheChiusura;
class TQRDisponibilita;
class TQrImpegni;
class TQrSaldiGruppi;

// The two print jobs of the closing. Closing mode: the column summary and the bank accounts;
// availability mode (main desk only): availability, commitments, availability by group, in
// this fixed order. In availability mode the composite opens its three statements and closes
// them again when it is released.
class TQrCompostoChiusura {
public:
    enum class Modo { Chiusura, Disponibilita };
    TQrCompostoChiusura(Modo modo, TdmChiusura& dm, const DatiStampaChiusura& dati);
    ~TQrCompostoChiusura();

    QVector<report::Report*> reports() const;
    // "chiusura" or "disponibilita": the job of a mode.
    static QString NomeLavoro(Modo modo);
    // The job's document name (the job, the desk and the closing date): every report of the
    // job carries it, so the print job, the PDF's title and the PDF file are named after it.
    QString NomeDocumento() const { return nomeDocumento_; }
    QString Impaginazione() const; // the laid-out pages as text

    Modo modo() const { return modo_; }
    TQrImpegni* impegni() const { return impegni_.get(); }
    TQRDisponibilita* disponibilita() const { return disponibilita_.get(); }
    TQRQuadraturaCassaChiusura* cassa() const { return cassa_.get(); }

private:
    Modo modo_;
    TdmChiusura& dm_;
    QString nomeDocumento_;
    std::unique_ptr<TQRQuadraturaCassaChiusura> cassa_;
    std::unique_ptr<TQrQuadraturaBancheChiusura> banche_;
    std::unique_ptr<TQRDisponibilita> disponibilita_;
    std::unique_ptr<TQrImpegni> impegni_;
    std::unique_ptr<TQrSaldiGruppi> saldiGruppi_;
};
