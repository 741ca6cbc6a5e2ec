#pragma once
#include "RowSource.h"

namespace store {
class Dataset;
}

namespace report {

// Feeds a report from a cursor of the table store (a query or a table), walking it from its
// first row to its last; the cursor's controls are not repainted while it walks.
class DatasetRowSource : public RowSource {
public:
    explicit DatasetRowSource(store::Dataset& ds);
    ~DatasetRowSource() override;

    bool first() override;
    bool next() override;
    int fieldIndex(const QString& name) const override;
    QVariant value(int field) const override;
    int fieldCount() const override;

private:
    store::Dataset& ds_;
    bool disabled_ = false;
};

} // namespace report
