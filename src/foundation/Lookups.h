#pragma once
#include <QString>

// Look-ups of the reference tables (alias Ledora) by their exact keys. Each opens its table,
// finds the row and closes the table again.
namespace Lookups {

extern const char* const kCausaleMissing; // "MOVIMENTO NON CODIFICATO!"
extern const char* const kBankMissing;    // "SPORTELLO BANCARIO NON CODIFICATO"
extern const char* const kBranchMissing;  // "FILIALE NON CODIFICATA"

bool CausaleExists(const QString& code);
QString CausaleText(const QString& code); // the description, or kCausaleMissing
QString BankName(const QString& abi);     // Banca of (ABI, "00000"), or kBankMissing
QString BranchName(const QString& abi, const QString& cab); // Filiale, or kBranchMissing
QString GroupDescription(int flag);                         // empty when the group is missing
bool ColumnExists(const QString& colonna);
QString ColumnDescription(const QString& colonna); // empty when missing

struct BankAccount {
    bool found = false;
    QString numeroCC, abi, cab, descrizione;
    int ragioneria = 0;
};
BankAccount FindBankAccount(const QString& numeroCC); // through IdxNumeroCC

struct CogeReason {
    bool found = false;
    QString codice, classe, descrizione, daAv1, conto1, daAv2, conto2;
};
CogeReason FindCogeReason(const QString& codice);
// Description of the chart-of-accounts row (Mastro, Conto); found tells whether it exists.
QString ChartAccountDescription(const QString& mastro, const QString& conto, bool* found = nullptr);

} // namespace Lookups
