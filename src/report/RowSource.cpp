/*
 * Walks rows held in memory with a cursor: first() puts it on row 0, or -1 when empty; next()
 * advances without passing the last row; value() reads the cursor's row.
 */
#include "RowSource.h"

namespace report {

bool VectorRowSource::first() {
    pos_ = rows_.isEmpty() ? -1 : 0;
    return pos_ == 0;
}

bool VectorRowSource::next() {
    if (pos_ < 0 || pos_ + 1 >= rows_.size())
        return false; // stays on the last row
    ++pos_;
    return true;
}

// Field names match without regard to case.
int VectorRowSource::fieldIndex(const QString& name) const {
    for (int i = 0; i < fields_.size(); ++i)
        if (fields_[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QVariant VectorRowSource::value(int field) const {
    if (pos_ < 0 || field < 0 || field >= rows_[pos_].size())
        return {};
    return rows_[pos_][field];
}

} // namespace report
