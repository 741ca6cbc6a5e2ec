#include "RowCopy.h"

#include "Connection.h"
#include "StoreError.h"
#include "Table.h"
#include "ValueCheck.h"

#include "pg/ServerSession.h"

#include <QDate>
#include <QTime>

#include <algorithm>
#include <memory>
#include <sqlite3.h>
#include <string>
#include <vector>

namespace store {

namespace {

constexpr int kTickEvery = 512;

// The identity of a key group (the key's values but the renumbered field) as bytes.
void appendKeyPart(QByteArray& key, sqlite3_stmt* s, int col) {
    const int type = sqlite3_column_type(s, col);
    key.append(char(type));
    switch (type) {
    case SQLITE_INTEGER: {
        const sqlite3_int64 v = sqlite3_column_int64(s, col);
        key.append(reinterpret_cast<const char*>(&v), sizeof v);
        break;
    }
    case SQLITE_FLOAT: {
        const double v = sqlite3_column_double(s, col);
        key.append(reinterpret_cast<const char*>(&v), sizeof v);
        break;
    }
    case SQLITE_NULL:
        break;
    default: {
        const int n = sqlite3_column_bytes(s, col);
        key.append(reinterpret_cast<const char*>(&n), sizeof n);
        key.append(reinterpret_cast<const char*>(sqlite3_column_blob(s, col)), n);
    }
    }
}

} // namespace

QString layoutDifference(const TableDef& source, const TableDef& target) {
    if (source.fields.size() != target.fields.size())
        return QStringLiteral("La tabella %1 ha %2 campi invece di %3.")
            .arg(source.name)
            .arg(source.fields.size())
            .arg(target.fields.size());
    for (int i = 0; i < source.fields.size(); ++i) {
        const FieldDef& s = source.fields[i];
        const FieldDef& t = target.fields[i];
        if (s.name.compare(t.name, Qt::CaseInsensitive) != 0)
            return QStringLiteral("La tabella %1 ha al campo %2 \"%3\" invece di \"%4\".")
                .arg(source.name)
                .arg(i + 1)
                .arg(s.name, t.name);
        if (s.type != t.type || (s.type == FieldType::String && s.size != t.size))
            return QStringLiteral("La tabella %1 ha il campo \"%2\" di tipo %3 invece di %4.")
                .arg(source.name, s.name, declaredType(s), declaredType(t));
    }
    return {};
}

namespace {

// One value of a source row, held while its row waits in a block: the bytes of a text or blob
// lie in the block's arena.
struct Cell {
    int type = SQLITE_NULL;
    sqlite3_int64 integer = 0;
    double real = 0;
    size_t offset = 0;
    int bytes = 0;
};

// Rows read from the source and not yet written, in source order, with the line number each
// was given on the way in.
struct Block {
    int fields = 0;
    std::vector<Cell> cells; // fields per row
    std::vector<sqlite3_int64> numbers;
    std::vector<char> newGroup; // the row opens a run of a key group
    std::string arena;

    int rows() const { return int(numbers.size()); }
    void clear() {
        cells.clear();
        numbers.clear();
        newGroup.clear();
        arena.clear();
    }
    void take(sqlite3_stmt* s) {
        for (int i = 0; i < fields; ++i) {
            Cell c;
            c.type = sqlite3_column_type(s, i);
            switch (c.type) {
            case SQLITE_INTEGER:
                c.integer = sqlite3_column_int64(s, i);
                break;
            case SQLITE_FLOAT:
                c.real = sqlite3_column_double(s, i);
                break;
            case SQLITE_NULL:
                break;
            default: {
                const void* b = c.type == SQLITE_TEXT
                                    ? static_cast<const void*>(sqlite3_column_text(s, i))
                                    : sqlite3_column_blob(s, i);
                c.bytes = sqlite3_column_bytes(s, i);
                c.offset = arena.size();
                if (c.bytes > 0)
                    arena.append(static_cast<const char*>(b), size_t(c.bytes));
            }
            }
            cells.push_back(c);
        }
    }
    // Row `row` as stored values; the texts' bytes stay put until the arena grows.
    void view(int row, std::vector<StoredValue>& out) const {
        out.resize(size_t(fields));
        for (int i = 0; i < fields; ++i) {
            const Cell& c = cells[size_t(row) * size_t(fields) + size_t(i)];
            StoredValue& v = out[size_t(i)];
            v.kind = c.type;
            v.integer = c.integer;
            v.real = c.real;
            v.bytes = arena.data() + c.offset;
            v.size = c.bytes;
        }
    }
    // Binds field `field` of row `row` to parameter `param`; the arena stays put until the
    // statement has run.
    int bind(sqlite3_stmt* to, int param, int row, int field) const {
        const Cell& c = cells[size_t(row) * size_t(fields) + size_t(field)];
        switch (c.type) {
        case SQLITE_INTEGER:
            return sqlite3_bind_int64(to, param, c.integer);
        case SQLITE_FLOAT:
            return sqlite3_bind_double(to, param, c.real);
        case SQLITE_NULL:
            return sqlite3_bind_null(to, param);
        case SQLITE_TEXT:
            return sqlite3_bind_text(to, param, arena.data() + c.offset, c.bytes, SQLITE_STATIC);
        default:
            return sqlite3_bind_blob(to, param, arena.data() + c.offset, c.bytes, SQLITE_STATIC);
        }
    }
};

} // namespace

namespace {

// The auto-numbered field of the target's primary key that a copy numbers anew (-1 when none),
// and in `group` the other fields of that key.
int renumberedField(const TableDef& td, QVector<int>& group) {
    for (int i = 0; i < td.fields.size(); ++i) {
        if (td.fields[i].type != FieldType::AutoInc ||
            !td.primaryKey.contains(td.fields[i].name, Qt::CaseInsensitive))
            continue;
        for (const QString& k : td.primaryKey)
            if (k.compare(td.fields[i].name, Qt::CaseInsensitive) != 0)
                group << td.indexOf(k);
        return i;
    }
    return -1;
}

// A checked value of the source as the server takes it for a field of `type`.
QVariant serverValue(const StoredValue& v, FieldType type) {
    if (v.kind == StoredValue::Null)
        return type == FieldType::String ? QVariant(QString(QLatin1String(""))) // a blank text
                                         : QVariant();
    const QVariant stored = toVariant(v);
    switch (type) {
    case FieldType::Integer:
    case FieldType::AutoInc:
        return int(v.integer);
    case FieldType::Boolean:
        return v.integer != 0;
    case FieldType::Float:
        return stored.toDouble();
    case FieldType::Date:
        return QDate::fromString(stored.toString(), Qt::ISODate);
    case FieldType::Time:
        return QTime::fromString(stored.toString(), Qt::ISODate);
    case FieldType::String:
        break;
    }
    return stored;
}

// The copy into a table on a server: the source's rows read with one statement in the order
// they were appended, each written with one prepared INSERT. A run of rows of one group takes
// the numbers after the target's highest number of that group.
qint64 appendToServer(const Table& source, const Table& target, pg::ServerSession& server,
                      const TableDef& sd, const TableDef& td, int renumbered,
                      const QVector<int>& group, const std::function<void()>& tick,
                      const RowFilter& check) {
    const int n = int(td.fields.size());
    QStringList from, into, params;
    for (int i = 0; i < n; ++i) {
        from << quoteIdent(sd.fields[i].name);
        into << quoteIdent(td.fields[i].name.toLower());
        params << QStringLiteral(":v%1").arg(i);
    }
    Connection& sc = source.connection();
    const QString ss = sc.attach(source.tableName());
    Statement rows =
        sc.prepare(QStringLiteral("SELECT ") + from.join(',') + QStringLiteral(" FROM ") +
                   quoteIdent(ss) + '.' + quoteIdent(sd.name) + QStringLiteral(" ORDER BY rowid"));
    const QString insert = QStringLiteral("INSERT INTO ") + server.qualified(target.tableName()) +
                           " (" + into.join(',') + ") VALUES (" + params.join(',') + ')';
    QString highest;
    if (renumbered >= 0) {
        QStringList terms;
        for (int g = 0; g < group.size(); ++g)
            terms << quoteIdent(td.fields[group[g]].name.toLower()) +
                         QStringLiteral(" IS NOT DISTINCT FROM :g%1").arg(g);
        highest = QStringLiteral("SELECT coalesce(max(%1),0) FROM %2")
                      .arg(quoteIdent(td.fields[renumbered].name.toLower()),
                           server.qualified(target.tableName()));
        if (!terms.isEmpty())
            highest += QStringLiteral(" WHERE ") + terms.join(QStringLiteral(" AND "));
    }
    QVariantList previousKey;
    bool anyKey = false;
    qint64 number = 0, count = 0;
    pg::Params values;
    std::vector<StoredValue> row(static_cast<size_t>(n));
    while (rows.step()) {
        for (int i = 0; i < n; ++i)
            row[size_t(i)] = storedValue(rows.handle(), i);
        if (check)
            check(row.data());
        for (int i = 0; i < n; ++i)
            values.insert(QStringLiteral("v%1").arg(i),
                          serverValue(row[size_t(i)], td.fields[i].type));
        if (renumbered >= 0) {
            QVariantList key;
            pg::Params keyParams;
            for (int g = 0; g < group.size(); ++g) {
                key << values.value(QStringLiteral("v%1").arg(group[g]));
                keyParams.insert(QStringLiteral("g%1").arg(g), key.last());
            }
            if (!anyKey || key != previousKey) {
                number = server.exec(highest, keyParams).rows.value(0).value(0).toLongLong();
                previousKey = key;
                anyKey = true;
            }
            values.insert(QStringLiteral("v%1").arg(renumbered), ++number);
        }
        try {
            server.exec(insert, values);
        } catch (const StoreError& e) {
            throw StoreError(e.message() + QStringLiteral("\nTabella: ") + target.tableName());
        }
        if (++count % kTickEvery == 0 && tick)
            tick();
    }
    return count;
}

} // namespace

qint64 appendRows(const Table& source, const Table& target, const std::function<void()>& tick,
                  const RowFilter& check) {
    auto* server = dynamic_cast<pg::ServerSession*>(&target.session());
    if (!server && &source.connection() == &target.connection())
        throw StoreError(QStringLiteral("La tabella %1 non può essere accodata a se stessa.")
                             .arg(target.tableName()));
    const TableDef sd = source.layout();
    const TableDef td = target.layout();
    const QString diff = layoutDifference(sd, td);
    if (!diff.isEmpty())
        throw StoreError(diff);

    // the auto-numbered field of the target's key and the other fields of that key
    QVector<int> group;
    const int renumbered = renumberedField(td, group);
    if (server)
        return appendToServer(source, target, *server, sd, td, renumbered, group, tick, check);
    Connection& sc = source.connection();
    Connection& tc = target.connection();

    const QString ss = sc.attach(source.tableName());
    const QString ts = tc.attach(target.tableName());
    const QString from = quoteIdent(ss) + '.' + quoteIdent(sd.name);
    const QString into = quoteIdent(ts) + '.' + quoteIdent(td.name);
    const int n = int(td.fields.size());

    QStringList cols;
    for (int i = 0; i < n; ++i)
        cols << quoteIdent(td.fields[i].name);
    // One row of parameters, numbered from `first`.
    const auto values = [n](int first) {
        QStringList params;
        for (int i = 0; i < n; ++i)
            params << QStringLiteral("?%1").arg(first + i);
        return '(' + params.join(',') + ')';
    };
    // Rows go in blocks of several rows a statement: a statement of one row a row costs more
    // than the row itself.
    const int blockRows = std::max(1, std::min(64, 999 / std::max(1, n)));
    QStringList blockValues;
    for (int r = 0; r < blockRows; ++r)
        blockValues << values(r * n + 1);
    const QString insert =
        QStringLiteral("INSERT INTO ") + into + " (" + cols.join(',') + QStringLiteral(") VALUES ");
    // A block stops at its first refused row and keeps the rows before it (so no statement
    // journal is written); the rest of the block goes on row by row.
    const QString insertBlock = QStringLiteral("INSERT OR FAIL INTO ") + into + " (" +
                                cols.join(',') + QStringLiteral(") VALUES ");

    // Source rows in the order they were appended: the lines of a registration follow one
    // another there, and the file is read straight through.
    QStringList srcCols;
    for (const FieldDef& f : sd.fields)
        srcCols << quoteIdent(f.name);
    Statement sel = sc.prepare(QStringLiteral("SELECT ") + srcCols.join(',') +
                               QStringLiteral(" FROM ") + from + QStringLiteral(" ORDER BY rowid"));
    Statement one = tc.prepare(insert + values(1));
    Statement many = tc.prepare(insertBlock + blockValues.join(','));
    std::unique_ptr<Statement> highest;
    if (renumbered >= 0) {
        QStringList terms;
        for (int g = 0; g < group.size(); ++g)
            terms << quoteIdent(td.fields[group[g]].name) + QStringLiteral(" IS ?%1").arg(g + 1);
        QString sql = QStringLiteral("SELECT coalesce(max(%1),0) FROM %2")
                          .arg(quoteIdent(td.fields[renumbered].name), into);
        if (!terms.isEmpty())
            sql += QStringLiteral(" WHERE ") + terms.join(QStringLiteral(" AND "));
        highest = std::make_unique<Statement>(tc.prepare(sql));
    }

    sqlite3_stmt* s = sel.handle();
    sqlite3_stmt* w1 = one.handle();
    sqlite3_stmt* wn = many.handle();
    Block block;
    block.fields = n;
    std::vector<StoredValue> rowView;
    qint64 count = 0;
    // The lines of a key group are numbered 1, 2, 3... as the target numbers a group it does
    // not hold yet; when it does hold the group (the number is taken), they go on after the
    // target's highest number of the group. A block is numbered on the way in as though no
    // number were taken and written in one statement; a taken number stops that statement
    // at its row, and the block goes on from that row one row at a time, from the number of
    // the row before it.
    QByteArray key, previousKey;
    bool anyKey = false;
    sqlite3_int64 number = 0;      // last number given while reading
    sqlite3_int64 blockNumber = 0; // the number before the block's first row

    const auto bindRow = [&](sqlite3_stmt* w, int firstParam, int row) {
        for (int i = 0; i < n; ++i) {
            const int rc = i == renumbered
                               ? sqlite3_bind_int64(w, firstParam + i, block.numbers[size_t(row)])
                               : block.bind(w, firstParam + i, row, i);
            if (rc != SQLITE_OK)
                tc.fail(rc, target.tableName());
        }
    };
    // One row of the block, moved after the target's highest number of its group when its
    // number is taken. `current` is the number the row before it ended with.
    const auto writeOne = [&](int row, sqlite3_int64& current) {
        if (renumbered >= 0) {
            current = block.newGroup[size_t(row)] ? 1 : current + 1;
            block.numbers[size_t(row)] = current;
        }
        bindRow(w1, 1, row);
        int rc = sqlite3_step(w1);
        if (rc == SQLITE_CONSTRAINT_PRIMARYKEY && renumbered >= 0) {
            sqlite3_reset(w1);
            sqlite3_stmt* q = highest->handle();
            for (int g = 0; g < group.size(); ++g) {
                const int brc = block.bind(q, g + 1, row, group[g]);
                if (brc != SQLITE_OK)
                    tc.fail(brc, target.tableName());
            }
            const int qrc = sqlite3_step(q);
            if (qrc != SQLITE_ROW)
                tc.fail(qrc, target.tableName());
            current = sqlite3_column_int64(q, 0) + 1;
            sqlite3_reset(q);
            block.numbers[size_t(row)] = current;
            sqlite3_bind_int64(w1, renumbered + 1, current);
            rc = sqlite3_step(w1);
        }
        if (rc != SQLITE_DONE)
            tc.fail(rc, target.tableName()); // the statement is reset when it goes out of scope
        sqlite3_reset(w1);
    };
    const auto flush = [&]() {
        const int rows = block.rows();
        if (rows == 0)
            return;
        int written = 0;
        if (rows == blockRows && blockRows > 1) {
            for (int r = 0; r < rows; ++r)
                bindRow(wn, r * n + 1, r);
            const int rc = sqlite3_step(wn);
            written = rc == SQLITE_DONE ? rows : tc.changes();
            sqlite3_reset(wn);
            if (rc != SQLITE_DONE && (rc != SQLITE_CONSTRAINT_PRIMARYKEY || renumbered < 0))
                tc.fail(rc, target.tableName());
        }
        if (written < rows) {
            sqlite3_int64 current = written > 0 ? block.numbers[size_t(written - 1)] : blockNumber;
            for (int r = written; r < rows; ++r)
                writeOne(r, current);
            number = current;
        }
        blockNumber = number;
        const qint64 before = count;
        count += rows;
        if (tick && count / kTickEvery != before / kTickEvery)
            tick();
        block.clear();
    };

    while (sel.step()) {
        bool opens = false;
        if (renumbered >= 0) {
            key.clear();
            for (int g : group)
                appendKeyPart(key, s, g);
            opens = !anyKey || key != previousKey;
            if (opens)
                previousKey = key;
            anyKey = true;
            number = opens ? 1 : number + 1;
        }
        block.take(s);
        if (check) {
            block.view(block.rows(), rowView);
            check(rowView.data());
        }
        block.numbers.push_back(number);
        block.newGroup.push_back(opens ? 1 : 0);
        if (block.rows() == blockRows)
            flush();
    }
    flush();
    return count;
}

} // namespace store
