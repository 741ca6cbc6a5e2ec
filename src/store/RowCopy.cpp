#include "RowCopy.h"

#include "Connection.h"
#include "StoreError.h"
#include "Table.h"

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

// Binds a column of the current source row to a parameter of the insert without copying it: the
// source row stays where it is until the insert has run.
int bindColumn(sqlite3_stmt* to, int param, sqlite3_stmt* from, int col) {
    switch (sqlite3_column_type(from, col)) {
    case SQLITE_INTEGER:
        return sqlite3_bind_int64(to, param, sqlite3_column_int64(from, col));
    case SQLITE_FLOAT:
        return sqlite3_bind_double(to, param, sqlite3_column_double(from, col));
    case SQLITE_NULL:
        return sqlite3_bind_null(to, param);
    case SQLITE_TEXT: {
        const unsigned char* t = sqlite3_column_text(from, col);
        return sqlite3_bind_text(to, param, reinterpret_cast<const char*>(t),
                                 sqlite3_column_bytes(from, col), SQLITE_STATIC);
    }
    default: {
        const void* b = sqlite3_column_blob(from, col);
        return sqlite3_bind_blob(to, param, b, sqlite3_column_bytes(from, col), SQLITE_STATIC);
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
    // Source rows in the order they were appended: the lines of a registration follow one
    // another there, and the file is read straight through.
    const QString order = QStringLiteral("rowid");
    QStringList srcCols;
    for (const FieldDef& f : sd.fields)
        srcCols << quoteIdent(f.name);

    Statement sel =
        sc.prepare(QStringLiteral("SELECT ") + srcCols.join(',') + QStringLiteral(" FROM ") + from +
                   QStringLiteral(" ORDER BY ") + order);
    Statement ins = tc.prepare(QStringLiteral("INSERT INTO ") + into + " (" + cols.join(',') +
                               ") VALUES (" + params.join(',') + ')');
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
    sqlite3_stmt* w = ins.handle();
    const int n = int(td.fields.size());
    qint64 count = 0;
    // The lines of a key group are numbered 1, 2, 3... as the target numbers a group it does
    // not hold yet; when it does hold the group (the number is taken), they go on after the
    // target's highest number of the group.
    QByteArray key, previousKey;
    sqlite3_int64 number = 0;
    while (sel.step()) {
        for (int i = 0; i < n; ++i) {
            if (i == renumbered)
                continue;
            const int rc = bindColumn(w, i + 1, s, i);
            if (rc != SQLITE_OK)
                tc.fail(rc, target.tableName());
        }
        bool afterHighest = false;
        if (renumbered >= 0) {
            key.clear();
            for (int g : group)
                appendKeyPart(key, s, g);
            if (count == 0 || key != previousKey) {
                previousKey = key;
                number = 0;
            }
            sqlite3_bind_int64(w, renumbered + 1, ++number);
        }
        int rc = sqlite3_step(w);
        if (rc == SQLITE_CONSTRAINT_PRIMARYKEY && renumbered >= 0 && !afterHighest) {
            sqlite3_reset(w);
            sqlite3_stmt* q = highest->handle();
            for (int g = 0; g < group.size(); ++g)
                sqlite3_bind_value(q, g + 1, sqlite3_column_value(s, group[g]));
            const int qrc = sqlite3_step(q);
            if (qrc != SQLITE_ROW)
                tc.fail(qrc, target.tableName());
            number = sqlite3_column_int64(q, 0) + 1;
            sqlite3_reset(q);
            afterHighest = true;
            sqlite3_bind_int64(w, renumbered + 1, number);
            rc = sqlite3_step(w);
        }
        if (rc != SQLITE_DONE)
            tc.fail(rc, target.tableName()); // the statement is reset when it goes out of scope
        sqlite3_reset(w);
        if (++count % kTickEvery == 0 && tick)
            tick();
    }
    return count;
}

} // namespace store
