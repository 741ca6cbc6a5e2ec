#pragma once
#include <QString>
#include <QStringList>
#include <QVector>

namespace store {

enum class FieldType { String, Integer, AutoInc, Date, Time, Float, Boolean };

struct FieldDef {
    QString name;
    FieldType type = FieldType::String;
    int size = 0; // width of a string field
};

struct IndexDef {
    QString name; // named secondary index
    QStringList fields;
    bool unique = false;
};

// Layout of one table: field order, types, widths, primary key and named indexes.
struct TableDef {
    QString name;
    QVector<FieldDef> fields;
    QStringList primaryKey; // empty: rows keep the order they were appended in
    QVector<IndexDef> indexes;

    int indexOf(const QString& field) const;
    const IndexDef* findIndex(const QString& indexName) const;
};

QString declaredType(const FieldDef& f);
FieldDef fieldFromDeclaredType(const QString& name, const QString& declType);

} // namespace store
