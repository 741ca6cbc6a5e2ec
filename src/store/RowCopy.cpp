#include "RowCopy.h"

#include "Connection.h"
#include "StoreError.h"
#include "Table.h"

#include <QHash>
#include <memory>
#include <sqlite3.h>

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

qint64 appendRows(const Table& source, const Table& target, const std::function<void()>& tick) {
    Connection& sc = source.connection();
    Connection& tc = target.connection();
    if (&sc == &tc)
        throw StoreError(QStringLiteral("La tabella %1 non può essere accodata a se stessa.")
                             .arg(target.tableName()));
    const TableDef sd = source.layout();
    const TableDef td = target.layout();
    const QString diff = layoutDifference(sd, td);
    if (!diff.isEmpty())
        throw StoreError(diff);

    // the auto-numbered field of the target's key and the other fields of that key
    int renumbered = -1;
    QVector<int> group;
    for (int i = 0; i < td.fields.size(); ++i)
        if (td.fields[i].type == FieldType::AutoInc &&
            td.primaryKey.contains(td.fields[i].name, Qt::CaseInsensitive)) {
            renumbered = i;
            break;
        }
    if (renumbered >= 0)
        for (const QString& k : td.primaryKey)
            if (k.compare(td.fields[renumbered].name, Qt::CaseInsensitive) != 0)
                group << td.indexOf(k);

    const QString ss = sc.attach(source.tableName());
    const QString ts = tc.attach(target.tableName());
    const QString from = quoteIdent(ss) + '.' + quoteIdent(sd.name);
    const QString into = quoteIdent(ts) + '.' + quoteIdent(td.name);

    QStringList cols, params;
    for (int i = 0; i < td.fields.size(); ++i) {
        cols << quoteIdent(td.fields[i].name);
        params << QStringLiteral("?%1").arg(i + 1);
    }
    QStringList order;
    for (const QString& k : sd.primaryKey)
        order << quoteIdent(k);
    order << QStringLiteral("rowid");
    QStringList srcCols;
    for (const FieldDef& f : sd.fields)
        srcCols << quoteIdent(f.name);

    Statement sel =
        sc.prepare(QStringLiteral("SELECT ") + srcCols.join(',') + QStringLiteral(" FROM ") + from +
                   QStringLiteral(" ORDER BY ") + order.join(','));
    Statement ins = tc.prepare(QStringLiteral("INSERT INTO ") + into + " (" + cols.join(',') +
                               ") VALUES (" + params.join(',') + ')');
    std::unique_ptr<Statement> last;
    if (renumbered >= 0) {
        QStringList terms;
        for (int g = 0; g < group.size(); ++g)
            terms << quoteIdent(td.fields[group[g]].name) + QStringLiteral(" IS ?%1").arg(g + 1);
        QString sql = QStringLiteral("SELECT coalesce(max(%1),0) FROM %2")
                          .arg(quoteIdent(td.fields[renumbered].name), into);
        if (!terms.isEmpty())
            sql += QStringLiteral(" WHERE ") + terms.join(QStringLiteral(" AND "));
        last = std::make_unique<Statement>(tc.prepare(sql));
    }

    sqlite3_stmt* s = sel.handle();
    sqlite3_stmt* w = ins.handle();
    const int n = int(td.fields.size());
    QHash<QByteArray, sqlite3_int64> next; // next number of each key group
    qint64 count = 0;
    QByteArray key;
    while (sel.step()) {
        for (int i = 0; i < n; ++i) {
            if (i == renumbered)
                continue;
            const int rc = sqlite3_bind_value(w, i + 1, sqlite3_column_value(s, i));
            if (rc != SQLITE_OK)
                tc.fail(rc, target.tableName());
        }
        if (renumbered >= 0) {
            key.clear();
            for (int g : group)
                appendKeyPart(key, s, g);
            auto it = next.find(key);
            if (it == next.end()) {
                sqlite3_stmt* q = last->handle();
                for (int g = 0; g < group.size(); ++g)
                    sqlite3_bind_value(q, g + 1, sqlite3_column_value(s, group[g]));
                int rc = sqlite3_step(q);
                if (rc != SQLITE_ROW)
                    tc.fail(rc, target.tableName());
                const sqlite3_int64 top = sqlite3_column_int64(q, 0);
                sqlite3_reset(q);
                it = next.insert(key, top + 1);
            }
            sqlite3_bind_int64(w, renumbered + 1, it.value()++);
        }
        const int rc = sqlite3_step(w);
        if (rc != SQLITE_DONE)
            tc.fail(rc, target.tableName()); // the statement is reset when it goes out of scope
        sqlite3_reset(w);
        if (++count % kTickEvery == 0 && tick)
            tick();
    }
    return count;
}

} // namespace store
