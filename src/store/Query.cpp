#include "Query.h"

#include "AliasRegistry.h"
#include "Connection.h"
#include "StoreError.h"

#include <sqlite3.h>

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

// Results up to this many rows are held in memory; larger ones go to a temporary table.
constexpr int kHeldRows = 2048;

} // namespace

Query::~Query() {
    dropSpill();
}

void Query::closeCursor() {
    rows_.clear();
    count_ = 0;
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

void Query::openCursor() {
    Connection& c = connection();
    c.attachForStatement(sql_);
    dropSpill();
    rows_.clear();
    count_ = 0;
    QVector<QVector<QVariant>> head;
    bool more = false;
    QVector<FieldDef> defs;
    {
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
    }
    defineFields(defs);
    const int n = int(defs.size());
    if (!more) {
        rows_.reserve(head.size());
        for (int r = 0; r < head.size(); ++r) {
            Row row;
            row.rowid = r;
            row.values.resize(fieldCount());
            for (int i = 0; i < n; ++i)
                row.values[i] = fields(i).convert(head[r][i]);
            rows_.append(row);
        }
        count_ = rows_.size();
        return;
    }
    head.clear();
    // SQLite runs the statement once more into a table of its own, numbered in result order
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
    if (st.step())
        count_ = st.columnInt(0);
}

QVector<Row> Query::fetch(Dir dir, const Row* anchor, bool inclusive, int limit) {
    QVector<Row> out;
    if (!spill_.isEmpty()) {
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
        const int n = int(fieldCount());
        int stored = 0;
        for (int i = 0; i < n; ++i)
            if (!fields(i).calculated())
                ++stored;
        while (st.step()) {
            Row row;
            row.rowid = st.columnInt(0) - 1;
            row.values.resize(n);
            for (int i = 0; i < stored; ++i)
                row.values[i] = fields(i).convert(st.column(i + 1));
            out.append(row);
        }
        return out;
    }
    const int n = int(rows_.size());
    if (dir == Dir::Forward) {
        int from = anchor ? int(anchor->rowid) + (inclusive ? 0 : 1) : 0;
        for (int i = std::max(0, from); i < n && out.size() < limit; ++i)
            out.append(rows_[i]);
    } else {
        int from = anchor ? int(anchor->rowid) - (inclusive ? 0 : 1) : n - 1;
        for (int i = std::min(n - 1, from); i >= 0 && out.size() < limit; --i)
            out.append(rows_[i]);
    }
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
