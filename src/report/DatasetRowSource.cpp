/*
 * Adapts a store Dataset to the report's RowSource: first rewinds the cursor, next steps it, and
 * values are read by index from the current row. The first call of first suspends the dataset's
 * controls, and they stay suspended until the destructor re-enables them once.
 */
#include "DatasetRowSource.h"

#include "store/Dataset.h"

namespace report {

DatasetRowSource::DatasetRowSource(store::Dataset& ds) : ds_(ds) {}

DatasetRowSource::~DatasetRowSource() {
    if (disabled_)
        ds_.enableControls();
}

bool DatasetRowSource::first() {
    if (!ds_.active())
        return false;
    if (!disabled_) {
        ds_.disableControls();
        disabled_ = true;
    }
    ds_.first();
    return !ds_.eof();
}

bool DatasetRowSource::next() {
    if (!ds_.active() || ds_.eof())
        return false;
    ds_.next();
    return !ds_.eof();
}

int DatasetRowSource::fieldIndex(const QString& name) const {
    store::Field* f = ds_.findField(name);
    return f ? f->index() : -1;
}

QVariant DatasetRowSource::value(int field) const {
    // An index out of range, such as the -1 returned for an unknown name, gives an empty value.
    if (field < 0 || field >= ds_.fieldCount())
        return {};
    return ds_.fields(field).value();
}

int DatasetRowSource::fieldCount() const {
    return ds_.fieldCount();
}

} // namespace report
