#include "AliasOps.h"

#include "AliasRegistry.h"
#include "Connection.h"
#include "Snapshot.h"
#include "StoreError.h"
#include "Table.h"

#include <QDir>
#include <QFileInfo>

namespace store {
namespace AliasOps {

QString folderOf(const QString& alias) {
    const AliasPlace p = AliasRegistry::place(alias);
    if (p.engine != AliasPlace::Engine::Folder)
        throw StoreError(
            QStringLiteral("Operazione non ancora disponibile per un archivio sul server "
                           "(alias %1).")
                .arg(alias));
    return p.directory;
}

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
    const QDir d(folderOf(alias));
    for (const QString& f : d.entryList({QStringLiteral("*.db")}, QDir::Files, QDir::Name))
        names << Connection::baseName(f);
    return names;
}

bool hasTable(const QString& alias, const QString& table) {
    return !Connection::forDirectory(folderOf(alias)).resolveTable(table).isEmpty();
}

void createTable(const QString& alias, const TableDef& def) {
    TableFiles::create(folderOf(alias), def);
}

void deleteTable(const QString& alias, const QString& table) {
    TableFiles::remove(folderOf(alias), table);
}

void emptyTables(const QString& alias, const QStringList& tables) {
    for (const QString& name : tables) {
        Table t(alias, name);
        t.emptyTable();
    }
}

TableCheck checkTable(const QString& alias, const QString& table) {
    Connection& c = Connection::forDirectory(folderOf(alias));
    TableCheck out;
    out.problems = c.integrityCheck(table);
    if (out.problems.isEmpty())
        out.rows = c.rowCount(table);
    c.release(table);
    return out;
}

qint64 rowCount(const QString& alias, const QString& table) {
    return Connection::forDirectory(folderOf(alias)).rowCount(table);
}

QVector<QVariantList> storedRows(const QString& alias, const QString& table, int limit) {
    Connection& c = Connection::forDirectory(folderOf(alias));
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

void release(const QString& alias, const QStringList& tables) {
    Connection& c = Connection::forDirectory(folderOf(alias));
    for (const QString& t : tables)
        c.release(t);
}

QStringList snapshot(const QString& alias, const QStringList& tables, const QString& toDir,
                     const Progress& progress, int waitMs) {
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
    return !ca.isEmpty() && ca == QFileInfo(pb.directory).canonicalFilePath();
}

void closeAll() {
    Connection::closeAll();
}

} // namespace AliasOps
} // namespace store
