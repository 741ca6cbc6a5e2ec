/*
 * Checks every stored value of a table's rows against the field types of its layout and explains
 * the first value that does not fit. A RowCheck is built once from the layout, the key fields and
 * the rules. Its misfit finds the first bad column of a row of StoredValue, and its fault turns
 * that column into a ValueFault, with the row's key rendered by keyText. firstValueFault walks the
 * rows in rowid order and stops at the first misfit, reading either the attached table file
 * through storedValue or the server's text through fromServerText. A StoredValue points at bytes
 * it does not own, so each row is checked before its source moves on.
 */
#include "ValueCheck.h"

#include "Connection.h"
#include "StoreError.h"
#include "Table.h"
#include "foundation/CashDesk.h"
#include "pg/ServerSession.h"

#include <QDate>
#include <QLocale>
#include <QVariant>
#include <cmath>
#include <cstdlib>
#include <sqlite3.h>

namespace store {

// storedValue copies sqlite3_column_type into StoredValue::kind unchanged, which is right only
// while these codes coincide.
static_assert(StoredValue::Integer == SQLITE_INTEGER && StoredValue::Real == SQLITE_FLOAT &&
                  StoredValue::Text == SQLITE_TEXT && StoredValue::Blob == SQLITE_BLOB &&
                  StoredValue::Null == SQLITE_NULL,
              "stored kinds are SQLite's storage classes");

namespace {

// The range of a signed 32-bit integer. Integer and AutoInc fields accept only values within it,
// although SQLite stores 64-bit ones.
constexpr qint64 kIntMin = -2147483648LL;
constexpr qint64 kIntMax = 2147483647LL;
constexpr int kShownChars = 40;

// A stored text as a message shows it: control characters made visible, a long one cut.
QString shown(const QString& text) {
    // Escapes count toward the limit, and the loop stops once the shown text passes kShownChars.
    // Example: a 50-character text becomes its first 40 characters followed by «...», and a tab
    // shows as \t.
    QString out;
    for (const QChar c : text) {
        if (out.size() > kShownChars)
            break;
        if (c == '\n')
            out += QStringLiteral("\\n");
        else if (c == '\r')
            out += QStringLiteral("\\r");
        else if (c == '\t')
            out += QStringLiteral("\\t");
        else if (c.category() == QChar::Other_Control)
            out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            out += c;
    }
    if (out.size() > kShownChars)
        out = out.left(kShownChars) + QStringLiteral("...");
    return out;
}

QString number(double v) {
    return QString::number(v, 'g', 15);
}

// Exactly size bytes are read as UTF-8; invalid sequences become replacement characters in the
// message.
QString textOf(const StoredValue& v) {
    return QString::fromUtf8(v.bytes, v.size);
}

QString numberOf(const StoredValue& v) {
    return v.kind == StoredValue::Real ? number(v.real) : QString::number(v.integer);
}

// Callers check the value's length first, so p[0] to p[n-1] lie inside the value.
bool digits(const char* p, int n) {
    for (int i = 0; i < n; ++i)
        if (p[i] < '0' || p[i] > '9')
            return false;
    return true;
}

int twoDigits(const char* p) {
    return (p[0] - '0') * 10 + (p[1] - '0');
}

// yyyy-mm-dd, a day of the calendar, the year of four digits from 1000
bool isDate(const StoredValue& v) {
    // The size test comes first in the chain, so the byte reads that follow stay within ten bytes.
    // A leading 0 refuses years below 1000, and QDate::isValid rejects days such as 30 February or
    // 29 February of a non-leap year.
    const char* p = v.bytes;
    if (v.size != 10 || p[4] != '-' || p[7] != '-' || !digits(p, 4) || !digits(p + 5, 2) ||
        !digits(p + 8, 2) || p[0] == '0')
        return false;
    const int year = twoDigits(p) * 100 + twoDigits(p + 2);
    return QDate::isValid(year, twoDigits(p + 5), twoDigits(p + 8));
}

// hh:mm:ss of one day
bool isTime(const StoredValue& v) {
    // Seconds stop at 59, so 23:59:60 is refused.
    const char* p = v.bytes;
    return v.size == 8 && p[2] == ':' && p[5] == ':' && digits(p, 2) && digits(p + 3, 2) &&
           digits(p + 6, 2) && twoDigits(p) < 24 && twoDigits(p + 3) < 60 && twoDigits(p + 6) < 60;
}

enum class TextFault { None, Nul, NotUtf8 };

// Whether the bytes are UTF-8 without NUL, and how many characters they hold.
TextFault textFault(const char* bytes, int size, int* chars) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    int count = 0;
    for (int i = 0; i < size;) {
        const unsigned char c = p[i];
        ++count;
        if (c < 0x80) {
            if (c == 0)
                return TextFault::Nul;
            ++i;
            continue;
        }
        int more;
        unsigned int cp;
        // Lead bytes 0xc0 and 0xc1 are left out because they could start only an overlong two-byte
        // form; leads above 0xf4 would go past U+10FFFF.
        if (c >= 0xc2 && c <= 0xdf) {
            more = 1;
            cp = c & 0x1f;
        } else if (c >= 0xe0 && c <= 0xef) {
            more = 2;
            cp = c & 0x0f;
        } else if (c >= 0xf0 && c <= 0xf4) {
            more = 3;
            cp = c & 0x07;
        } else {
            return TextFault::NotUtf8;
        }
        // The whole sequence must end before size, so a lead byte whose continuation bytes would
        // run past the end is refused.
        if (i + more >= size)
            return TextFault::NotUtf8;
        for (int k = 1; k <= more; ++k) {
            if ((p[i + k] & 0xc0) != 0x80)
                return TextFault::NotUtf8;
            cp = (cp << 6) | (p[i + k] & 0x3f);
        }
        // overlong forms, surrogates and code points past U+10FFFF
        if ((more == 2 && (cp < 0x800 || (cp >= 0xd800 && cp <= 0xdfff))) ||
            (more == 3 && (cp < 0x10000 || cp > 0x10ffff)))
            return TextFault::NotUtf8;
        i += more + 1;
    }
    *chars = count;
    return TextFault::None;
}

// CashDesk::kAll lists the desk numbers a desk field may hold.
bool isDesk(qint64 n) {
    for (const int d : CashDesk::kAll)
        if (n == d)
            return true;
    return false;
}

} // namespace

// Every key field must exist in the layout, or the constructor throws. A field is a desk field
// only when rules.desks is set and its name is Cassa in any letter case.
RowCheck::RowCheck(const TableDef& def, const QStringList& keyFields, const ValueRules& rules)
    : def_(def), keyFields_(keyFields), rules_(rules) {
    for (const QString& k : keyFields) {
        const int i = def.indexOf(k);
        if (i < 0)
            throw StoreError(QStringLiteral("La tabella %1 non ha il campo %2.").arg(def.name, k));
        keyCols_ << i;
    }
    for (int i = 0; i < def.fields.size(); ++i) {
        const FieldDef& f = def.fields[i];
        fields_.append(
            {f.type, f.size, keyCols_.contains(i),
             rules.desks && f.name.compare(QLatin1String("Cassa"), Qt::CaseInsensitive) == 0});
    }
}

// Returns the index of the first field whose value does not fit, or -1 when all fit. row must hold
// one StoredValue per layout field, in order. A null fits any field outside the key. Example: with
// rules_.maxFloat at 1e9, a Float field refuses 2e9 and infinity but accepts the integer 5.
int RowCheck::misfit(const StoredValue* row) const {
    for (int i = 0; i < fields_.size(); ++i) {
        const Field& f = fields_[i];
        const StoredValue& v = row[i];
        if (v.kind == StoredValue::Null) {
            if (f.key)
                return i;
            continue;
        }
        bool fits = false;
        switch (f.type) {
        case FieldType::Integer:
        case FieldType::AutoInc:
            fits = v.kind == StoredValue::Integer && v.integer >= kIntMin && v.integer <= kIntMax &&
                   (!f.desk || isDesk(v.integer));
            break;
        case FieldType::Float: {
            const double x = v.kind == StoredValue::Integer ? double(v.integer) : v.real;
            fits = (v.kind == StoredValue::Integer || v.kind == StoredValue::Real) &&
                   std::isfinite(x) && std::fabs(x) <= rules_.maxFloat;
            break;
        }
        case FieldType::Boolean:
            fits = v.kind == StoredValue::Integer && (v.integer == 0 || v.integer == 1);
            break;
        case FieldType::Date:
            fits = v.kind == StoredValue::Text && isDate(v);
            break;
        case FieldType::Time:
            fits = v.kind == StoredValue::Text && isTime(v);
            break;
        case FieldType::String: {
            int chars = 0;
            // width counts characters, not bytes, and a width of 0 or less sets no limit.
            fits = v.kind == StoredValue::Text &&
                   textFault(v.bytes, v.size, &chars) == TextFault::None &&
                   (f.width <= 0 || chars <= f.width);
            break;
        }
        }
        if (!fits)
            return i;
    }
    return -1;
}

// Key values are converted to QVariant and rendered by keyText in the order of keyFields.
QString RowCheck::key(const StoredValue* row) const {
    QVariantList key;
    for (int k : keyCols_)
        key << toVariant(row[k]);
    return keyText(keyFields_, key);
}

// field must be an index misfit returned for this row, because each branch assumes the reason that
// is left over. A null reaches here only for a key field, and an in-range integer that failed can
// only be a bad desk number, which is why that last message names the desks.
ValueFault RowCheck::fault(const StoredValue* row, int field) const {
    ValueFault out;
    out.field = def_.fields.value(field).name;
    out.key = key(row);
    const Field& f = fields_[field];
    const StoredValue& v = row[field];
    const bool text = v.kind == StoredValue::Text;
    QString& p = out.problem;
    if (v.kind == StoredValue::Null) {
        p = QStringLiteral("è vuoto, ma fa parte della chiave");
        return out;
    }
    if (v.kind == StoredValue::Blob) {
        p = QStringLiteral("contiene dati binari invece di un valore del campo");
        return out;
    }
    switch (f.type) {
    case FieldType::Integer:
    case FieldType::AutoInc:
        if (text)
            p = QStringLiteral("contiene il testo «%1» invece di un numero").arg(shown(textOf(v)));
        else if (v.kind == StoredValue::Real)
            p = QStringLiteral("contiene %1 invece di un numero intero").arg(number(v.real));
        else if (v.integer < kIntMin || v.integer > kIntMax)
            p = QStringLiteral("vale %1, fuori dai limiti di un numero intero (da %2 a %3)")
                    .arg(v.integer)
                    .arg(kIntMin)
                    .arg(kIntMax);
        else
            p = QStringLiteral("vale %1, che non è il numero di una cassa (1, 2, 3, 4 o 9)")
                    .arg(v.integer);
        break;
    case FieldType::Float: {
        const double x = v.kind == StoredValue::Integer ? double(v.integer) : v.real;
        if (text)
            p = QStringLiteral("contiene il testo «%1» invece di un numero").arg(shown(textOf(v)));
        else if (!std::isfinite(x))
            p = QStringLiteral("vale %1: non è un numero finito").arg(number(x));
        else
            p = QStringLiteral("vale %1, fuori dai limiti del campo (da -%2 a %2)")
                    .arg(number(x), QLocale(QLocale::Italian, QLocale::Italy)
                                        .toString(rules_.maxFloat, 'f', 0));
        break;
    }
    case FieldType::Boolean:
        p = text ? QStringLiteral("contiene il testo «%1» invece di 0 (falso) o 1 (vero)")
                       .arg(shown(textOf(v)))
                 : QStringLiteral("vale %1 invece di 0 (falso) o 1 (vero)").arg(numberOf(v));
        break;
    case FieldType::Date:
        p = text ? QStringLiteral("contiene «%1», che non è una data valida (aaaa-mm-gg, con "
                                  "l'anno di quattro cifre)")
                       .arg(shown(textOf(v)))
                 : QStringLiteral("contiene il numero %1 invece di una data").arg(numberOf(v));
        break;
    case FieldType::Time:
        p = text ? QStringLiteral("contiene «%1», che non è un'ora valida (hh:mm:ss)")
                       .arg(shown(textOf(v)))
                 : QStringLiteral("contiene il numero %1 invece di un'ora").arg(numberOf(v));
        break;
    case FieldType::String: {
        if (!text) {
            p = QStringLiteral("contiene il numero %1 invece di un testo").arg(numberOf(v));
            break;
        }
        int chars = 0;
        switch (textFault(v.bytes, v.size, &chars)) {
        case TextFault::Nul:
            p = QStringLiteral("contiene il carattere NUL (codice 0)");
            break;
        case TextFault::NotUtf8:
            p = QStringLiteral("contiene byte che non sono testo UTF-8 valido");
            break;
        case TextFault::None:
            // Valid UTF-8 that still failed can only be longer than the field's width.
            p = QStringLiteral("è lungo %1 caratteri, oltre i %2 che il campo ammette")
                    .arg(chars)
                    .arg(f.width);
            break;
        }
        break;
    }
    }
    return out;
}

// A row without key values is named only as «una riga». Example: table Vendite, key «Cassa 2»,
// field Totale give «Tabella Vendite, riga con Cassa 2: il campo Totale …».
QString ValueFault::text(const QString& table) const {
    const QString where = key.isEmpty() ? QStringLiteral("Tabella %1, una riga").arg(table)
                                        : QStringLiteral("Tabella %1, riga con %2").arg(table, key);
    return QStringLiteral("%1: il campo %2 %3.").arg(where, field, problem);
}

// Null and any unknown kind become an invalid QVariant, which keyText shows as «(vuoto)».
QVariant toVariant(const StoredValue& v) {
    switch (v.kind) {
    case StoredValue::Integer:
        return qlonglong(v.integer);
    case StoredValue::Real:
        return v.real;
    case StoredValue::Text:
        return textOf(v);
    case StoredValue::Blob:
        return QByteArray(v.bytes, v.size);
    default:
        return {};
    }
}

// stored.value(i) gives an invalid QVariant past the end, so a missing value shows as empty. A
// ten-character text that parses as an ISO date is shown as dd/MM/yyyy, and other text is quoted
// and shortened by shown. Example: Cassa, Nota with 2 and «a», line break, «b» give «Cassa 2, Nota
// «a\nb»».
QString keyText(const QStringList& keyFields, const QVariantList& stored) {
    QStringList parts;
    for (int i = 0; i < keyFields.size(); ++i) {
        const QVariant v = stored.value(i);
        QString t;
        if (v.isNull() || !v.isValid()) {
            t = QStringLiteral("(vuoto)");
        } else if (v.typeId() == QMetaType::QString) {
            const QString s = v.toString();
            const QDate d = QDate::fromString(s, Qt::ISODate);
            t = d.isValid() && s.size() == 10 ? d.toString(QStringLiteral("dd/MM/yyyy"))
                                              : QStringLiteral("«%1»").arg(shown(s));
        } else if (v.typeId() == QMetaType::QDate) {
            t = v.toDate().toString(QStringLiteral("dd/MM/yyyy"));
        } else if (v.typeId() == QMetaType::QByteArray) {
            t = QStringLiteral("(dati binari)");
        } else if (v.typeId() == QMetaType::Double) {
            t = number(v.toDouble());
        } else {
            t = v.toString();
        }
        parts << keyFields[i] + ' ' + t;
    }
    return parts.join(QStringLiteral(", "));
}

namespace {

// A value of a server's row, read as its text, as a table file would hold it: the server's
// own types keep text out of its numeric fields, but not an infinite amount nor a date of
// another era.
StoredValue fromServerText(const FieldDef& f, const QVariant& cell, QByteArray& bytes) {
    // The result points into bytes, so bytes must outlive it, and the caller keeps one buffer per
    // column for that reason. A null cell gives the default-constructed StoredValue.
    StoredValue v;
    if (cell.isNull())
        return v;
    bytes = cell.toString().toUtf8();
    switch (f.type) {
    case FieldType::Integer:
    case FieldType::AutoInc:
        v.kind = StoredValue::Integer;
        // toLongLong gives 0 for text it cannot parse.
        v.integer = bytes.toLongLong();
        return v;
    case FieldType::Float:
        v.kind = StoredValue::Real;
        v.real = std::strtod(bytes.constData(), nullptr); // "Infinity", "NaN" too
        return v;
    case FieldType::Boolean:
        v.kind = StoredValue::Integer;
        // Any text other than t, true or 1 counts as false.
        v.integer = bytes == "t" || bytes == "true" || bytes == "1" ? 1 : 0;
        return v;
    default:
        v.kind = StoredValue::Text;
        v.bytes = bytes.constData();
        v.size = int(bytes.size());
        return v;
    }
}

} // namespace

// Text and blob pointers belong to the statement and stay valid only until its next step or reset,
// so a row must be checked before stepping on.
StoredValue storedValue(sqlite3_stmt* s, int col) {
    StoredValue v;
    v.kind = sqlite3_column_type(s, col);
    switch (v.kind) {
    case SQLITE_INTEGER:
        v.integer = sqlite3_column_int64(s, col);
        break;
    case SQLITE_FLOAT:
        v.real = sqlite3_column_double(s, col);
        break;
    case SQLITE_TEXT:
        v.bytes = reinterpret_cast<const char*>(sqlite3_column_text(s, col));
        v.size = sqlite3_column_bytes(s, col);
        break;
    case SQLITE_BLOB:
        v.bytes = static_cast<const char*>(sqlite3_column_blob(s, col));
        v.size = sqlite3_column_bytes(s, col);
        break;
    default:
        break;
    }
    return v;
}

// Returns a default ValueFault when every row fits, and otherwise the first fault in rowid order.
// Both paths stop reading at the first misfit.
ValueFault firstValueFault(const Table& table, const QStringList& keyFields,
                           const ValueRules& rules) {
    // A table on the server is read through the server's own layout. Each column is cast to text
    // and named in lower case, so fromServerText can rebuild values as a table file would hold
    // them.
    if (auto* server = dynamic_cast<pg::ServerSession*>(&table.session())) {
        const TableDef def = server->layout(table.tableName());
        const RowCheck check(def, keyFields, rules);
        QStringList cols;
        for (const FieldDef& f : def.fields)
            cols << quoteIdent(f.name.toLower()) + QStringLiteral("::text");
        const int n = int(def.fields.size());
        QVector<StoredValue> row(n);
        QVector<QByteArray> bytes(n);
        ValueFault fault;
        // The callback returns true to keep walking, and false to stop after recording the fault.
        server->pg().walk(QStringLiteral("SELECT ") + cols.join(',') + QStringLiteral(" FROM ") +
                              server->qualified(table.tableName()) +
                              QStringLiteral(" ORDER BY rowid"),
                          {}, [&](const QVariantList& r) {
                              for (int i = 0; i < n; ++i)
                                  row[i] = fromServerText(def.fields[i], r.value(i), bytes[i]);
                              const int bad = check.misfit(row.constData());
                              if (bad < 0)
                                  return true;
                              fault = check.fault(row.constData(), bad);
                              return false;
                          });
        return fault;
    }
    // A table file is attached on the folder's connection, and its values are read as stored,
    // without conversion, in rowid order.
    Connection& c = table.connection();
    const TableDef def = table.layout();
    const RowCheck check(def, keyFields, rules);
    const QString schema = c.attach(table.tableName());
    QStringList cols;
    for (const FieldDef& f : def.fields)
        cols << quoteIdent(f.name);
    // A layout with no fields gives nothing to select, so no fault is reported.
    if (cols.isEmpty())
        return {};
    Statement st = c.prepare(QStringLiteral("SELECT %1 FROM %2.%3 ORDER BY rowid")
                                 .arg(cols.join(','), quoteIdent(schema), quoteIdent(def.name)));
    sqlite3_stmt* s = st.handle();
    const int n = int(def.fields.size());
    QVector<StoredValue> row(n);
    // row is refilled on each step and checked before the next one, while its text pointers are
    // still valid.
    while (st.step()) {
        for (int i = 0; i < n; ++i)
            row[i] = storedValue(s, i);
        const int bad = check.misfit(row.constData());
        if (bad >= 0)
            return check.fault(row.constData(), bad);
    }
    return {};
}

} // namespace store
