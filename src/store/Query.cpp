/*
 * Runs an SQL text against an alias, either a local SQLite store or a PostgreSQL server, and
 * serves the rows to Dataset through fetch and recordCount. The first 2048 rows are held converted
 * in rows_, and any rows after them are copied raw into a ResultFile. On the server the whole
 * result is read at open. Locally the SQLite statement stays open in stream_ and is copied forward
 * as the walk needs, or completely right away inside a transaction, on the next turn of the event
 * loop, or once streamLimitMs has passed since the open. opening_ counts opens, so a deferred copy
 * scheduled by an earlier open does nothing. Transaction begins when it is built and rolls back on
 * destruction unless commit was called.
 */
#include "Query.h"

#include "AliasRegistry.h"
#include "Connection.h"
#include "ResultFile.h"
#include "Session.h"
#include "StoreError.h"
#include "pg/ServerSession.h"

#include <QAbstractEventDispatcher>
#include <QDeadlineTimer>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <limits>
#include <sqlite3.h>
#include <utility>

namespace store {

Query::Query(QObject* parent) : Dataset(parent) {}

Query::Query(const QString& alias, const QString& sql, QObject* parent)
    : Dataset(parent), alias_(alias), sql_(sql) {}

void Query::setDatabaseName(const QString& alias) {
    // Alias and directory exclude each other; connection() uses the directory whenever one is set.
    alias_ = alias;
    dir_.clear();
}

void Query::setDirectory(const QString& dir) {
    dir_ = dir;
    alias_.clear();
}

void Query::setSQL(const QString& sql) {
    // The open result is closed first, so it never stands paired with the new text.
    if (active())
        close();
    sql_ = sql;
}

void Query::setParam(const QString& name, const QVariant& value) {
    // A leading colon is dropped, so ":cassa" and "cassa" name the same parameter.
    params_[name.startsWith(':') ? name.mid(1) : name] = value;
}

QVariant Query::param(const QString& name) const {
    return params_.value(name.startsWith(':') ? name.mid(1) : name);
}

Connection& Query::connection() const {
    return Connection::forDirectory(dir_.isEmpty() ? AliasRegistry::directory(alias_) : dir_);
}

bool Query::onServer() const {
    // A query on a plain directory always runs locally.
    return dir_.isEmpty() && AliasRegistry::place(alias_).engine == AliasPlace::Engine::PostgreSql;
}

namespace {

pg::ServerSession& serverOf(const QString& alias) {
    return *pg::ServerSession::handleFor(AliasRegistry::place(alias)).lock();
}

pg::Params serverParams(const QVariantMap& params) {
    pg::Params p;
    for (auto it = params.begin(); it != params.end(); ++it)
        p.insert(it.key(), it.value());
    return p;
}

FieldDef fieldOf(const pg::Column& c) {
    FieldDef f;
    f.name = c.name;
    switch (c.kind) {
    case pg::Column::Kind::Integer:
        f.type = FieldType::Integer;
        break;
    case pg::Column::Kind::Float:
        f.type = FieldType::Float;
        break;
    case pg::Column::Kind::Boolean:
        f.type = FieldType::Boolean;
        break;
    case pg::Column::Kind::Date:
        f.type = FieldType::Date;
        break;
    case pg::Column::Kind::Time:
        f.type = FieldType::Time;
        break;
    default:
        f.type = FieldType::String;
        // Text and any other kind become strings, with the width the server reports or 255 when it
        // reports none.
        f.size = c.width > 0 ? c.width : 255;
    }
    return f;
}

} // namespace

void Query::bindAll(Statement& st) const {
    sqlite3_stmt* s = st.handle();
    // SQLite numbers parameters from 1.
    for (int i = 1; i <= sqlite3_bind_parameter_count(s); ++i) {
        const char* raw = sqlite3_bind_parameter_name(s, i);
        // Positional '?' parameters cannot be matched to a name and are refused.
        if (!raw)
            throw StoreError(QStringLiteral("Parametro senza nome nella query."));
        // mid(1) drops the prefix character (':', '@' or '$').
        const QString name = QString::fromUtf8(raw).mid(1);
        bool found = false;
        for (auto it = params_.begin(); it != params_.end(); ++it) {
            // Case is ignored, so ":Cassa" binds the value set as "cassa". Every parameter of the
            // statement needs a value; values the statement does not use are ignored.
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
// for it up to the store's busy timeout (10 s): a walk slower than this has the rest of the
// rows copied at once, which takes about the time the statement needs to run to its end.
qint64 streamLimitMs = 5000;
// Rows copied from the statement at a time while the cursor walks forward.
constexpr qint64 kCopyRows = 1024;
constexpr int kCopyRows32 = int(kCopyRows);

qint64 steadyMs() {
    // A monotonic clock in milliseconds, so changes to the wall clock do not move the stream
    // limit.
    return QDeadlineTimer::current().deadline();
}

// A value as SQLite holds it.
QVariant rawValue(const RawCell& c) {
    // Text and blob cells both fall to the default branch and read as UTF-8 text.
    switch (c.type) {
    case SQLITE_INTEGER:
        return QVariant(qlonglong(c.integer));
    case SQLITE_FLOAT:
        return QVariant(c.real);
    case SQLITE_NULL:
        return QVariant();
    default:
        return QVariant(QString::fromUtf8(c.text, c.size));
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
}

void Query::closeCursor() {
    // The statement is finalized before the result file it writes to is dropped.
    endStream();
    rows_.clear();
    cells_.clear();
    file_.reset();
    broken_.clear();
    count_ = 0;
    counted_ = false;
    large_ = false;
}

qint64 Query::setStreamLimitMs(qint64 ms) {
    // The old value is returned so the caller can put it back.
    return std::exchange(streamLimitMs, ms);
}

void Query::endStream() noexcept {
    if (stream_)
        sqlite3_finalize(stream_);
    stream_ = nullptr;
    streamOnRow_ = false;
}

qint64 Query::rowsKnown() const {
    // Rows read so far, held plus copied; this equals the total only once counted_ is set.
    return rows_.size() + (file_ ? file_->rowCount() : 0);
}

// The result's fields, and its first rows held in memory as they were read.
void Query::takeHead(const QVector<FieldDef>& defs, const QVector<QVariantList>& head) {
    defineFields(defs);
    // stored_ counts the result's columns; fieldCount() may be larger, and the extra values stay
    // empty.
    stored_ = int(defs.size());
    cells_.resize(stored_);
    for (int i = 0; i < stored_; ++i) {
        cells_[i].type = defs[i].type;
        cells_[i].size = defs[i].size;
    }
    rows_.reserve(head.size());
    for (int r = 0; r < head.size(); ++r) {
        Row row;
        // rowid is the position in the result counted from 0; recNo adds 1.
        row.rowid = r;
        row.values.resize(fieldCount());
        for (int i = 0; i < stored_; ++i)
            row.values[i] = fields(i).convert(head[r][i]);
        rows_.append(row);
    }
}

// The whole result is read now, through a server-side cursor a batch at a time: its first rows
// held, the rest in the result's file.
void Query::openOnServer() {
    closeCursor();
    // Bumped after closing, so a deferred finish scheduled by a previous open sees a different
    // number and returns.
    ++opening_;
    QVector<pg::Column> columns;
    QVector<QVariantList> head;
    std::unique_ptr<ResultFile> file;
    serverOf(alias_).pg().walk(
        sql_, serverParams(params_),
        [&](const QVariantList& r) {
            // The file is created at the first row past the held ones; returning true keeps the
            // walk going.
            if (head.size() < kHeldRows) {
                head.append(r);
            } else {
                if (!file)
                    file = std::make_unique<ResultFile>(int(columns.size()));
                file->append(r);
            }
            return true;
        },
        &columns);
    QVector<FieldDef> defs;
    for (const pg::Column& c : std::as_const(columns))
        defs.append(fieldOf(c));
    takeHead(defs, head);
    large_ = file != nullptr;
    file_ = std::move(file);
    count_ = rowsKnown();
    counted_ = true;
}

void Query::openCursor() {
    // where the alias is, asked of the registry once
    const AliasPlace place = dir_.isEmpty() ? AliasRegistry::place(alias_) : AliasPlace{};
    if (place.engine == AliasPlace::Engine::PostgreSql) {
        openOnServer();
        return;
    }
    Connection& c = Connection::forDirectory(dir_.isEmpty() ? place.directory : dir_);
    c.attachForStatement(sql_);
    closeCursor();
    ++opening_;
    QVector<QVector<QVariant>> head;
    bool more = false;
    QVector<FieldDef> defs;
    // The clock starts before prepare, so preparing and reading the head count toward
    // streamLimitMs.
    streamSince_ = steadyMs();
    Statement st = c.prepare(sql_);
    bindAll(st);
    const int n = st.columnCount();
    while (st.step()) {
        // When the head is full the statement has already stepped onto row 2049, which is not read
        // here; streamOnRow_ is set below so that copyRows takes that row without stepping again.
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
            // An AUTOINC column of a result reads as a plain integer.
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
            // Only the held rows decide the type. Any text gives String (255); integers alone give
            // Integer; any real gives Float, and so does a column that is NULL everywhere, such as
            // SUM over no rows.
            f.type = anyText ? FieldType::String
                             : (anyReal || !anyInt ? FieldType::Float : FieldType::Integer);
            f.size = anyText ? 255 : 0;
        }
        defs.append(f);
    }
    takeHead(defs, head);
    if (!more) {
        count_ = rows_.size();
        counted_ = true;
        return;
    }
    // A large result: the statement goes on from the row it stands on, and every row it gives
    // from now on is copied to the result's file.
    large_ = true;
    file_ = std::make_unique<ResultFile>(stored_);
    // release takes the handle from the Statement so that its destructor does not finalize it;
    // endStream finalizes it later.
    stream_ = st.release();
    streamOnRow_ = true;
    // Inside a transaction the result is read whole now: however the transaction ends, the
    // rows stay as they were read, and no statement of it is left running past its end.
    if (c.inTransaction()) {
        finishStatement();
        return;
    }
    // Nor is the statement left running while the program waits for its user.
    if (QAbstractEventDispatcher::instance()) {
        const quint64 opening = opening_;
        // The timer belongs to this object, so a Query destroyed before it fires is not called.
        QTimer::singleShot(0, this, [this, opening] {
            if (opening_ != opening)
                return;
            try {
                finishStatement();
            } catch (const StoreError&) {
                // broken_ keeps the reason: the walk that needs the missing rows reports it
            }
        });
    }
}

void Query::copyRows(qint64 rows, QVector<Row>* out) {
    try {
        for (; stream_ && rows > 0; --rows) {
            int rc = SQLITE_ROW;
            // The first call takes the row the statement already stands on.
            if (streamOnRow_)
                streamOnRow_ = false;
            else
                rc = sqlite3_step(stream_);
            if (rc == SQLITE_ROW) {
                const RawCell* cells = file_->append(stream_);
                if (out)
                    out->append(readRow(cells, rows_.size() + file_->rowCount() - 1));
            } else if (rc == SQLITE_DONE) {
                // End of the result: the total is now known, and the loop stops because stream_
                // becomes null.
                count_ = rowsKnown();
                counted_ = true;
                endStream();
            } else {
                // The message is read before endStream finalizes the statement whose database
                // handle it comes from.
                const QString detail =
                    QString::fromUtf8(sqlite3_errmsg(sqlite3_db_handle(stream_)));
                endStream();
                Connection::failWith(rc, detail);
            }
        }
    } catch (const StoreError& e) {
        // the rest of this run of the statement is lost: it is never run again for it
        endStream();
        broken_ = e.message();
        throw;
    }
}

void Query::finishStatement() {
    // Copies until the statement ends or a copy throws.
    while (stream_)
        copyRows(std::numeric_limits<qint64>::max());
}

void Query::leaveOnTime() {
    // Measured from the open, not from the last fetch: with the default 5000 ms, a fetch six
    // seconds after the open drains every remaining row.
    if (stream_ && steadyMs() - streamSince_ > streamLimitMs)
        finishStatement();
}

QVariant Query::readCell(const RawCell& raw, int field) {
    // A cell whose SQLite type matches the field type is returned directly; any other cell goes
    // through the field's conversion.
    const FieldType type = cells_[field].type;
    switch (raw.type) {
    case SQLITE_NULL:
        return {};
    case SQLITE_INTEGER:
        if (type == FieldType::Integer || type == FieldType::AutoInc)
            return QVariant(qlonglong(raw.integer));
        break;
    case SQLITE_FLOAT:
        if (type == FieldType::Float)
            return QVariant(raw.real);
        break;
    case SQLITE_TEXT:
        return readText(raw, field);
    default:
        break;
    }
    return fields(field).convert(rawValue(raw));
}

QVariant Query::readText(const RawCell& raw, int field) {
    Cell& cell = cells_[field];
    const char* p = raw.text;
    const int n = raw.size;
    // Each column caches its last kTexts distinct texts together with their converted values, so a
    // repeated value such as a code is converted once; matching compares bytes.
    for (int i = 0; i < cell.used; ++i) {
        const QByteArray& seen = cell.text[i];
        if (seen.size() == n && (n == 0 || std::memcmp(seen.constData(), p, size_t(n)) == 0))
            return cell.value[i];
    }
    QVariant v;
    bool done = false;
    if (cell.type == FieldType::String) {
        QString text = QString::fromUtf8(p, n);
        // The text is cut to the field's width, and an empty text stays a null QVariant.
        if (cell.size > 0 && text.size() > cell.size)
            text.truncate(cell.size);
        if (!text.isEmpty())
            v = QVariant(std::move(text));
        done = true;
    } else if (cell.type == FieldType::Date && n == 10 && p[4] == '-' && p[7] == '-') {
        const int y = digits(p, 4), m = digits(p + 5, 2), d = digits(p + 8, 2);
        if (y >= 0 && m >= 0 && d >= 0 && QDate::isValid(y, m, d)) {
            v = QDate(y, m, d);
            done = true;
        }
    }
    if (!done)
        v = fields(field).convert(rawValue(raw));
    const int at = cell.next;
    // A ring: the oldest entry is overwritten once all kTexts are used.
    cell.next = (at + 1) % Cell::kTexts;
    cell.used = std::max(cell.used, at + 1);
    cell.text[at].resize(n); // its buffer serves again
    if (n > 0)
        std::memcpy(cell.text[at].data(), p, size_t(n));
    cell.value[at] = v;
    return v;
}

Row Query::readRow(const RawCell* cells, qint64 rowid) {
    Row row;
    row.rowid = rowid;
    row.values.resize(fieldCount()); // the calculated fields stay empty
    QVariant* out = row.values.data();
    for (int i = 0; i < stored_; ++i)
        out[i] = readCell(cells[i], i);
    return row;
}

void Query::readFile(qint64 from, qint64 count, QVector<Row>& out) {
    const qint64 held = rows_.size();
    // File rows are numbered from 0 after the held ones, so result row r sits at file index r −
    // held.
    file_->read(from - held, count,
                [&](qint64 r, const RawCell* cells) { out.append(readRow(cells, held + r)); });
}

int Query::recordCount() {
    if (active() && !counted_) {
        // Drains the statement to learn the total. A copy that failed earlier (in the deferred
        // finish) leaves stream_ null and counted_ false, so the saved reason is thrown.
        finishStatement();
        if (!counted_)
            throw StoreError(broken_);
    }
    return int(count_);
}

QVector<Row> Query::fetch(Dir dir, const Row* anchor, bool inclusive, int limit) {
    leaveOnTime();
    const qint64 held = rows_.size();
    QVector<Row> out;
    out.reserve(std::min(limit, kCopyRows32));
    if (dir == Dir::Forward) {
        // Forward from the row after the anchor, or from the anchor itself when inclusive; from
        // row 0 with no anchor.
        const qint64 from = std::max<qint64>(0, anchor ? anchor->rowid + (inclusive ? 0 : 1) : 0);
        for (qint64 i = from; i < held && out.size() < limit; ++i)
            out.append(rows_[int(i)]);
        if (!large_)
            return out;
        // The held part was served above, so reading continues from the first file row or later.
        qint64 at = std::max(from, held);
        while (out.size() < limit) {
            const qint64 known = rowsKnown();
            if (at < known) {
                const qint64 n = std::min<qint64>(known - at, limit - out.size());
                readFile(at, n, out);
                at += n;
            } else if (stream_ && at == known) {
                // the walk stands at the statement's edge: its rows are taken as they come
                const qint64 before = out.size();
                copyRows(std::min<qint64>(limit - out.size(), kCopyRows), &out);
                at += out.size() - before;
                leaveOnTime();
            } else if (stream_) {
                copyRows(std::min<qint64>(at - known + limit - out.size(), kCopyRows));
                leaveOnTime();
            } else if (!counted_) {
                // The statement ended without finishing, so the remaining rows are lost.
                throw StoreError(broken_); // the rows past these were never read
            } else {
                // Every row is read and the walk is at the end.
                break;
            }
        }
        return out;
    }
    // Backward: from the anchor, which the walk has read already, or from the last row
    qint64 from = 0;
    if (anchor) {
        from = anchor->rowid - (inclusive ? 0 : 1);
    } else {
        // Without an anchor the walk starts at the last row, so the whole result is drained first.
        recordCount();
        from = count_ - 1;
    }
    from = std::min(from, rowsKnown() - 1);
    if (from >= held) {
        // The file part is read as one block and reversed. For example, with 2048 held, from =
        // 2100 and limit 30: lo is 2071, and rows 2100 down to 2071 are returned.
        const qint64 lo = std::max(held, from - limit + 1);
        QVector<Row> rows;
        readFile(lo, from - lo + 1, rows);
        for (auto it = rows.crbegin(); it != rows.crend(); ++it)
            out.append(*it);
        from = lo - 1;
    }
    // Then the held rows are added, going down from whichever is lower, the last held row or from.
    for (qint64 i = std::min(held - 1, from); i >= 0 && out.size() < limit; --i)
        out.append(rows_[int(i)]);
    return out;
}

int Query::recNo() {
    const Bookmark b = bookmark();
    // Counts from 1; -1 when there is no valid bookmark.
    return b.valid ? int(b.row.rowid) + 1 : -1;
}

int Query::execSQL() {
    if (onServer())
        return int(serverOf(alias_).exec(sql_, serverParams(params_)).affected);
    Connection& c = connection();
    c.attachForStatement(sql_);
    Statement st = c.prepare(sql_);
    bindAll(st);
    // Steps to the end; any rows it yields are discarded.
    while (st.step()) {
    }
    return c.changes();
}

QString Query::queryPlan() {
    if (onServer()) {
        QStringList lines;
        for (const QVariantList& r :
             serverOf(alias_).exec(QStringLiteral("EXPLAIN ") + sql_, serverParams(params_)).rows)
            lines << r.value(0).toString();
        return lines.join('\n');
    }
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
    : Transaction(Session::forAlias(alias), tables) {}

Transaction::Transaction(Session& session, const QStringList& tables) : conn_(session) {
    // The transaction begins at construction, taking the tables passed in.
    conn_.begin(tables);
}

Transaction::~Transaction() {
    // A transaction destroyed without commit rolls back, also when an exception unwinds past it.
    if (!done_)
        conn_.rollback();
}

void Transaction::commit() {
    // done_ is set first, so a commit that throws is not followed by a rollback in the destructor.
    done_ = true;
    conn_.commit();
}

} // namespace store
