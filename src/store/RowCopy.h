#pragma once
#include "FieldDef.h"

#include <QString>
#include <functional>

namespace store {

class Table;
struct StoredValue;

// Looks at one source row (one value a field, in the layout's order) before it is written;
// throws StoreError to refuse it, and so the whole copy.
using RowFilter = std::function<void(const StoredValue* row)>;

// What keeps rows of one layout from being copied field by field by position into another:
// the number of fields, or a field whose name, type or width differs at the same position.
// Empty when the two layouts agree.
QString layoutDifference(const TableDef& source, const TableDef& target);

// Appends every row of `source`, in its key order, to `target`: each field of the new row takes
// the value of the source field at the same position. An auto-numbered field that belongs to
// the target's primary key (the line number of a registration) is numbered anew: 1, 2, 3... over
// the rows that share the rest of the key, in the order of their old numbers, and after the
// target's highest number for that key when the target already holds it; so the copy never
// collides on it. Every other value is copied as stored. The two tables must lie in different
// directories and have the same layout (else StoreError, before anything is written). The rows
// are written on the target's connection, inside the transaction the caller holds there, if
// any. The source is read once, with one statement on its table file: each row `check` is
// given is the row then written, so what it lets by is exactly what is appended. `tick` is
// called every few hundred rows. Returns the number of rows appended.
qint64 appendRows(const Table& source, const Table& target, const std::function<void()>& tick = {},
                  const RowFilter& check = {});

} // namespace store
