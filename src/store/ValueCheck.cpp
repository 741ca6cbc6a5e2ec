#include "ValueCheck.h"

#include "Connection.h"
#include "StoreError.h"
#include "Table.h"

#include <QDate>
#include <QLocale>
#include <QVariant>
#include <cmath>
#include <sqlite3.h>

namespace store {

namespace {

constexpr qint64 kIntMin = -2147483648LL;
constexpr qint64 kIntMax = 2147483647LL;
constexpr int kShownChars = 40;

// A stored text as a message shows it: control characters made visible, a long one cut.
QString shown(const QString& text) {
    QString out;
    for (const QChar c : text) {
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

// The condition, on one stored value, that the value does not fit the field.
QString misfit(const FieldDef& f, const QString& x, bool key) {
    QString c;
    switch (f.type) {
    case FieldType::Integer:
    case FieldType::AutoInc:
        c = QStringLiteral("typeof(%1) NOT IN ('integer','null') OR %1 NOT BETWEEN %2 AND %3")
                .arg(x)
                .arg(kIntMin)
                .arg(kIntMax);
        break;
    case FieldType::Float:
        c = QStringLiteral(
                "typeof(%1) NOT IN ('real','integer','null') OR abs(CAST(%1 AS REAL)) > ?1")
                .arg(x);
        break;
    case FieldType::Boolean:
        c = QStringLiteral("typeof(%1) NOT IN ('integer','null') OR %1 NOT IN (0,1)").arg(x);
        break;
    case FieldType::Date:
        // date() takes 31 February as it is; moved by nothing, it comes back as 3 March. The
        // field's numeric affinity would turn a text compared with it into a number: the year
        // is compared as a text of its own.
        c = QStringLiteral(
                "typeof(%1) NOT IN ('text','null') OR (%1 IS NOT NULL AND (%1 NOT GLOB "
                "'[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]' OR substr(%1, 1, 4) < '1000' OR "
                "date(%1, '+0 days') IS NOT %1))")
                .arg(x);
        break;
    case FieldType::Time:
        c = QStringLiteral("typeof(%1) NOT IN ('text','null') OR (%1 IS NOT NULL AND (%1 NOT GLOB "
                           "'[0-9][0-9]:[0-9][0-9]:[0-9][0-9]' OR "
                           "time(%1, '+0 seconds') IS NOT %1))")
                .arg(x);
        break;
    case FieldType::String:
        c = QStringLiteral("typeof(%1) NOT IN ('text','null')").arg(x);
        if (f.size > 0)
            c += QStringLiteral(" OR length(%1) > %2").arg(x).arg(f.size);
        break;
    }
    if (key)
        c = QStringLiteral("%1 IS NULL OR ").arg(x) + c;
    return '(' + c + ')';
}

// What is wrong with the value in column `col` of the statement's row, for field `f`.
QString problem(const FieldDef& f, sqlite3_stmt* s, int col, bool key, double maxFloat) {
    const int type = sqlite3_column_type(s, col);
    const QString text =
        type == SQLITE_TEXT
            ? QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, col)),
                                sqlite3_column_bytes(s, col))
            : QString();
    if (type == SQLITE_NULL)
        return key ? QStringLiteral("è vuoto, ma fa parte della chiave") : QString();
    if (type == SQLITE_BLOB)
        return QStringLiteral("contiene dati binari invece di un valore del campo");
    const double real = sqlite3_column_double(s, col);
    const qint64 integer = sqlite3_column_int64(s, col);
    switch (f.type) {
    case FieldType::Integer:
    case FieldType::AutoInc:
        if (type == SQLITE_TEXT)
            return QStringLiteral("contiene il testo «%1» invece di un numero").arg(shown(text));
        if (type == SQLITE_FLOAT)
            return QStringLiteral("contiene %1 invece di un numero intero").arg(number(real));
        return QStringLiteral("vale %1, fuori dai limiti di un numero intero (da %2 a %3)")
            .arg(integer)
            .arg(kIntMin)
            .arg(kIntMax);
    case FieldType::Float:
        if (type == SQLITE_TEXT)
            return QStringLiteral("contiene il testo «%1» invece di un numero").arg(shown(text));
        if (!std::isfinite(real))
            return QStringLiteral("vale %1: non è un numero finito").arg(number(real));
        return QStringLiteral("vale %1, fuori dai limiti del campo (da -%2 a %2)")
            .arg(number(real),
                 QLocale(QLocale::Italian, QLocale::Italy).toString(maxFloat, 'f', 0));
    case FieldType::Boolean:
        if (type == SQLITE_TEXT)
            return QStringLiteral("contiene il testo «%1» invece di 0 (falso) o 1 (vero)")
                .arg(shown(text));
        return QStringLiteral("vale %1 invece di 0 (falso) o 1 (vero)")
            .arg(type == SQLITE_FLOAT ? number(real) : QString::number(integer));
    case FieldType::Date:
        if (type != SQLITE_TEXT)
            return QStringLiteral("contiene il numero %1 invece di una data")
                .arg(type == SQLITE_FLOAT ? number(real) : QString::number(integer));
        return QStringLiteral("contiene «%1», che non è una data valida (aaaa-mm-gg, con l'anno "
                              "di quattro cifre)")
            .arg(shown(text));
    case FieldType::Time:
        if (type != SQLITE_TEXT)
            return QStringLiteral("contiene il numero %1 invece di un'ora")
                .arg(type == SQLITE_FLOAT ? number(real) : QString::number(integer));
        return QStringLiteral("contiene «%1», che non è un'ora valida (hh:mm:ss)").arg(shown(text));
    case FieldType::String:
        if (type != SQLITE_TEXT)
            return QStringLiteral("contiene il numero %1 invece di un testo")
                .arg(type == SQLITE_FLOAT ? number(real) : QString::number(integer));
        return QStringLiteral("è lungo %1 caratteri, oltre i %2 che il campo ammette")
            .arg(text.size())
            .arg(f.size);
    }
    return {};
}

QVariant storedValue(sqlite3_stmt* s, int col) {
    switch (sqlite3_column_type(s, col)) {
    case SQLITE_NULL:
        return {};
    case SQLITE_INTEGER:
        return qlonglong(sqlite3_column_int64(s, col));
    case SQLITE_FLOAT:
        return sqlite3_column_double(s, col);
    case SQLITE_BLOB:
        return QByteArray(static_cast<const char*>(sqlite3_column_blob(s, col)),
                          sqlite3_column_bytes(s, col));
    default:
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, col)),
                                 sqlite3_column_bytes(s, col));
    }
}

} // namespace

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

ValueFault firstValueFault(const Table& table, const QStringList& keyFields, double maxFloat) {
    Connection& c = table.connection();
    const TableDef def = table.layout();
    const QString schema = c.attach(table.tableName());
    const QString from = quoteIdent(schema) + '.' + quoteIdent(def.name);

    QVector<int> keyCols;
    for (const QString& k : keyFields) {
        const int i = def.indexOf(k);
        if (i < 0)
            throw StoreError(
                QStringLiteral("La tabella %1 non ha il campo %2.").arg(table.tableName(), k));
        keyCols << i;
    }
    QStringList tests, cases, cols;
    for (int i = 0; i < def.fields.size(); ++i) {
        const QString x = quoteIdent(def.fields[i].name);
        const QString t = misfit(def.fields[i], x, keyCols.contains(i));
        tests << t;
        cases << QStringLiteral("WHEN %1 THEN %2").arg(t).arg(i);
        cols << x;
    }
    if (tests.isEmpty())
        return {};
    Statement st = c.prepare(
        QStringLiteral("SELECT CASE %1 END, %2 FROM %3 WHERE %4 LIMIT 1")
            .arg(cases.join(' '), cols.join(','), from, tests.join(QStringLiteral(" OR "))));
    if (sqlite3_bind_parameter_count(st.handle()) > 0)
        st.bind(1, maxFloat);
    if (!st.step())
        return {};
    sqlite3_stmt* s = st.handle();
    const int field = int(sqlite3_column_int64(s, 0));
    ValueFault fault;
    fault.field = def.fields.value(field).name;
    fault.problem =
        problem(def.fields.value(field), s, field + 1, keyCols.contains(field), maxFloat);
    if (fault.problem.isEmpty())
        fault.problem = QStringLiteral("contiene un valore che il campo non ammette");
    QVariantList key;
    for (int k : keyCols)
        key << storedValue(s, k + 1);
    fault.key = keyText(keyFields, key);
    return fault;
}

} // namespace store
