#pragma once
#include <QString>
#include <QStringList>
#include <QVariantList>

namespace store {

class Table;

// A value stored in a table file that its field does not allow, with the row it lies in.
struct ValueFault {
    QString field;   // empty when every value fits its field
    QString problem; // what is wrong with it, in words: "contiene il testo «x» invece di un numero"
    QString key;     // the row's key fields as stored: "Cassa 2, NumeroRegistrazione 5, ..."
    bool found() const { return !field.isEmpty(); }
};

// The first row (in file order) of `table` holding a value that its layout does not allow, as
// the file stores it, whatever wrote it: text or binary data in a numeric, date, time or
// boolean field; a number with decimals in an integer field; an integer beyond 32 bits; a float
// that is not finite or whose size passes `maxFloat`; a date that is not a day of the calendar
// written yyyy-mm-dd with a four-digit year; a time that is not hh:mm:ss of one day; a boolean
// other than 0 and 1; a text longer than its field. A field of `keyFields` must not be empty
// either. Every field may otherwise be empty. One read of the table.
ValueFault firstValueFault(const Table& table, const QStringList& keyFields, double maxFloat);

// The key of a row as ValueFault::key writes it, from the key fields' stored values.
QString keyText(const QStringList& keyFields, const QVariantList& stored);

} // namespace store
