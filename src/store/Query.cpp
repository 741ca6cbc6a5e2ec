#include "Query.h"

#include "AliasRegistry.h"
#include "Connection.h"
#include "StoreError.h"

#include <QAbstractEventDispatcher>
#include <QDeadlineTimer>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <sqlite3.h>
#include <utility>

namespace store {

Query::Query(QObject* parent) : Dataset(parent) {}

Query::Query(const QString& alias, const QString& sql, QObject* parent)
    : Dataset(parent), alias_(alias), sql_(sql) {}

void Query::setDatabaseName(const QString& alias) {
    alias_ = alias;
    dir_.clear();
}

void Query::setDirectory(const QString& dir) {
    dir_ = dir;
    alias_.clear();
}

void Query::setSQL(const QString& sql) {
    if (active())
        close();
    sql_ = sql;
}

void Query::setParam(const QString& name, const QVariant& value) {
    params_[name.startsWith(':') ? name.mid(1) : name] = value;
}

QVariant Query::param(const QString& name) const {
    return params_.value(name.startsWith(':') ? name.mid(1) : name);
}

Connection& Query::connection() const {
    return Connection::forDirectory(dir_.isEmpty() ? AliasRegistry::directory(alias_) : dir_);
}

void Query::bindAll(Statement& st) const {
    sqlite3_stmt* s = st.handle();
    for (int i = 1; i <= sqlite3_bind_parameter_count(s); ++i) {
        const char* raw = sqlite3_bind_parameter_name(s, i);
        if (!raw)
            throw StoreError(QStringLiteral("Parametro senza nome nella query."));
        const QString name = QString::fromUtf8(raw).mid(1);
        bool found = false;
        for (auto it = params_.begin(); it != params_.end(); ++it) {
            if (it.key().compare(name, Qt::CaseInsensitive) == 0) {
                st.bind(i, it.value());
                found = true;
                break;
            }
        }
        if (!found)
            throw StoreError(QStringLiteral("Valore mancante per il parametro '%1'.").arg(name));
    }
}

namespace {

// Results up to this many rows are held in memory; of larger ones, the first this many.
constexpr int kHeldRows = 2048;
// A running statement holds its table files against other workstations' commits, which wait
// for it up to the store's busy timeout (10 s): a walk slower than this goes on from the
// temporary table instead, which is filled in about the time the statement takes to run.
qint64 streamLimitMs = 5000;

qint64 steadyMs() {
    return QDeadlineTimer::current().deadline();
}

// A column of the current row as SQLite holds it.
QVariant rawColumn(sqlite3_stmt* s, int i) {
    switch (sqlite3_column_type(s, i)) {
    case SQLITE_INTEGER:
        return QVariant(qlonglong(sqlite3_column_int64(s, i)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(s, i));
    case SQLITE_NULL:
        return QVariant();
    default:
        return QVariant(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, i)),
                                          sqlite3_column_bytes(s, i)));
    }
}

int digits(const char* p, int n) {
    int v = 0;
    for (int i = 0; i < n; ++i) {
        if (p[i] < '0' || p[i] > '9')
            return -1;
        v = v * 10 + (p[i] - '0');
    }
    return v;
}

} // namespace

Query::~Query() {
    endStream();
    dropSpill();
}

void Query::closeCursor() {
    endStream();
    rows_.clear();
    cells_.clear();
    count_ = 0;
    counted_ = false;
    large_ = false;
    dropSpill();
}

void Query::dropSpill() noexcept {
    if (spill_.isEmpty())
        return;
    try {
        Connection::forDirectory(spillDir_).exec(QStringLiteral("DROP TABLE IF EXISTS temp.") +
                                                 quoteIdent(spill_));
    } catch (...) {
        // the connection is gone, and its temporary tables with it
    }
    spill_.clear();
}

qint64 Query::setStreamLimitMs(qint64 ms) {
    return std::exchange(streamLimitMs, ms);
}

void Query::endStream() noexcept {
    if (stream_)
        sqlite3_finalize(stream_);
    stream_ = nullptr;
    streamOnRow_ = false;
}

void Query::keepStreaming(sqlite3_stmt* s) {
    stream_ = s;
    streamSince_ = steadyMs();
    // A running statement keeps the table files locked against other workstations' writes:
    // it is not left running while the program waits for its user.
    if (QAbstractEventDispatcher::instance()) {
        const quint64 opening = opening_;
        QTimer::singleShot(0, this, [this, opening] {
            if (opening_ == opening)
                endStream();
        });
    }
}

void Query::openCursor() {
    Connection& c = connection();
    c.attachForStatement(sql_);
    endStream();
    dropSpill();
    rows_.clear();
    cells_.clear();
    count_ = 0;
    counted_ = false;
    large_ = false;
    ++opening_;
    QVector<QVector<QVariant>> head;
    bool more = false;
    QVector<FieldDef> defs;
    Statement st = c.prepare(sql_);
    bindAll(st);
    const int n = st.columnCount();
    while (st.step()) {
        if (head.size() == kHeldRows) {
            more = true;
            break;
        }
        QVector<QVariant> r(n);
        for (int i = 0; i < n; ++i)
            r[i] = st.column(i);
        head.append(r);
    }
    for (int i = 0; i < n; ++i) {
        const QString decl = st.columnDeclType(i);
        FieldDef f;
        if (!decl.isEmpty()) {
            f = fieldFromDeclaredType(st.columnName(i), decl);
            if (f.type == FieldType::AutoInc)
                f.type = FieldType::Integer;
        } else {
            // an expression: its values tell the type; sums of nothing are numbers
            bool anyReal = false, anyInt = false, anyText = false;
            for (const auto& r : head) {
                const int t = r[i].typeId();
                anyReal = anyReal || t == QMetaType::Double;
                anyInt = anyInt || t == QMetaType::LongLong;
                anyText = anyText || t == QMetaType::QString;
            }
            f.name = st.columnName(i);
            f.type = anyText ? FieldType::String
                             : (anyReal || !anyInt ? FieldType::Float : FieldType::Integer);
            f.size = anyText ? 255 : 0;
        }
        defs.append(f);
    }
    defineFields(defs);
    stored_ = int(defs.size());
    cells_.resize(stored_);
    for (int i = 0; i < stored_; ++i) {
        cells_[i].type = defs[i].type;
        cells_[i].size = defs[i].size;
    }
    rows_.reserve(head.size());
    for (int r = 0; r < head.size(); ++r) {
        Row row;
        row.rowid = r;
        row.values.resize(fieldCount());
        for (int i = 0; i < n; ++i)
            row.values[i] = fields(i).convert(head[r][i]);
        rows_.append(row);
    }
    if (!more) {
        count_ = rows_.size();
        counted_ = true;
        return;
    }
    // A large result: the statement goes on from the row it stands on as the cursor walks.
    large_ = true;
    keepStreaming(st.release());
    streamOnRow_ = true;
    streamAt_ = rows_.size();
}

void Query::startStream(Connection& c) {
    // the statement once more, past the rows held
    endStream();
    c.attachForStatement(sql_);
    Statement st = c.prepare(sql_);
    bindAll(st);
    qint64 skipped = 0;
    bool more = true;
    while (skipped < rows_.size() && (more = st.step()))
        ++skipped;
    streamAt_ = skipped;
    if (!more) { // fewer rows than before
        count_ = skipped;
        counted_ = true;
        return;
    }
    keepStreaming(st.release());
}

bool Query::readStream(QVector<Row>& out, int limit) {
    while (stream_ && out.size() < limit) {
        int rc = SQLITE_ROW;
        if (streamOnRow_)
            streamOnRow_ = false;
        else
            rc = sqlite3_step(stream_);
        if (rc == SQLITE_ROW) {
            out.append(readRow(stream_, 0, streamAt_++));
            if ((streamAt_ & 255) == 0 && steadyMs() - streamSince_ > streamLimitMs) {
                endStream(); // a slow walk: the temporary table answers from here on
                return false;
            }
        } else if (rc == SQLITE_DONE) {
            count_ = streamAt_;
            counted_ = true;
            endStream();
        } else {
            // the statement was stopped (a rollback on the connection): the temporary table
            // answers instead
            endStream();
            return false;
        }
    }
    return true;
}

void Query::readCell(sqlite3_stmt* s, int column, int field, QVariant& out) {
    Cell& cell = cells_[field];
    switch (sqlite3_column_type(s, column)) {
    case SQLITE_NULL:
        return; // out is empty
    case SQLITE_INTEGER:
        if (cell.type == FieldType::Integer || cell.type == FieldType::AutoInc) {
            out = QVariant(qlonglong(sqlite3_column_int64(s, column)));
            return;
        }
        break;
    case SQLITE_FLOAT:
        if (cell.type == FieldType::Float) {
            out = QVariant(sqlite3_column_double(s, column));
            return;
        }
        break;
    case SQLITE_TEXT: {
        const char* p = reinterpret_cast<const char*>(sqlite3_column_text(s, column));
        const int n = sqlite3_column_bytes(s, column);
        if (cell.text.size() == n &&
            (n == 0 || std::memcmp(cell.text.constData(), p, size_t(n)) == 0)) {
            out = cell.value;
            return;
        }
        QVariant v;
        bool done = false;
        if (cell.type == FieldType::String) {
            QString text = QString::fromUtf8(p, n);
            if (cell.size > 0 && text.size() > cell.size)
                text.truncate(cell.size);
            v = text.isEmpty() ? QVariant() : QVariant(text);
            done = true;
        } else if (cell.type == FieldType::Date && n == 10 && p[4] == '-' && p[7] == '-') {
            const int y = digits(p, 4), m = digits(p + 5, 2), d = digits(p + 8, 2);
            if (y >= 0 && m >= 0 && d >= 0 && QDate::isValid(y, m, d)) {
                v = QDate(y, m, d);
                done = true;
            }
        }
        if (!done)
            v = fields(field).convert(rawColumn(s, column));
        cell.text.resize(n); // its buffer serves again
        if (n > 0)
            std::memcpy(cell.text.data(), p, size_t(n));
        cell.value = v;
        out = std::move(v);
        return;
    }
    default:
        break;
    }
    out = fields(field).convert(rawColumn(s, column));
}

Row Query::readRow(sqlite3_stmt* s, int offset, qint64 rowid) {
    Row row;
    row.rowid = rowid;
    row.values.resize(fieldCount()); // the calculated fields stay empty
    QVariant* out = row.values.data();
    for (int i = 0; i < stored_; ++i)
        readCell(s, i + offset, i, out[i]);
    return row;
}

void Query::makeSpill() {
    if (!spill_.isEmpty())
        return;
    endStream();
    // SQLite runs the statement once more into a table of its own, numbered in result order;
    // from now on every row comes from there, the held ones too, as one result
    Connection& c = connection();
    c.attachForStatement(sql_);
    static int serial = 0;
    spill_ = QStringLiteral("_q%1").arg(++serial);
    spillDir_ = c.directory();
    {
        Statement st = c.prepare(QStringLiteral("CREATE TEMP TABLE ") + quoteIdent(spill_) +
                                 QStringLiteral(" AS ") + sql_);
        bindAll(st);
        st.step();
    }
    Statement st = c.prepare(QStringLiteral("SELECT max(_rowid_) FROM temp.") + quoteIdent(spill_));
    count_ = st.step() ? st.columnInt(0) : 0;
    counted_ = true;
    rows_.clear();
}

int Query::recordCount() {
    if (active() && !counted_)
        makeSpill();
    return int(count_);
}

QVector<Row> Query::fetch(Dir dir, const Row* anchor, bool inclusive, int limit) {
    if (spill_.isEmpty()) {
        const qint64 held = rows_.size();
        QVector<Row> out;
        if (dir == Dir::Forward) {
            const qint64 from =
                std::max<qint64>(0, anchor ? anchor->rowid + (inclusive ? 0 : 1) : 0);
            if (counted_ && from >= count_)
                return out; // past the last row
            if (!large_ || from <= held || (stream_ && from == streamAt_)) {
                for (qint64 i = from; i < held && out.size() < limit; ++i)
                    out.append(rows_[int(i)]);
                const qint64 at = std::max(from, held);
                if (!large_ || out.size() >= limit)
                    return out;
                if (!stream_ || streamAt_ != at)
                    startStream(connection()); // the walk leaves the held rows once more
                if (readStream(out, limit))
                    return out;
            }
        } else {
            const qint64 from = anchor ? anchor->rowid - (inclusive ? 0 : 1) : held - 1;
            if (!large_ || (anchor && from < held)) {
                for (qint64 i = std::min(held - 1, from); i >= 0 && out.size() < limit; --i)
                    out.append(rows_[int(i)]);
                return out;
            }
        }
        makeSpill();
    }
    return fetchSpill(dir, anchor, inclusive, limit);
}

QVector<Row> Query::fetchSpill(Dir dir, const Row* anchor, bool inclusive, int limit) {
    QVector<Row> out;
    // rows are numbered from 1 in the temporary table, from 0 in the cursor
    const bool forward = dir == Dir::Forward;
    qint64 from = forward ? 1 : count_;
    if (anchor)
        from = anchor->rowid + 1 + (inclusive ? 0 : (forward ? 1 : -1));
    Connection& c = connection();
    Statement st =
        c.prepare(QStringLiteral("SELECT _rowid_, * FROM temp.") + quoteIdent(spill_) +
                  (forward ? QStringLiteral(" WHERE _rowid_ >= ?1 ORDER BY _rowid_")
                           : QStringLiteral(" WHERE _rowid_ <= ?1 ORDER BY _rowid_ DESC")) +
                  QStringLiteral(" LIMIT ?2"));
    st.bind(1, QVariant(qlonglong(from)));
    st.bind(2, QVariant(qlonglong(limit > 0 ? limit : -1)));
    while (st.step())
        out.append(readRow(st.handle(), 1, st.columnInt(0) - 1));
    return out;
}

int Query::recNo() {
    const Bookmark b = bookmark();
    return b.valid ? int(b.row.rowid) + 1 : -1;
}

int Query::execSQL() {
    Connection& c = connection();
    c.attachForStatement(sql_);
    Statement st = c.prepare(sql_);
    bindAll(st);
    while (st.step()) {
    }
    return c.changes();
}

QString Query::queryPlan() {
    Connection& c = connection();
    c.attachForStatement(sql_);
    Statement st = c.prepare(QStringLiteral("EXPLAIN QUERY PLAN ") + sql_);
    bindAll(st);
    QStringList lines;
    while (st.step())
        lines << st.column(3).toString();
    return lines.join('\n');
}

// ---------------------------------------------------------------- Transaction

Transaction::Transaction(const QString& alias, const QStringList& tables)
    : Transaction(Connection::forAlias(alias), tables) {}

Transaction::Transaction(Connection& conn, const QStringList& tables) : conn_(conn) {
    conn_.begin(tables);
}

Transaction::~Transaction() {
    if (!done_)
        conn_.rollback();
}

void Transaction::commit() {
    done_ = true;
    conn_.commit();
}

} // namespace store
