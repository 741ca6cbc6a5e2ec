/*
 * Copies a folder's table files into another folder while one read transaction is held on every
 * source file at once, so all the copies show the same committed state. tableFiles() decides which
 * files are table files. copy() matches the tables asked for against that list, then takes every
 * lock, retrying each time one is busy. It copies each file page by page into a .part file through
 * SQLite's backup, checks the copy against its source, and only then replaces that table's files
 * in the target. The source transactions end only when copy() returns or throws, because the
 * handles that hold them live until then.
 */
#include "Snapshot.h"

#include "Paths.h"
#include "StoreError.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QThread>

#include <sqlite3.h>

#include <memory>
#include <vector>

namespace store {
namespace Snapshot {

namespace {

// How long one attempt waits for a single table's read lock before letting go of all.
constexpr int kLockWaitMs = 200;

// Reads the first 16 bytes and compares them with SQLite's header string, final NUL included; a
// file that is shorter or cannot be opened counts as not SQLite.
bool hasSqliteHeader(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    return f.read(16) == QByteArray("SQLite format 3\0", 16);
}

// Cuts at the first dot: "Movimenti.db" gives "Movimenti" and "a.b.db" gives "a"; a name with no
// dot is its own stem.
QString stem(const QString& file) {
    const int dot = int(file.indexOf(QLatin1Char('.')));
    return dot >= 0 ? file.left(dot) : file;
}

// Empty for a null handle, which is what a failed open leaves when SQLite never gave one.
QString sqliteText(sqlite3* db) {
    return db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString();
}

// Owns one SQLite handle. When it goes, an open transaction is rolled back and the handle is
// closed, so every throw and every retry below releases the lock it held.
struct Db {
    sqlite3* db = nullptr;
    bool inTx = false;
    ~Db() {
        if (inTx)
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        if (db)
            sqlite3_close_v2(db);
    }
};

// SQLite can set the handle even when opening fails, so `out` still closes it. Extended result
// codes are switched on here, which is why callers mask codes with 0xff before comparing them.
int openDb(const QString& path, int flags, Db& out) {
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &out.db, flags, nullptr);
    if (rc == SQLITE_OK)
        sqlite3_extended_result_codes(out.db, 1);
    return rc;
}

// Compares only the primary code in the low byte: SQLITE_BUSY_SNAPSHOT, for example, carries
// SQLITE_BUSY there and so counts as busy.
bool isBusy(int rc) {
    const int p = rc & 0xff;
    return p == SQLITE_BUSY || p == SQLITE_LOCKED;
}

// The SQL tables of a file, by name.
QStringList sqlTables(sqlite3* db) {
    // The list is sorted by name, so two files holding the same tables give equal lists; a
    // statement that fails to prepare gives an empty list.
    QStringList out;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type='table' ORDER BY name",
                           -1, &st, nullptr) != SQLITE_OK)
        return out;
    while (sqlite3_step(st) == SQLITE_ROW)
        out << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    return out;
}

// Quotes the name by doubling any double quote inside it. When the count cannot be prepared or
// stepped it gives -1 and sets *ok to false.
qint64 rowCount(sqlite3* db, const QString& table, bool* ok) {
    sqlite3_stmt* st = nullptr;
    QString q = table;
    q.replace(QLatin1Char('"'), QLatin1String("\"\""));
    const QByteArray sql = QStringLiteral("SELECT count(*) FROM \"%1\"").arg(q).toUtf8();
    qint64 n = -1;
    *ok = sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr) == SQLITE_OK &&
          sqlite3_step(st) == SQLITE_ROW;
    if (*ok)
        n = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    return n;
}

// Removes the files of table `base` from a directory, in any spelling.
void removeTableFiles(const QDir& dir, const QString& base) {
    // Hidden files are included so that no file of the table is left behind. A file that cannot be
    // removed throws before the new copy is renamed into place.
    for (const QString& f : dir.entryList(QDir::Files | QDir::Hidden)) {
        if (stem(f).compare(base, Qt::CaseInsensitive) != 0)
            continue;
        const QString ext = f.mid(int(f.indexOf(QLatin1Char('.'))) + 1).toLower();
        if (ext == QLatin1String("db") || ext == QLatin1String("px") ||
            ext == QLatin1String("db-journal"))
            if (!QFile::remove(dir.absoluteFilePath(f)))
                throw StoreError(QStringLiteral("Impossibile sostituire il file %1.")
                                     .arg(dir.absoluteFilePath(f)));
    }
}

} // namespace

// For example, "Movimenti.db" and "movimenti.DB" pass. "Movimenti.db-journal" and "a.b.db" (a dot
// other than the last one) do not pass, and neither does ".x.db" (a leading dot).
QStringList tableFiles(const QString& dir) {
    QStringList out;
    const QDir d(dir);
    for (const QString& f : d.entryList(QDir::Files, QDir::Name)) {
        // "<Name>.db" in any spelling, with no other dot
        if (f.startsWith(QLatin1Char('.')) ||
            !f.endsWith(QLatin1String(".db"), Qt::CaseInsensitive) ||
            f.indexOf(QLatin1Char('.')) != f.size() - 3)
            continue;
        const QString path = d.absoluteFilePath(f);
        if (!hasSqliteHeader(path))
            continue;
        // A table file holds the SQL table of its own name; other SQLite files (a
        // connection's main file, say) do not.
        Db db;
        if (openDb(path, SQLITE_OPEN_READONLY, db) != SQLITE_OK)
            continue;
        // A writer in the middle of a commit is waited for up to two seconds before the file's
        // table list counts as unreadable.
        sqlite3_busy_timeout(db.db, 2000);
        bool own = false;
        bool readable = false;
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db.db, "SELECT name FROM sqlite_master WHERE type='table'", -1, &st,
                               nullptr) == SQLITE_OK) {
            int rc;
            while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
                const QString name =
                    QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
                // The file is the table's own when one of its tables carries its stem as name, in
                // any case.
                own = own || name.compare(stem(f), Qt::CaseInsensitive) == 0;
            }
            // The list counts as read only if stepping ended on SQLITE_DONE rather than an error
            // or a busy code.
            readable = rc == SQLITE_DONE;
        }
        sqlite3_finalize(st);
        // a file that cannot be read now (locked, a journal to roll back) is kept: better in
        // the copy than silently left out
        if (own || !readable)
            out << f;
    }
    return out;
}

QStringList copy(const QString& fromDir, const QString& toDir, const QStringList& tables,
                 const Progress& progress, int waitMs) {
    const QDir from(fromDir);
    const QDir to(toDir);
    // The destination folder is checked before any lock is taken, so a bad target costs the source
    // nothing.
    const QString notThere = Paths::folderProblem(toDir);
    if (!notThere.isEmpty())
        throw StoreError(QStringLiteral("Copia delle tabelle non riuscita: %1").arg(notThere));

    // the files to copy, by their names on disk
    const QStringList all = tableFiles(fromDir);
    QStringList files;
    if (tables.isEmpty()) {
        files = all;
    } else {
        for (const QString& t : tables) {
            // A table may be given with a path or a ".db" suffix; only its base name is matched,
            // case-insensitively, against the table files found. If several files match, the last
            // one in name order is taken.
            QString base = QFileInfo(t).fileName();
            if (base.endsWith(QLatin1String(".db"), Qt::CaseInsensitive))
                base.chop(3);
            QString found;
            for (const QString& f : all)
                if (stem(f).compare(base, Qt::CaseInsensitive) == 0)
                    found = f;
            if (found.isEmpty())
                throw StoreError(
                    QStringLiteral("Tabella %1 non trovata in %2.").arg(base, fromDir));
            files << found;
        }
    }

    // Every read lock at once; when one cannot be had, none is kept and the attempt starts again.
    std::vector<std::unique_ptr<Db>> src;
    QElapsedTimer clock;
    clock.start();
    // Each attempt rebuilds the whole set of open transactions from nothing.
    for (;;) {
        src.clear();
        bool busy = false;
        for (const QString& f : files) {
            auto db = std::make_unique<Db>();
            // read-write, so that a journal left by a crashed writer is rolled back on reading
            int rc = openDb(from.absoluteFilePath(f), SQLITE_OPEN_READWRITE, *db);
            if (rc == SQLITE_OK) {
                sqlite3_busy_timeout(db->db, kLockWaitMs);
                // BEGIN alone takes no lock. The read of sqlite_master on the next step takes the
                // shared lock, and it waits at most kLockWaitMs for a writer.
                rc = sqlite3_exec(db->db, "BEGIN", nullptr, nullptr, nullptr);
            }
            if (rc == SQLITE_OK) {
                db->inTx = true;
                rc = sqlite3_exec(db->db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr,
                                  nullptr);
            }
            // A single busy file ends the attempt, and the locks taken so far are released at
            // src.clear(), so a writer blocked on them can finish its commit.
            if (isBusy(rc)) {
                busy = true;
                break;
            }
            if (rc != SQLITE_OK)
                throw StoreError(QStringLiteral("Impossibile leggere la tabella %1 (%2).")
                                     .arg(f, sqliteText(db->db)));
            src.push_back(std::move(db));
        }
        if (!busy)
            break;
        src.clear();
        // The deadline is checked only after a failed attempt, so at least one attempt always
        // runs. Retries wait a random 20 to 99 ms so that two snapshots do not keep colliding.
        if (clock.elapsed() > waitMs)
            throw StoreError(
                QStringLiteral("Tabelle bloccate da un altro utente. Riprovare più tardi.\n(%1)")
                    .arg(fromDir));
        QThread::msleep(20 + QRandomGenerator::global()->bounded(80));
    }

    QStringList written;
    for (int i = 0; i < files.size(); ++i) {
        const QString& f = files[i];
        sqlite3* s = src[size_t(i)]->db;
        const QString part = to.absoluteFilePath(f + QStringLiteral(".part"));
        // A .part file left behind by an earlier failed copy is removed first.
        QFile::remove(part);
        {
            Db dest;
            int rc = openDb(part, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, dest);
            QString err;
            if (rc == SQLITE_OK) {
                // The .part file has no journal: a copy that fails is thrown away whole in any
                // case.
                sqlite3_exec(dest.db, "PRAGMA journal_mode=OFF", nullptr, nullptr, nullptr);
                sqlite3_backup* b = sqlite3_backup_init(dest.db, "main", s, "main");
                if (!b) {
                    rc = sqlite3_errcode(dest.db);
                    err = sqliteText(dest.db);
                } else {
                    // Passing -1 copies every page in a single step while the source's read lock
                    // is held. SQLITE_DONE is then replaced by the destination's own error code,
                    // which is OK when nothing went wrong.
                    rc = sqlite3_backup_step(b, -1);
                    sqlite3_backup_finish(b);
                    if (rc == SQLITE_DONE)
                        rc = sqlite3_errcode(dest.db);
                    if (rc != SQLITE_OK)
                        err = sqliteText(dest.db);
                }
            } else {
                err = sqliteText(dest.db);
            }
            if (rc != SQLITE_OK) {
                QFile::remove(part);
                // a full disk is named as such: that is what the user can put right
                throw StoreError(
                    (rc & 0xff) == SQLITE_FULL
                        ? QStringLiteral(
                              "Impossibile copiare la tabella %1 in %2: disco pieno (%3).")
                              .arg(f, toDir, err)
                        : QStringLiteral("Impossibile copiare la tabella %1 in %2.\n(%3)")
                              .arg(f, toDir, err));
            }

            // the copy opens, is sound and holds the rows of its source
            QString why;
            sqlite3_stmt* st = nullptr;
            // The first row of quick_check must read exactly "ok"; any other answer, or no row at
            // all, marks the copy as damaged.
            if (sqlite3_prepare_v2(dest.db, "PRAGMA quick_check", -1, &st, nullptr) != SQLITE_OK ||
                sqlite3_step(st) != SQLITE_ROW ||
                QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))) !=
                    QLatin1String("ok"))
                why = QStringLiteral("la copia è danneggiata");
            sqlite3_finalize(st);
            const QStringList srcTables = sqlTables(s);
            if (why.isEmpty() && sqlTables(dest.db) != srcTables)
                why = QStringLiteral("la copia non contiene le stesse tabelle");
            // Checks are made in order and stop at the first failure: first soundness, then the
            // list of tables, then the row count of each table compared with its source.
            for (const QString& t : srcTables) {
                if (!why.isEmpty())
                    break;
                bool ok1 = false, ok2 = false;
                const qint64 a = rowCount(s, t, &ok1);
                const qint64 b = rowCount(dest.db, t, &ok2);
                if (!ok1 || !ok2 || a != b)
                    why = QStringLiteral("righe %1 invece di %2").arg(b).arg(a);
            }
            if (!why.isEmpty()) {
                QFile::remove(part);
                throw StoreError(
                    QStringLiteral("La copia della tabella %1 in %2 non è riuscita: %3.")
                        .arg(f, toDir, why));
            }
        }
        // The copy's handle was closed at the end of the block above. Only now are the table's old
        // files removed, in any spelling, and the .part file renamed into place.
        removeTableFiles(to, stem(f));
        if (!QFile::rename(part, to.absoluteFilePath(f))) {
            QFile::remove(part);
            throw StoreError(
                QStringLiteral("Impossibile scrivere il file %1.").arg(to.absoluteFilePath(f)));
        }
        written << f;
        // Called after each file is in place, with the number done so far counted from 1.
        if (progress)
            progress(i + 1, int(files.size()));
    }
    return written;
}

} // namespace Snapshot
} // namespace store
