#pragma once
#include "FieldDef.h"

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVector>

struct sqlite3_stmt;

namespace store {

class Table;

// The largest amount a row may carry, in Lire or in Euro, either sign.
constexpr double kLargestAmount = 1e13;

// A value stored in a table that its field does not allow, with the row it lies in.
struct ValueFault {
    QString field;   // empty when every value fits its field
    QString problem; // what is wrong with it, in words: "contiene il testo «x» invece di un numero"
    QString key;     // the row's key fields as stored: "Cassa 2, NumeroRegistrazione 5, ..."
    bool found() const { return !field.isEmpty(); }
    // The fault as the programs report it: "Tabella T, riga con KEY: il campo F PROBLEM."
    QString text(const QString& table) const;
};

// One value as a table holds it, whatever wrote it: the kinds are SQLite's storage classes.
// A text's or a blob's bytes are not owned.
struct StoredValue {
    enum Kind { Integer = 1, Real = 2, Text = 3, Blob = 4, Null = 5 };
    int kind = Null;
    qint64 integer = 0;
    double real = 0;
    const char* bytes = nullptr;
    int size = 0;
};

// What every value of a table must be, besides a value of its field's type.
struct ValueRules {
    double maxFloat = kLargestAmount; // the largest size of a float, either sign
    bool desks = true; // a field named Cassa holds the number of a desk: 1, 2, 3, 4 or 9
};

// The check of a table's rows one at a time, against its layout: no text or binary data in a
// numeric, date, time or boolean field; no number with decimals in an integer field nor an
// integer beyond 32 bits; a float finite and within the rules' size; a date that is a day of
// the calendar written yyyy-mm-dd with a four-digit year; a time hh:mm:ss of one day; a boolean
// 0 or 1; a text of valid UTF-8, without NUL, no longer (in characters) than its field; a desk
// number that exists. A field of the key must not be empty either. Every field may otherwise
// be empty.
class RowCheck {
public:
    RowCheck(const TableDef& def, const QStringList& keyFields, const ValueRules& rules = {});

    // The first field (its position in the layout) whose value in `row` (one value a field, in
    // layout order) the field does not allow; -1 when every value fits.
    int misfit(const StoredValue* row) const;
    // The fault of that field, with the row's key.
    ValueFault fault(const StoredValue* row, int field) const;
    // The row's key as ValueFault::key writes it.
    QString key(const StoredValue* row) const;
    // The positions of the key fields in the layout.
    const QVector<int>& keyColumns() const { return keyCols_; }

private:
    struct Field {
        FieldType type;
        int width;
        bool key;
        bool desk;
    };
    TableDef def_;
    QStringList keyFields_;
    QVector<int> keyCols_;
    QVector<Field> fields_;
    ValueRules rules_;
};

// The first row (in the order the rows were appended) of `table` holding a value that RowCheck
// refuses, as the table stores it, on either engine; one read of the table.
ValueFault firstValueFault(const Table& table, const QStringList& keyFields,
                           const ValueRules& rules = {});

// The key of a row as ValueFault::key writes it, from the key fields' stored values.
QString keyText(const QStringList& keyFields, const QVariantList& stored);

// A stored value as a QVariant: null, qlonglong, double, QString or QByteArray.
QVariant toVariant(const StoredValue& v);
// The value in column `col` of the statement's current row; a text's bytes are the
// statement's, until it steps on.
StoredValue storedValue(sqlite3_stmt* s, int col);

} // namespace store
