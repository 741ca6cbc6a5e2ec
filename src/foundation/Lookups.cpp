/*
 * Reads single rows of the reference tables by exact key and turns them into texts, flags or small
 * structs. Each function builds a local Ref, which opens the named table (on an index when one is
 * named) and closes it when the function returns. Nothing is cached and no state is shared between
 * calls, so every look-up opens the table again. On a miss, each function gives a fixed fallback
 * text, an empty string or a struct whose found is false.
 */
#include "Lookups.h"

#include "store/Aliases.h"
#include "store/Table.h"

namespace Lookups {

// Fallback texts of CausaleText, BankName and BranchName when their key finds no row.
const char* const kCausaleMissing = "MOVIMENTO NON CODIFICATO!";
const char* const kBankMissing = "SPORTELLO BANCARIO NON CODIFICATO";
const char* const kBranchMissing = "FILIALE NON CODIFICATA";

namespace {
using store::kLedora;

// Opens a reference table, optionally on a named index, and closes it when done.
struct Ref {
    // The index name is set before open() so that the table opens on it; with nullptr no index
    // name is set at all.
    explicit Ref(const char* name, const char* index = nullptr)
        : t(kLedora, QString::fromLatin1(name)) {
        if (index)
            t.setIndexName(QString::fromLatin1(index));
        t.open();
    }
    // Closing in the destructor leaves the table closed on every return path, including a findKey
    // or field read that throws.
    ~Ref() { t.close(); }
    store::Table t;
};
} // namespace

bool CausaleExists(const QString& code) {
    Ref r("CausaliMastrino");
    return r.t.findKey({code});
}

QString CausaleText(const QString& code) {
    Ref r("CausaliMastrino");
    return r.t.findKey({code}) ? r.t[QStringLiteral("Descrizione")].asString()
                               : QString::fromLatin1(kCausaleMissing);
}

// The bank name comes from the row whose CAB is "00000", while BranchName reads the same table
// with the real CAB; for ABI 3069 the bank name is read from (3069, 00000) and a branch name from
// (3069, 01600).
QString BankName(const QString& abi) {
    Ref r("Abi");
    return r.t.findKey({abi, QStringLiteral("00000")}) ? r.t[QStringLiteral("Banca")].asString()
                                                       : QString::fromLatin1(kBankMissing);
}

QString BranchName(const QString& abi, const QString& cab) {
    Ref r("Abi");
    return r.t.findKey({abi, cab}) ? r.t[QStringLiteral("Filiale")].asString()
                                   : QString::fromLatin1(kBranchMissing);
}

// setRange keeps only the rows with this Flag; with none the result is an empty string, otherwise
// Descrizione of the row the table stands on within that range.
QString GroupDescription(int flag) {
    Ref r("Gruppi");
    r.t.setRange({flag});
    return r.t.isEmpty() ? QString() : r.t[QStringLiteral("Descrizione")].asString();
}

bool ColumnExists(const QString& colonna) {
    Ref r("DsColonne", "IdxColonna");
    return r.t.findKey({colonna});
}

QString ColumnDescription(const QString& colonna) {
    Ref r("DsColonne", "IdxColonna");
    return r.t.findKey({colonna}) ? r.t[QStringLiteral("Descrizione")].asString() : QString();
}

// On a miss the struct comes back with found false, empty texts and ragioneria 0; on a hit every
// field is copied from the row.
BankAccount FindBankAccount(const QString& numeroCC) {
    Ref r("ContiCorrentiBancari", "IdxNumeroCC");
    BankAccount a;
    if (!r.t.findKey({numeroCC}))
        return a;
    a.found = true;
    a.numeroCC = r.t[QStringLiteral("NumeroCC")].asString();
    a.abi = r.t[QStringLiteral("ABI")].asString();
    a.cab = r.t[QStringLiteral("CAB")].asString();
    a.descrizione = r.t[QStringLiteral("Descrizione")].asString();
    a.ragioneria = r.t[QStringLiteral("Ragioneria")].asInteger();
    return a;
}

CogeReason FindCogeReason(const QString& codice) {
    Ref r("CausaliCoge");
    CogeReason c;
    if (!r.t.findKey({codice}))
        return c;
    c.found = true;
    c.codice = r.t[QStringLiteral("Codice")].asString();
    c.classe = r.t[QStringLiteral("Classe")].asString();
    c.descrizione = r.t[QStringLiteral("Descrizione")].asString();
    c.daAv1 = r.t[QStringLiteral("DaAv1")].asString();
    c.conto1 = r.t[QStringLiteral("Conto1")].asString();
    c.daAv2 = r.t[QStringLiteral("DaAv2")].asString();
    c.conto2 = r.t[QStringLiteral("Conto2")].asString();
    return c;
}

// found may be null when the caller only wants the text; a missing row then gives just an empty
// string.
QString ChartAccountDescription(const QString& mastro, const QString& conto, bool* found) {
    Ref r("PianoConti");
    const bool ok = r.t.findKey({mastro, conto});
    if (found)
        *found = ok;
    return ok ? r.t[QStringLiteral("Descrizione")].asString() : QString();
}

} // namespace Lookups
