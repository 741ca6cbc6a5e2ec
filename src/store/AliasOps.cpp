/*
 * Each operation on an alias takes one of two paths. serverOf finds the alias's place: on a
 * PostgreSQL server the work goes to its ServerSession, as SQL built from quoted lower-case column
 * names and schema-qualified table names. Otherwise folderOf gives the directory, and the work
 * goes to the Connection of that folder. totals and rowsHash give results that do not depend on
 * storage order or engine: sums run over sorted values with compensation, and values are hashed as
 * engine-neutral text. snapshotFromServer copies server tables into new table files of a folder
 * under one ReadTransaction.
 */
#include "AliasOps.h"

#include "AgencyLock.h"
#include "AliasRegistry.h"
#include "Connection.h"
#include "Query.h"
#include "ReadTransaction.h"
#include "Schema.h"
#include "Snapshot.h"
#include "StoreError.h"
#include "Table.h"
#include "pg/ServerLocks.h"
#include "pg/ServerSession.h"

#include <QCryptographicHash>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QTime>
#include <algorithm>
#include <cmath>

namespace store {
namespace AliasOps {

namespace {

// The alias's session on its server; null for a folder.
pg::ServerSession* serverOf(const QString& alias) {
    const AliasPlace p = AliasRegistry::place(alias);
    // Any engine other than PostgreSql gives null, so callers take the folder path, where folderOf
    // throws for anything that is not a folder.
    if (p.engine != AliasPlace::Engine::PostgreSql)
        return nullptr;
    return pg::ServerSession::handleFor(p).lock().get(); // the registry holds it
}

// An empty result gives an invalid QVariant through value(0), so the count reads as 0.
qint64 countOnServer(pg::ServerSession& s, const QString& table) {
    return s.exec(QStringLiteral("SELECT count(*) FROM ") + s.qualified(table))
        .rows.value(0)
        .value(0)
        .toLongLong();
}

// The tables of the alias's schema, copied at one moment (one read of the server) into table
// files of the suite's layout in `toDir`, each copy checked against its source's rows.
QStringList snapshotFromServer(const QString& alias, pg::ServerSession& s, QStringList tables,
                               const QString& toDir, const Progress& progress) {
    // An empty list stands for every table the alias holds, in name order.
    if (tables.isEmpty())
        tables = AliasOps::tables(alias);
    if (!QDir().mkpath(toDir))
        throw StoreError(QStringLiteral("Impossibile creare la cartella %1.").arg(toDir));
    QStringList written;
    // Lives until the function returns, across the copy of every table, so all of them are read
    // within one transaction.
    ReadTransaction view(alias, tables);
    int done = 0;
    for (const QString& name : std::as_const(tables)) {
        // The target file is created from the server's own layout, so field i of the new table
        // matches column i of the SELECT below.
        const TableDef def = s.layout(name);
        TableFiles::create(toDir, def);
        Connection& c = Connection::forDirectory(toDir);
        qint64 copied = 0;
        {
            // Scoped so the commit and the transaction's end come before the file is counted and
            // checked below.
            Transaction tx(c, {def.name});
            Table into;
            into.setDirectory(toDir);
            into.setTableName(def.name);
            into.open();
            QStringList cols;
            // Lower-cased and quoted in layout order, matching the names the server columns carry.
            for (const FieldDef& f : def.fields)
                cols << quoteIdent(f.name.toLower());
            s.pg().walk(QStringLiteral("SELECT ") + cols.join(',') + QStringLiteral(" FROM ") +
                            s.qualified(name) + QStringLiteral(" ORDER BY rowid"),
                        {}, [&](const QVariantList& row) {
                            into.append();
                            for (int i = 0; i < row.size(); ++i)
                                into.fields(i).setValue(row[i]);
                            into.post();
                            ++copied;
                            // Returning true keeps the walk going to the last row.
                            return true;
                        });
            into.close();
            tx.commit();
        }
        // The copy counts only when the file holds exactly the rows walked and the engine reports
        // no problem in it; otherwise this throws, and the files written so far stay in toDir.
        if (c.rowCount(def.name) != copied || !c.integrityCheck(def.name).isEmpty())
            throw StoreError(QStringLiteral("La copia della tabella %1 nella cartella %2 non è "
                                            "riuscita.")
                                 .arg(def.name, toDir));
        // Let go once checked, so the connection on toDir no longer holds the new file.
        c.release(def.name);
        written << c.tableFileName(def.name);
        if (progress)
            progress(++done, int(tables.size()));
    }
    return written;
}

} // namespace

QString folderOf(const QString& alias) {
    const AliasPlace p = AliasRegistry::place(alias);
    if (p.engine != AliasPlace::Engine::Folder)
        throw StoreError(
            QStringLiteral("Operazione non ancora disponibile per un archivio sul server "
                           "(alias %1).")
                .arg(alias));
    return p.directory;
}

// Example: "movimenti.DB" with tables {"Movimenti"} gives dot 9, a suffix ".DB" matching
// case-insensitively, and stem "movimenti", so "Movimenti" is returned. "Movimenti.db.bak" fails
// on its first dot, and ".db" fails on dot 0.
QString tableOfFile(const QString& fileName, const QStringList& tables) {
    // "<Table>.db" in any spelling, with no other dot
    const int dot = int(fileName.indexOf(QLatin1Char('.')));
    if (dot <= 0 || fileName.mid(dot).compare(QLatin1String(".db"), Qt::CaseInsensitive) != 0)
        return {};
    const QString stem = fileName.left(dot);
    for (const QString& t : tables)
        if (t.compare(stem, Qt::CaseInsensitive) == 0)
            return t;
    return {};
}

QStringList tables(const QString& alias) {
    QStringList names;
    // On a server only tables known to the schema and present there are listed, sorted without
    // regard to case.
    if (pg::ServerSession* s = serverOf(alias)) {
        // the system's spelling of the tables it knows
        for (const QString& t : Schema::tablesOf(alias))
            if (s->hasTable(t))
                names << t;
        std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
            return a.compare(b, Qt::CaseInsensitive) < 0;
        });
        return names;
    }
    const QDir d(folderOf(alias));
    // On a folder, every *.db file gives a table, in the order of QDir::Name.
    for (const QString& f : d.entryList({QStringLiteral("*.db")}, QDir::Files, QDir::Name))
        names << Connection::baseName(f);
    return names;
}

bool hasTable(const QString& alias, const QString& table) {
    if (pg::ServerSession* s = serverOf(alias))
        return s->hasTable(table);
    // An empty resolved name means no file of that table is in the folder.
    return !Connection::forDirectory(folderOf(alias)).resolveTable(table).isEmpty();
}

void createTable(const QString& alias, const TableDef& def) {
    if (pg::ServerSession* s = serverOf(alias)) {
        s->createTable(def);
        return;
    }
    TableFiles::create(folderOf(alias), def);
}

void deleteTable(const QString& alias, const QString& table) {
    if (pg::ServerSession* s = serverOf(alias)) {
        s->dropTable(table);
        return;
    }
    TableFiles::remove(folderOf(alias), table);
}

void emptyTables(const QString& alias, const QStringList& tables) {
    for (const QString& name : tables) {
        // Each table is opened through the alias on its own, so the caller's transaction is what
        // groups these deletions.
        Table t(alias, name);
        t.emptyTable();
    }
}

TableCheck checkTable(const QString& alias, const QString& table) {
    if (pg::ServerSession* s = serverOf(alias)) {
        // the server keeps its tables sound itself: what is asked is that it reads them
        TableCheck out;
        // Problems stay empty on a server; only the row count is asked.
        out.rows = countOnServer(*s, table);
        return out;
    }
    Connection& c = Connection::forDirectory(folderOf(alias));
    TableCheck out;
    out.problems = c.integrityCheck(table);
    // When problems are found the rows stay 0, so a count is never given for a damaged table.
    if (out.problems.isEmpty())
        out.rows = c.rowCount(table);
    // The table is let go after the check, so the folder's file is not kept held by it.
    c.release(table);
    return out;
}

qint64 rowCount(const QString& alias, const QString& table) {
    if (pg::ServerSession* s = serverOf(alias))
        return countOnServer(*s, table);
    return Connection::forDirectory(folderOf(alias)).rowCount(table);
}

QVector<QVariantList> storedRows(const QString& alias, const QString& table, int limit) {
    if (pg::ServerSession* s = serverOf(alias)) {
        QStringList cols;
        for (const FieldDef& f : s->layout(table).fields)
            cols << quoteIdent(f.name.toLower());
        // A negative limit is clamped to 0, which returns no rows. The server orders by rowid; the
        // folder query below has no ORDER BY.
        return s
            ->exec(QStringLiteral("SELECT %1 FROM %2 ORDER BY rowid LIMIT %3")
                       .arg(cols.join(','), s->qualified(table))
                       .arg(qMax(limit, 0)))
            .rows;
    }
    Connection& c = Connection::forDirectory(folderOf(alias));
    // attach gives the schema name under which the table's file is reachable in this connection.
    const QString schema = c.attach(table);
    Statement st = c.prepare(QStringLiteral("SELECT * FROM %1.%2 LIMIT %3")
                                 .arg(quoteIdent(schema), quoteIdent(Connection::baseName(table)))
                                 .arg(qMax(limit, 0)));
    QVector<QVariantList> rows;
    while (st.step()) {
        QVariantList r;
        for (int i = 0; i < st.columnCount(); ++i)
            r << st.column(i);
        rows << r;
    }
    return rows;
}

namespace {

// Neumaier's compensated sum: what plain adding loses to rounding is kept aside and added back.
struct CompensatedSum {
    // Example: sum 1e16, adding 1.0 twice: each t rounds back to 1e16, |sum| >= |v|, so lost gains
    // 1 each time. value() gives 1e16 + 2, where plain adding gives 1e16.
    double sum = 0, lost = 0;
    void add(double v) {
        const double t = sum + v;
        if (std::fabs(sum) >= std::fabs(v))
            lost += (sum - t) + v;
        else
            lost += (v - t) + sum;
        sum = t;
    }
    double value() const { return sum + lost; }
};

} // namespace

Totals totals(const QString& alias, const QString& table) {
    Totals out;
    pg::ServerSession* s = serverOf(alias);
    TableDef def;
    // A folder table unknown to Schema leaves def empty: no amount fields, only the rows are
    // counted.
    if (s)
        def = s->layout(table);
    else if (Schema::has(table))
        def = Schema::table(table);
    for (const FieldDef& f : std::as_const(def.fields))
        if (f.type == FieldType::Float)
            out.fields << f.name;
    if (s) {
        out.rows = countOnServer(*s, table);
        for (const QString& f : std::as_const(out.fields)) {
            const QString column = quoteIdent(f.toLower());
            CompensatedSum sum;
            // Nulls are skipped and values come in ascending order, so both copies add the same
            // sequence whatever order their rows are stored in.
            s->pg().walk(QStringLiteral("SELECT %1 FROM %2 WHERE %1 IS NOT NULL ORDER BY %1")
                             .arg(column, s->qualified(table)),
                         {}, [&](const QVariantList& row) {
                             sum.add(row.value(0).toDouble());
                             return true;
                         });
            out.sums << sum.value();
        }
        return out;
    }
    Connection& c = Connection::forDirectory(folderOf(alias));
    out.rows = c.rowCount(table);
    const QString schema = c.attach(table);
    for (const QString& f : std::as_const(out.fields)) {
        // Unlike the server path, the field name is used as spelled in the layout.
        const QString column = quoteIdent(f);
        CompensatedSum sum;
        Statement st = c.prepare(
            QStringLiteral("SELECT %1 FROM %2.%3 WHERE %1 IS NOT NULL ORDER BY %1")
                .arg(column, quoteIdent(schema), quoteIdent(Connection::baseName(table))));
        while (st.step())
            sum.add(st.column(0).toDouble());
        out.sums << sum.value();
    }
    return out;
}

namespace {

// A value as text that reads the same whichever engine gave it.
QByteArray canonical(const QVariant& v) {
    if (!v.isValid() || v.isNull())
        return QByteArrayLiteral("\\N");
    switch (v.typeId()) {
    case QMetaType::Double:
        // 17 significant digits are enough to give back the same double when read.
        return QByteArray::number(v.toDouble(), 'g', 17);
    case QMetaType::QDate:
        return v.toDate().toString(Qt::ISODate).toUtf8();
    case QMetaType::QTime:
        // Seconds only: times that differ below a second give the same text.
        return v.toTime().toString(QStringLiteral("HH:mm:ss")).toUtf8();
    case QMetaType::Bool:
        return v.toBool() ? QByteArrayLiteral("1") : QByteArrayLiteral("0");
    default: {
        // a backslash doubled, so that no text reads as the null mark or as a separator
        QByteArray t = v.toString().toUtf8();
        // The backslash is doubled first, so the escapes added next cannot be mistaken for text
        // that already held a backslash.
        t.replace('\\', QByteArrayLiteral("\\\\"));
        t.replace('\t', QByteArrayLiteral("\\t"));
        t.replace('\n', QByteArrayLiteral("\\n"));
        return t;
    }
    }
}

} // namespace

QByteArray rowsHash(const QString& alias, const QString& table) {
    QCryptographicHash h(QCryptographicHash::Sha256);
    Table t(alias, table);
    t.open();
    // Rows are hashed in the Table's own walk order from first to eof. Each value ends with a tab
    // and each row with a newline, so moving a value across a field or row boundary changes the
    // hash.
    for (t.first(); !t.eof(); t.next()) {
        for (int i = 0; i < t.fieldCount(); ++i) {
            h.addData(canonical(t.fields(i).value()));
            h.addData(QByteArrayView("\t"));
        }
        h.addData(QByteArrayView("\n"));
    }
    t.close();
    return h.result();
}

void release(const QString& alias, const QStringList& tables) {
    // Checked before folderOf, which would throw for a server alias.
    if (AliasRegistry::place(alias).engine == AliasPlace::Engine::PostgreSql)
        return; // nothing of a server's table is held here
    Connection& c = Connection::forDirectory(folderOf(alias));
    for (const QString& t : tables)
        c.release(t);
}

QStringList snapshot(const QString& alias, const QStringList& tables, const QString& toDir,
                     const Progress& progress, int waitMs) {
    // A folder's copy goes to Snapshot::copy, which alone receives waitMs.
    if (pg::ServerSession* s = serverOf(alias))
        return snapshotFromServer(alias, *s, tables, toDir, progress);
    return Snapshot::copy(folderOf(alias), toDir, tables, progress, waitMs);
}

bool samePlace(const QString& a, const QString& b) {
    const AliasPlace pa = AliasRegistry::place(a);
    const AliasPlace pb = AliasRegistry::place(b);
    if (pa.engine != pb.engine)
        return false;
    if (pa.engine == AliasPlace::Engine::PostgreSql)
        return pa.conninfo == pb.conninfo && pa.schema == pb.schema;
    const QString ca = QFileInfo(pa.directory).canonicalFilePath();
    // A folder that does not exist has an empty canonical path, so two such aliases are never the
    // same place even when spelled alike.
    return !ca.isEmpty() && ca == QFileInfo(pb.directory).canonicalFilePath();
}

bool headerChanged(const QString& alias) {
    pg::ServerSession* s = serverOf(alias);
    // A folder alias has no session and always gives false.
    return s && s->headerChanged();
}

void markMoved(const QString& alias, const QString& whereTo) {
    if (pg::ServerSession* s = serverOf(alias)) {
        // On a server the note is written by ServerLocks into the alias's schema; a folder gets
        // its note file.
        pg::ServerLocks::markMoved(s->pg(), s->schema(), whereTo);
        return;
    }
    store::markMoved(folderOf(alias), whereTo);
}

void closeAll() {
    // Acts on every connection of the process, not on one alias.
    Connection::closeAll();
}

} // namespace AliasOps
} // namespace store
