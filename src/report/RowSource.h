#pragma once
#include <QStringList>
#include <QVariant>
#include <QVector>

namespace report {

// Where a report takes its rows from. The engine reads the rows once, in order: first(),
// then next() until it answers false; at the end the source stays on its last row.
class RowSource {
public:
    virtual ~RowSource() = default;
    virtual bool first() = 0;                              // false when there is no row
    virtual bool next() = 0;                               // false after the last row
    virtual int fieldIndex(const QString& name) const = 0; // -1 when there is no such field
    virtual QVariant value(int field) const = 0;           // of the current row
    virtual int fieldCount() const = 0;
};

// Rows held in memory (tests, small reports built by a program).
class VectorRowSource : public RowSource {
public:
    VectorRowSource() = default;
    explicit VectorRowSource(const QStringList& fields) : fields_(fields) {}
    void setFields(const QStringList& fields) { fields_ = fields; }
    void addRow(const QVector<QVariant>& values) { rows_.append(values); }
    void clear() { rows_.clear(); }
    int rowCount() const { return int(rows_.size()); }

    bool first() override;
    bool next() override;
    int fieldIndex(const QString& name) const override;
    QVariant value(int field) const override;
    int fieldCount() const override { return int(fields_.size()); }

private:
    QStringList fields_;
    QVector<QVector<QVariant>> rows_;
    int pos_ = -1;
};

} // namespace report
