#pragma once
#include <QObject>
#include <QString>

namespace store {
class Table;
}

// Data module of the accounting link: the record being prepared (CogeTmp), the accounting
// reasons and their two-rows-per-reason search list, the chart of accounts, the agency
// header and the accounting archive Coge.
class TDmCoge : public QObject {
    Q_OBJECT
public:
    // Empties and opens CogeTmp, opens the reasons and the chart of accounts, rebuilds the
    // reason search list and reads MastroContoAgenti from the agency header.
    explicit TDmCoge(QObject* parent = nullptr);
    ~TDmCoge() override; // closes CogeTmp, CausaliCoge, PianoConti and RicercaCausaliCoge

    static const char* const kAccountMissing; // "CODICE INESISTENTE"
    static const char* const kAccountFree;    // "Libero .."

    store::Table* TbCogeTmp = nullptr;    // CogeTmp (LedoraLocale)
    store::Table* TbCauCoge = nullptr;    // CausaliCoge (Ledora)
    store::Table* TbPianoConti = nullptr; // PianoConti (Ledora)
    store::Table* TbRCau = nullptr;       // RicercaCausaliCoge (LedoraLocale)
    store::Table* Age = nullptr;          // IntestazioneAgenzia (Ledora)
    store::Table* TbCoge = nullptr;       // Coge (Ledora)

    // The cursors the screens' controls observe.
    store::Table* DsCogeTmp() const { return TbCogeTmp; }
    store::Table* DSpianoconti() const { return TbPianoConti; }
    store::Table* DsRCau() const { return TbRCau; }

    QString MastroContoAgenti;

    // Description of the chart row (Mastro, Conto); when there is none, "CODICE INESISTENTE"
    // with WarnIfMissing, "Libero .." without.
    QString AccountDescription(bool WarnIfMissing, const QString& Mastro, const QString& Conto);
    // Stores the CogeTmp row and copies it field by field, by position, into a new Coge row.
    void WriteCoge();
    // Positions TbCauCoge on the reason with that code; false when there is none.
    bool FindReason(const QString& code);

private:
    void BuildReasonList();
};
