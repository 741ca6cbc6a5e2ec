#include "AdminCommands.h"
#include "Console.h"

#include "store/AliasRegistry.h"
#include "store/Connection.h"
#include "store/Schema.h"
#include "store/StoreError.h"
#include "store/Table.h"

#include <QDir>
#include <QFileInfo>
#include <sqlite3.h>

namespace {

// The tables an alias must hold; an alias the schema does not know holds what is there.
QStringList expectedTables(const QString& alias, const QString& dir) {
    if (alias.compare(QLatin1String("Ledora"), Qt::CaseInsensitive) == 0)
        return store::Schema::ledoraTables();
    if (alias.compare(QLatin1String("LedoraLocale"), Qt::CaseInsensitive) == 0)
        return store::Schema::localTables();
    if (alias.compare(QLatin1String("LedoraStorico"), Qt::CaseInsensitive) == 0)
        return store::Schema::historyTables();
    QStringList names;
    for (const QString& f : QDir(dir).entryList({QStringLiteral("*.db")}, QDir::Files))
        names << store::Connection::baseName(f);
    return names;
}

// SQLite's own check of the file; empty when it is sound. rows: the table's row count.
QString integrity(const QString& path, const QString& table, qint64* rows) {
    sqlite3* db = nullptr;
    QString problem;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) !=
        SQLITE_OK) {
        problem = QString::fromUtf8(sqlite3_errmsg(db));
    } else {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr) != SQLITE_OK) {
            problem = QString::fromUtf8(sqlite3_errmsg(db));
        } else {
            QStringList lines;
            int rc;
            while ((rc = sqlite3_step(st)) == SQLITE_ROW)
                lines << QString::fromUtf8(
                    reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
            if (rc != SQLITE_DONE)
                lines << QString::fromUtf8(sqlite3_errmsg(db));
            if (lines != QStringList{QStringLiteral("ok")})
                problem = lines.join(QStringLiteral("; "));
        }
        sqlite3_finalize(st);
        if (problem.isEmpty()) {
            const QByteArray sql =
                (QStringLiteral("SELECT count(*) FROM ") + store::quoteIdent(table)).toUtf8();
            if (sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr) == SQLITE_OK &&
                sqlite3_step(st) == SQLITE_ROW)
                *rows = sqlite3_column_int64(st, 0);
            else
                problem = QString::fromUtf8(sqlite3_errmsg(db));
            sqlite3_finalize(st);
        }
    }
    sqlite3_close(db);
    return problem;
}

} // namespace

int CheckCommand(const QStringList& args) {
    if (!args.isEmpty()) {
        Console::err() << "Uso: cassa-admin check\n";
        return ExitUsage;
    }
    QTextStream& o = Console::out();
    const QStringList aliases = store::AliasRegistry::aliases();
    if (aliases.isEmpty()) {
        Console::err() << "Nessun alias registrato in " << store::AliasRegistry::registryPath()
                       << ".\n";
        return ExitFailed;
    }
    QStringList problems;
    for (const QString& alias : aliases) {
        const QString dir = store::AliasRegistry::directory(alias);
        o << alias << " (" << dir << ")\n";
        if (!QFileInfo(dir).isDir()) {
            problems << alias + QStringLiteral(": cartella mancante");
            o << "  MANCANTE   la cartella " << dir << '\n';
            continue;
        }
        store::Connection& conn = store::Connection::forDirectory(dir);
        for (const QString& table : expectedTables(alias, dir)) {
            const QString name = alias + '/' + table;
            const QString base = conn.resolveTable(table);
            if (base.isEmpty()) {
                // the day closing creates it for its run and deletes it at the end
                if (table == QLatin1String("Banche")) {
                    o << "  assente    " << table << " (la crea la chiusura)\n";
                    continue;
                }
                problems << name + QStringLiteral(": mancante");
                o << "  MANCANTE   " << table << '\n';
                continue;
            }
            QString problem;
            try {
                store::Table t;
                t.setDirectory(dir);
                t.setTableName(base);
                t.open();
                t.close();
            } catch (const store::StoreError& e) {
                problem = e.message().simplified();
            }
            qint64 rows = 0;
            if (problem.isEmpty()) {
                conn.release(base);
                problem = integrity(QDir(dir).absoluteFilePath(base + QStringLiteral(".db")), base,
                                    &rows);
            }
            if (!problem.isEmpty()) {
                problems << name + QStringLiteral(": danneggiata");
                o << "  DANNEGGIATA " << table << " (" << problem << ")\n";
            } else {
                o << "  ok         " << table << " (" << rows << (rows == 1 ? " riga" : " righe")
                  << ")\n";
            }
        }
    }
    if (problems.isEmpty()) {
        o << "Tutte le tabelle sono integre.\n";
        return ExitOk;
    }
    o.flush();
    Console::err() << "Tabelle da controllare:\n";
    for (const QString& p : problems)
        Console::err() << "  " << p << '\n';
    return ExitFailed;
}
