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

void Query::openCursor() {
    Connection& c = connection();
    c.attachForStatement(sql_);
    Statement st = c.prepare(sql_);
    bindAll(st);
    const int n = st.columnCount();
    QVector<QVector<QVariant>> raw;
    while (st.step()) {
        QVector<QVariant> r(n);
        for (int i = 0; i < n; ++i)
            r[i] = st.column(i);
        raw.append(r);
    }
    QVector<FieldDef> defs;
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
            for (const auto& r : raw) {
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
    rows_.clear();
    rows_.reserve(raw.size());
    for (int r = 0; r < raw.size(); ++r) {
        Row row;
        row.rowid = r;
        row.values.resize(fieldCount());
        for (int i = 0; i < n; ++i)
            row.values[i] = fields(i).convert(raw[r][i]);
        rows_.append(row);
    }
}

QVector<Row> Query::fetch(Dir dir, const Row* anchor, bool inclusive, int limit) {
    QVector<Row> out;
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
