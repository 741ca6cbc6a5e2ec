/*
 * Looks up a table layout's fields and indexes by name, and converts between a field's definition
 * and the SQL type text declared for its column. declaredType and fieldFromDeclaredType form a
 * round trip over the seven field types, so the type and width a table was created with can be
 * read back from its declared type. fieldFromDeclaredType also accepts other spellings such as
 * CHAR, BIGINT, REAL, DOUBLE and NUMERIC.
 */
#include "FieldDef.h"

namespace store {

// Case is ignored, so "importo" finds "Importo"; the first match wins, and -1 means no field has
// that name.
int TableDef::indexOf(const QString& field) const {
    for (int i = 0; i < fields.size(); ++i)
        if (fields[i].name.compare(field, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// The pointer points into `indexes` and holds only while that vector is unchanged; null when no
// index has that name (case ignored).
const IndexDef* TableDef::findIndex(const QString& indexName) const {
    for (const IndexDef& ix : indexes)
        if (ix.name.compare(indexName, Qt::CaseInsensitive) == 0)
            return &ix;
    return nullptr;
}

// The declared SQL type carries the field's type and width, so a table file describes
// itself: VARCHAR(n), INTEGER, AUTOINC, DATE, TIME, FLOAT, BOOLEAN.
QString declaredType(const FieldDef& f) {
    switch (f.type) {
    case FieldType::String:
        return QStringLiteral("VARCHAR(%1)").arg(f.size);
    case FieldType::Integer:
        return QStringLiteral("INTEGER");
    case FieldType::AutoInc:
        return QStringLiteral("AUTOINC");
    case FieldType::Date:
        return QStringLiteral("DATE");
    case FieldType::Time:
        return QStringLiteral("TIME");
    case FieldType::Float:
        return QStringLiteral("FLOAT");
    case FieldType::Boolean:
        return QStringLiteral("BOOLEAN");
    }
    // Reached only with a value outside the enumeration, since every enumerator returns above.
    return {};
}

FieldDef fieldFromDeclaredType(const QString& name, const QString& declType) {
    // Trimmed and upper-cased, so " varchar(30) " parses like "VARCHAR(30)".
    const QString t = declType.trimmed().toUpper();
    FieldDef f{name, FieldType::String, 0};
    if (t.startsWith(QLatin1String("VARCHAR")) || t.startsWith(QLatin1String("CHAR"))) {
        const int open = t.indexOf('('), close = t.indexOf(')');
        // The width between the parentheses: "VARCHAR(30)" gives 30, a bare "CHAR" gives 255, and
        // "VARCHAR(x)" gives 0 because toInt fails.
        f.size = open > 0 && close > open ? t.mid(open + 1, close - open - 1).toInt() : 255;
    } else if (t == QLatin1String("AUTOINC")) {
        f.type = FieldType::AutoInc;
    } else if (t.contains(QLatin1String("INT"))) {
        f.type = FieldType::Integer;
    } else if (t == QLatin1String("DATE")) {
        f.type = FieldType::Date;
    } else if (t == QLatin1String("TIME")) {
        f.type = FieldType::Time;
    } else if (t.startsWith(QLatin1String("FLOA")) || t.startsWith(QLatin1String("REAL")) ||
               t.startsWith(QLatin1String("DOUB")) || t.startsWith(QLatin1String("NUM"))) {
        f.type = FieldType::Float;
    } else if (t.startsWith(QLatin1String("BOOL"))) {
        f.type = FieldType::Boolean;
    } else {
        // An unknown type stays a string of width 255.
        f.size = 255;
    }
    return f;
}

} // namespace store
