#include "Connection.h"

#include "AgencyLock.h"
#include "AliasRegistry.h"
#include "RestoreJournal.h"
#include "StoreError.h"
#include "pg/ServerSession.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSet>
#include <QSysInfo>
#include <QTime>
#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <map>
#include <memory>
#include <unistd.h>

namespace store {

namespace {

int gLockTimeoutMs = 10000;
constexpr int kBusyPollMs = 2;
// A read waits this long for each table's lock before it lets its locks go and starts over,
// after a pause of up to kReadRetryMs.
constexpr int kReadLockWaitMs = 20;
constexpr int kReadRetryMs = 10;

// Waits for another workstation's lock by polling it every few milliseconds. SQLite's own
// timeout sleeps up to 100 ms between tries, so a writer that commits again and again can
// keep another writer out until the timeout runs out; a short poll finds the gap between
// two of its transactions.
int waitForLock(void* wait, int tries) {
    const int limit = *static_cast<const int*>(wait);
    if (tries * kBusyPollMs >= (limit < 0 ? gLockTimeoutMs : limit))
        return 0;
    sqlite3_sleep(kBusyPollMs);
    return 1;
}

std::map<QString, std::shared_ptr<Connection>>& registry() {
    static std::map<QString, std::shared_ptr<Connection>> conns;
    return conns;
}

// Session files live in the table directory itself: ".velmora-<host>-<pid>-<n>.session" is
// the connection's (empty) main database, SQLite puts its super-journals beside it as
// "<session>-mj...", and ".velmora-<host>-<pid>-<n>.lock" carries a lock that its process
// holds for as long as it lives. The leading dot keeps them out of every table listing.
const QString kSessionPrefix = QStringLiteral(".velmora-");
const QString kSessionSuffix = QStringLiteral(".session");
const QString kLockSuffix = QStringLiteral(".lock");

QString ownSessionPrefix() {
    static const QString prefix = [] {
        QString host = QSysInfo::machineHostName();
        for (QChar& c : host)
            if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != '_')
                c = '_';
        if (host.isEmpty())
            host = QStringLiteral("host");
        return kSessionPrefix + host + '-' + QString::number(getpid()) + '-';
    }();
    return prefix;
}

// Takes the write lock of an open file without waiting: false when another process holds it.
bool lockFile(int fd) {
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 0;
    return ::fcntl(fd, F_SETLK, &fl) == 0;
}

// Journal paths named in a super-journal (each one ends with a zero byte).
QStringList childJournals(const QString& superJournal) {
    QFile f(superJournal);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList out;
    for (const QByteArray& part : f.readAll().split('\0'))
        if (!part.isEmpty())
            out << QString::fromUtf8(part);
    return out;
}

// True when the journal still holds a transaction to roll back that names the super-journal.
// A journal whose header was never completed (its first bytes still zero) is no such thing:
// its process died before writing to the table file, and SQLite ignores it.
bool journalRefersTo(const QString& journal, const QString& superJournal) {
    QFile f(journal);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    char first = 0;
    if (!f.getChar(&first) || first == 0)
        return false;
    const QByteArray name = superJournal.toUtf8();
    const qint64 tail = name.size() + 4096;
    if (f.size() > tail)
        f.seek(f.size() - tail);
    return f.readAll().contains(name);
}

// Why the folder of an alias cannot hold its tables: missing, or a file where the folder
// should be.
QString notAFolder(const QString& dir, const QString& aliases) {
    if (QFileInfo::exists(dir) || QFileInfo(dir).isSymLink())
        return QStringLiteral("%1, la cartella dell'alias %2, non è una cartella.")
            .arg(dir, aliases);
    return QStringLiteral("La cartella %1 dell'alias %2 non esiste.").arg(dir, aliases);
}

} // namespace

QString quoteIdent(const QString& name) {
    QString n = name;
    n.replace('"', QStringLiteral("\"\""));
    return '"' + n + '"';
}

// ---------------------------------------------------------------- Statement

Statement::Statement(Connection* c, sqlite3_stmt* s, bool cached)
    : conn_(c), stmt_(s), cached_(cached) {}

Statement::Statement(Statement&& o) noexcept : conn_(o.conn_), stmt_(o.stmt_), cached_(o.cached_) {
    o.stmt_ = nullptr;
}

Statement::~Statement() {
    if (!stmt_)
        return;
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
    if (cached_)
        conn_->giveBack(stmt_);
    else
        sqlite3_finalize(stmt_);
}

void Statement::bind(int index, const QVariant& v) {
    int rc = SQLITE_OK;
    if (!v.isValid() || v.isNull()) {
        rc = sqlite3_bind_null(stmt_, index);
    } else {
        switch (v.typeId()) {
        case QMetaType::Bool:
            rc = sqlite3_bind_int(stmt_, index, v.toBool() ? 1 : 0);
            break;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Long:
        case QMetaType::Short:
            rc = sqlite3_bind_int64(stmt_, index, v.toLongLong());
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            rc = sqlite3_bind_double(stmt_, index, v.toDouble());
            break;
        case QMetaType::QDate: {
            const QByteArray t = v.toDate().toString(QStringLiteral("yyyy-MM-dd")).toUtf8();
            rc = sqlite3_bind_text(stmt_, index, t.constData(), int(t.size()), SQLITE_TRANSIENT);
            break;
        }
        case QMetaType::QTime: {
            const QByteArray t = v.toTime().toString(QStringLiteral("HH:mm:ss")).toUtf8();
            rc = sqlite3_bind_text(stmt_, index, t.constData(), int(t.size()), SQLITE_TRANSIENT);
            break;
        }
        default: {
            const QByteArray t = v.toString().toUtf8();
            rc = sqlite3_bind_text(stmt_, index, t.constData(), int(t.size()), SQLITE_TRANSIENT);
        }
        }
    }
    if (rc != SQLITE_OK)
        conn_->fail(rc);
}

void Statement::bind(const QString& name, const QVariant& v) {
    const QByteArray n = (name.startsWith(':') ? name : ':' + name).toUtf8();
    int idx = sqlite3_bind_parameter_index(stmt_, n.constData());
    if (idx == 0) {
        // parameter names are matched without regard to case, as the statements are written
        for (int i = 1; i <= sqlite3_bind_parameter_count(stmt_); ++i) {
            const char* pn = sqlite3_bind_parameter_name(stmt_, i);
            if (pn &&
                QString::fromUtf8(pn).compare(QString::fromUtf8(n), Qt::CaseInsensitive) == 0) {
                idx = i;
                break;
            }
        }
    }
    if (idx == 0)
        throw StoreError(QStringLiteral("Parametro '%1' non trovato.").arg(name));
    bind(idx, v);
}

bool Statement::step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    conn_->fail(rc);
}

int Statement::columnCount() const {
    return sqlite3_column_count(stmt_);
}

QString Statement::columnName(int i) const {
    return QString::fromUtf8(sqlite3_column_name(stmt_, i));
}

QString Statement::columnDeclType(int i) const {
    const char* t = sqlite3_column_decltype(stmt_, i);
    return t ? QString::fromUtf8(t) : QString();
}

qint64 Statement::columnInt(int i) const {
    return sqlite3_column_int64(stmt_, i);
}

QVariant Statement::column(int i) const {
    switch (sqlite3_column_type(stmt_, i)) {
    case SQLITE_INTEGER:
        return QVariant(qlonglong(sqlite3_column_int64(stmt_, i)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(stmt_, i));
    case SQLITE_NULL:
        return QVariant();
    default:
        return QVariant(
            QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i)),
                              sqlite3_column_bytes(stmt_, i)));
    }
}

// ---------------------------------------------------------------- Connection

Connection& Connection::forAlias(const QString& alias) {
    const QString dir = AliasRegistry::directory(alias);
    if (!registry().count(QFileInfo(dir).absoluteFilePath()) && !QFileInfo(dir).isDir())
        throw StoreError(notAFolder(dir, alias));
    return forDirectory(dir);
}

Connection& Connection::forDirectory(const QString& dir) {
    return *handleFor(dir).lock();
}

std::weak_ptr<Connection> Connection::handleFor(const QString& dir) {
    if (dir.trimmed().isEmpty())
        throw StoreError(QStringLiteral("Cartella del database non indicata."));
    const QString key = QFileInfo(dir).absoluteFilePath();
    auto& reg = registry();
    auto it = reg.find(key);
    if (it != reg.end())
        return it->second;
    if (!QFileInfo(key).isDir()) {
        QStringList named; // the aliases that point there, for the user to put right
        try {
            for (const QString& a : AliasRegistry::aliases()) {
                try {
                    if (QFileInfo(AliasRegistry::directory(a)).absoluteFilePath() == key)
                        named << a;
                } catch (const StoreError&) {
                }
            }
        } catch (const StoreError&) {
        }
        if (!named.isEmpty())
            throw StoreError(notAFolder(key, named.join(", ")));
        throw StoreError(QFileInfo::exists(key) || QFileInfo(key).isSymLink()
                             ? QStringLiteral("%1 non è una cartella: non può contenere le "
                                              "tabelle del database.")
                                   .arg(key)
                             : QStringLiteral("La cartella del database non esiste: %1").arg(key));
    }
    std::shared_ptr<Connection> c(new Connection(key));
    reg.emplace(key, c);
    return c;
}

bool Connection::isSessionFile(const QString& fileName) {
    return fileName.startsWith(kSessionPrefix);
}

void Connection::closeAll() {
    registry().clear();
    pg::ServerSession::closeAll();
}

void Connection::setLockTimeout(int milliseconds) {
    gLockTimeoutMs = std::max(0, milliseconds);
}

int Connection::lockTimeout() {
    return gLockTimeoutMs;
}

Connection::Connection(const QString& dir) : dir_(dir) {
    sessionsFd_ = holdSessionsLock(dir_);
    auto releaseOnFailure = qScopeGuard([this] { releaseSessionsLock(sessionsFd_); });
    refuseIfMoved(dir_);
    // a restore killed midway is finished (or undone) before anyone reads a table
    RestoreJournal::recover(dir_);
    openSession();
    releaseOnFailure.dismiss();
    // A connection belongs to the thread that opened it (the registry of connections is not
    // shared between threads either), so SQLite's own locking of each call is not needed.
    const int rc =
        sqlite3_open_v2(mainPath_.toUtf8().constData(), &db_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        const QString msg = db_ ? QString::fromUtf8(sqlite3_errmsg(db_)) : QString();
        sqlite3_close(db_);
        db_ = nullptr;
        if (lockFd_ >= 0) {
            QFile::remove(lockPath_);
            ::close(lockFd_);
        }
        releaseSessionsLock(sessionsFd_);
        throw StoreError(QStringLiteral("Impossibile aprire il database (%1).").arg(msg));
    }
    sqlite3_busy_handler(db_, &waitForLock, &lockWaitMs_);
    sqlite3_extended_result_codes(db_, 1);
    exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
    try {
        removeDeadSessions();
    } catch (const StoreError&) {
        // a table that cannot be recovered now is recovered by whoever opens it next
    }
}

Connection::~Connection() {
    clearCache();
    if (db_)
        sqlite3_close_v2(db_);
    QFile::remove(mainPath_);
    if (lockFd_ >= 0) {
        QFile::remove(lockPath_);
        ::close(lockFd_); // releases the lock only once the files are gone
    }
    releaseSessionsLock(sessionsFd_);
}

// The session's lock file is created under a temporary name, locked and only then given
// its name, so nobody ever sees it unlocked while its process lives. A directory where
// no file can be created (a read-only share) takes no commit either: the main database
// then goes to the workstation's own configuration folder.
void Connection::openSession() {
    static int serial = 0;
    const QString base = ownSessionPrefix() + QString::number(++serial);
    QDir d(dir_);
    const QString tmp = d.absoluteFilePath(
        base + QStringLiteral(".tmp%1").arg(QRandomGenerator::global()->generate()));
    const int fd =
        ::open(QFile::encodeName(tmp).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
        if (lockFile(fd) &&
            ::rename(QFile::encodeName(tmp).constData(),
                     QFile::encodeName(d.absoluteFilePath(base + kLockSuffix)).constData()) == 0) {
            lockFd_ = fd;
            lockPath_ = d.absoluteFilePath(base + kLockSuffix);
            mainPath_ = d.absoluteFilePath(base + kSessionSuffix);
            QFile::remove(mainPath_);
            return;
        }
        ::close(fd);
        QFile::remove(tmp);
    }
    QDir sd(QDir(AliasRegistry::configDir()).absoluteFilePath(QStringLiteral("sessions")));
    sd.mkpath(QStringLiteral("."));
    // main files of this workstation's dead processes are of no further use
    for (const QString& f : sd.entryList({QStringLiteral("*.db")}, QDir::Files)) {
        const qint64 pid = f.section('-', 0, 0).toLongLong();
        if (pid > 0 && pid != getpid() && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH)
            sd.remove(f);
    }
    mainPath_ = sd.absoluteFilePath(QStringLiteral("%1-%2.db").arg(getpid()).arg(serial));
    QFile::remove(mainPath_);
}

// Sessions whose process is gone (their lock is free, or their lock file is missing): the
// journals their super-journals name are rolled back by reading the tables, then the
// super-journal goes once no journal refers to it any longer, and the session files with it.
void Connection::removeDeadSessions() {
    QDir d(dir_);
    const QStringList files = d.entryList({kSessionPrefix + '*'}, QDir::Files | QDir::Hidden);
    QSet<QString> sessions;
    for (const QString& f : files) {
        if (f.startsWith(ownSessionPrefix()))
            continue;
        if (f.endsWith(kLockSuffix))
            sessions.insert(f.chopped(kLockSuffix.size()));
        else if (f.endsWith(kSessionSuffix))
            sessions.insert(f.chopped(kSessionSuffix.size()));
        else if (f.contains(kSessionSuffix + QStringLiteral("-mj")))
            sessions.insert(f.left(f.indexOf(kSessionSuffix + QStringLiteral("-mj"))));
        else if (f.contains(QLatin1String(".tmp"))) {
            // a lock file its process never got to name: gone with it when nobody holds it
            const int fd =
                ::open(QFile::encodeName(d.absoluteFilePath(f)).constData(), O_RDWR | O_CLOEXEC);
            if (fd >= 0 && lockFile(fd))
                d.remove(f);
            if (fd >= 0)
                ::close(fd);
        }
    }
    for (const QString& s : std::as_const(sessions)) {
        const QString lockPath = d.absoluteFilePath(s + kLockSuffix);
        const int fd = ::open(QFile::encodeName(lockPath).constData(), O_RDWR | O_CLOEXEC);
        if (fd >= 0 && !lockFile(fd)) {
            ::close(fd); // its process lives
            continue;
        }
        for (const QString& f :
             d.entryList({s + kSessionSuffix + QStringLiteral("-mj*")}, QDir::Files | QDir::Hidden))
            recoverFrom(d.absoluteFilePath(f));
        if (d.entryList({s + kSessionSuffix + QStringLiteral("-mj*")}, QDir::Files | QDir::Hidden)
                .isEmpty()) {
            d.remove(s + kSessionSuffix);
            d.remove(s + kSessionSuffix + QStringLiteral("-journal"));
            d.remove(s + kLockSuffix);
        }
        if (fd >= 0)
            ::close(fd);
    }
}

void Connection::recoverFrom(const QString& superJournal) {
    // SQLite names the files with every symbolic link resolved: a folder reached through a
    // link is compared, and the super-journal looked for, under its real path too
    const QString here = QFileInfo(dir_).canonicalFilePath();
    const QString realSuperJournal = QFileInfo(superJournal).canonicalFilePath();
    const QStringList journals = childJournals(superJournal);
    for (const QString& j : journals) {
        if (!QFileInfo::exists(j) || !j.endsWith(QLatin1String("-journal")))
            continue;
        const QFileInfo table(j.chopped(8));
        if (QFileInfo(table.absolutePath()).absoluteFilePath() !=
                QFileInfo(dir_).absoluteFilePath() &&
            QFileInfo(table.absolutePath()).canonicalFilePath() != here)
            continue;
        // reading the file rolls its hot journal back; SQLite removes the super-journal
        // when the last journal naming it is gone
        const QString schema = attach(table.fileName());
        firstTable(schema);
        release(schema);
    }
    if (!QFileInfo::exists(superJournal))
        return;
    for (const QString& j : journals)
        if (journalRefersTo(j, superJournal) ||
            (!realSuperJournal.isEmpty() && journalRefersTo(j, realSuperJournal)))
            return;
    QFile::remove(superJournal);
}

void Connection::fail(int rc, const QString& context) const {
    failWith(rc, db_ ? QString::fromUtf8(sqlite3_errmsg(db_)) : QString(), context);
}

void Connection::failWith(int rc, const QString& detail, const QString& context) {
    const int primary = rc & 0xff;
    QString msg;
    switch (primary) {
    case SQLITE_CONSTRAINT:
        msg =
            (rc == SQLITE_CONSTRAINT_PRIMARYKEY || rc == SQLITE_CONSTRAINT_UNIQUE)
                ? QStringLiteral("Violazione di chiave: esiste già un record con la stessa chiave.")
                : QStringLiteral("Valore non ammesso per un campo della tabella.");
        break;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        msg = QStringLiteral("Tabella bloccata da un altro utente. Riprovare più tardi.");
        break;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        msg = QStringLiteral("Il file della tabella è danneggiato.");
        break;
    case SQLITE_CANTOPEN:
        msg = QStringLiteral("Impossibile aprire il file della tabella.");
        break;
    case SQLITE_FULL:
        msg = QStringLiteral("Spazio su disco esaurito.");
        break;
    case SQLITE_IOERR:
        msg = QStringLiteral("Errore di lettura o scrittura su disco.");
        break;
    case SQLITE_READONLY:
        msg = QStringLiteral("La tabella è in sola lettura.");
        break;
    case SQLITE_ERROR:
        msg = QStringLiteral("Errore nell'istruzione SQL.");
        break;
    default:
        msg = QStringLiteral("Errore del database.");
    }
    if (!context.isEmpty())
        msg += QStringLiteral("\nTabella: ") + context;
    if (!detail.isEmpty())
        msg += QStringLiteral("\n(") + detail + ')';
    throw StoreError(msg);
}

QString Connection::baseName(const QString& name) {
    QString n = QFileInfo(name).fileName();
    if (n.endsWith(QLatin1String(".db"), Qt::CaseInsensitive))
        n.chop(3);
    return n;
}

QString Connection::tableFileName(const QString& name) const {
    const QString wanted = baseName(name) + QStringLiteral(".db");
    QDir d(dir_);
    // the name as spelt is found with one look; only another spelling needs the listing
    if (QFileInfo(d.filePath(wanted)).isFile())
        return wanted;
    QString found;
    for (const QString& f : d.entryList(QDir::Files)) {
        if (f == wanted)
            return f;
        if (found.isEmpty() && f.compare(wanted, Qt::CaseInsensitive) == 0)
            found = f;
    }
    return found;
}

QString Connection::resolveTable(const QString& name) const {
    const QString f = tableFileName(name);
    return f.isEmpty() ? QString() : f.left(f.size() - 3);
}

QString Connection::filePath(const QString& name) const {
    QString f = tableFileName(name);
    if (f.isEmpty())
        f = baseName(name) + QStringLiteral(".db");
    return QDir(dir_).absoluteFilePath(f);
}

// The name of the table a file holds, read from the file itself.
QString Connection::firstTable(const QString& schema) {
    Statement st = prepare(QStringLiteral("SELECT name FROM %1.sqlite_master WHERE type='table' "
                                          "AND name NOT LIKE 'sqlite_%' ORDER BY rowid LIMIT 1")
                               .arg(quoteIdent(schema)));
    return st.step() ? st.column(0).toString() : QString();
}

QString Connection::attach(const QString& name) {
    const QString want = baseName(name);
    for (int i = 0; i < attached_.size(); ++i) {
        if (attached_[i].compare(want, Qt::CaseInsensitive) == 0) {
            const QString s = attached_.takeAt(i);
            attached_.append(s); // most recently used
            return s;
        }
    }
    // Inside a read only the tables locked at its start are in view: a table read later
    // would show a later state, and its lock could wait on a writer that waits on this read.
    if (inReadTransaction())
        throw StoreError(QStringLiteral("Errore di programma: la tabella %1 non è tra quelle "
                                        "della lettura in corso.")
                             .arg(want));
    // the file as it is spelt on disk: "COLONNE.DB" is the table Colonne, never a new file
    const QString file = tableFileName(want);
    if (file.isEmpty())
        throw StoreError(QStringLiteral("Tabella inesistente: %1\nCartella: %2").arg(want, dir_));
    const QString base = file.left(file.size() - 3);
    const int limit = sqlite3_limit(db_, SQLITE_LIMIT_ATTACHED, -1);
    while (attached_.size() >= limit) {
        if (inTransaction())
            throw StoreError(QStringLiteral("Troppe tabelle aperte nella stessa transazione."));
        detach(attached_.first());
    }
    const QString path = QDir(dir_).absoluteFilePath(file);
    {
        Statement st = prepare(QStringLiteral("ATTACH DATABASE ?1 AS ") + quoteIdent(base));
        st.bind(1, path);
        const int rc = sqlite3_step(st.handle());
        if (rc != SQLITE_DONE && rc != SQLITE_ROW) {
            const QString detail = QString::fromUtf8(sqlite3_errmsg(db_));
            if ((rc & 0xff) == SQLITE_NOTADB || (rc & 0xff) == SQLITE_CORRUPT)
                throw StoreError(
                    QStringLiteral(
                        "La tabella %1 è vuota o danneggiata: il file %2 non contiene una "
                        "tabella leggibile.")
                        .arg(want, path));
            failWith(rc, detail, want);
        }
    }
    attached_.append(base);
    // a file without a table (zero bytes, or not a table file at all) is named as such
    const QByteArray sql =
        QStringLiteral("SELECT count(*) FROM %1.sqlite_master WHERE type='table'")
            .arg(quoteIdent(base))
            .toUtf8();
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(db_, sql.constData(), -1, &st, nullptr);
    qint64 tables = 0;
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(st);
        if (rc == SQLITE_ROW) {
            tables = sqlite3_column_int64(st, 0);
            rc = SQLITE_OK;
        }
    }
    const QString detail = QString::fromUtf8(sqlite3_errmsg(db_));
    sqlite3_finalize(st);
    const int primary = rc & 0xff;
    if (rc == SQLITE_OK && tables > 0)
        return base;
    if (!inTransaction())
        detach(base);
    if (rc == SQLITE_OK || primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT)
        throw StoreError(
            QStringLiteral(
                "La tabella %1 è vuota o danneggiata: il file %2 non contiene una tabella "
                "leggibile.")
                .arg(want, path));
    failWith(rc, detail, want);
}

QStringList Connection::integrityCheck(const QString& name) {
    const QString schema = attach(name);
    QStringList lines;
    Statement st = prepare(QStringLiteral("PRAGMA %1.integrity_check").arg(quoteIdent(schema)));
    while (st.step())
        lines << st.column(0).toString();
    if (lines == QStringList{QStringLiteral("ok")})
        return {};
    return lines;
}

qint64 Connection::rowCount(const QString& name) {
    const QString schema = attach(name);
    const QString table = firstTable(schema);
    Statement st = prepare(
        QStringLiteral("SELECT count(*) FROM %1.%2").arg(quoteIdent(schema), quoteIdent(table)));
    return st.step() ? st.columnInt(0) : 0;
}

void Connection::attachForStatement(const QString& sql) {
    // a read has attached its tables; a word naming any other table file is a column name
    // or a table the statement cannot see
    if (inReadTransaction())
        return;
    // every identifier outside literals that names a table file of the directory
    QStringList files;
    for (const QString& f : QDir(dir_).entryList(QDir::Files))
        if (f.endsWith(QLatin1String(".db"), Qt::CaseInsensitive))
            files << f.left(f.size() - 3);
    const int n = int(sql.size());
    for (int i = 0; i < n;) {
        const QChar c = sql[i];
        if (c == '\'' || c == '"') {
            int j = i + 1;
            while (j < n && sql[j] != c)
                ++j;
            i = j + 1;
        } else if (c == ':') {
            ++i;
            while (i < n && (sql[i].isLetterOrNumber() || sql[i] == '_'))
                ++i;
        } else if (c.isLetter() || c == '_') {
            int j = i;
            while (j < n && (sql[j].isLetterOrNumber() || sql[j] == '_'))
                ++j;
            const QString word = sql.mid(i, j - i);
            for (const QString& f : files)
                if (f.compare(word, Qt::CaseInsensitive) == 0) {
                    attach(f);
                    break;
                }
            i = j;
        } else {
            ++i;
        }
    }
}

void Connection::detach(const QString& schema) {
    clearCache();
    sqlite3_stmt* s = nullptr;
    const QByteArray sql = (QStringLiteral("DETACH DATABASE ") + quoteIdent(schema)).toUtf8();
    int rc = sqlite3_prepare_v2(db_, sql.constData(), -1, &s, nullptr);
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(s);
        sqlite3_finalize(s);
    }
    if (rc != SQLITE_OK && rc != SQLITE_DONE)
        fail(rc, schema);
    attached_.removeAll(schema);
}

const Connection::FileLayout* Connection::cachedLayout(const QString& schema,
                                                       int schemaVersion) const {
    auto it = layouts_.constFind(schema.toLower());
    return it != layouts_.constEnd() && it->version == schemaVersion ? &*it : nullptr;
}

void Connection::cacheLayout(const QString& schema, const FileLayout& layout) {
    layouts_.insert(schema.toLower(), layout);
}

void Connection::release(const QString& name) {
    const QString want = baseName(name);
    layouts_.remove(want.toLower());
    for (const QString& s : QStringList(attached_))
        if (s.compare(want, Qt::CaseInsensitive) == 0) {
            if (inTransaction())
                throw StoreError(QStringLiteral("Tabella in uso nella transazione: %1").arg(s));
            detach(s);
        }
}

void Connection::clearCache() {
    for (sqlite3_stmt* s : std::as_const(cache_))
        sqlite3_finalize(s);
    cache_.clear();
}

void Connection::giveBack(sqlite3_stmt* s) {
    const QString sql = QString::fromUtf8(sqlite3_sql(s));
    if (cache_.contains(sql))
        sqlite3_finalize(s);
    else
        cache_.insert(sql, s);
}

Statement Connection::prepare(const QString& sql) {
    auto it = cache_.find(sql);
    if (it != cache_.end()) {
        sqlite3_stmt* s = it.value();
        cache_.erase(it);
        return Statement(this, s, true);
    }
    sqlite3_stmt* s = nullptr;
    const QByteArray u = sql.toUtf8();
    const int rc = sqlite3_prepare_v2(db_, u.constData(), int(u.size()), &s, nullptr);
    if (rc != SQLITE_OK)
        fail(rc);
    return Statement(this, s, true);
}

void Connection::exec(const QString& sql) {
    char* err = nullptr;
    const int rc = sqlite3_exec(db_, sql.toUtf8().constData(), nullptr, nullptr, &err);
    const QString detail = err ? QString::fromUtf8(err) : QString::fromUtf8(sqlite3_errmsg(db_));
    sqlite3_free(err);
    if (rc != SQLITE_OK)
        failWith(rc, detail);
}

int Connection::changes() const {
    return sqlite3_changes(db_);
}

QStringList Connection::attachInLockOrder(const QStringList& tables) {
    QStringList sorted;
    for (const QString& t : tables) {
        const QString schema = attach(t);
        if (!sorted.contains(schema, Qt::CaseInsensitive))
            sorted << schema;
    }
    std::sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    return sorted;
}

bool Connection::joinOpenTransaction(const QStringList& tables) {
    if (depth_ == 0)
        return false;
    // joins the transaction in course: a write sees its own tables as they stand, a read can
    // only take tables it has locked already
    for (const QString& t : tables)
        attach(t);
    ++depth_;
    return true;
}

void Connection::begin(const QStringList& tables) {
    if (inReadTransaction())
        throw StoreError(QStringLiteral("Errore di programma: transazione di scrittura dentro "
                                        "una lettura."));
    if (joinOpenTransaction(tables))
        return;
    // The write locks of the listed tables are taken up front, one file after the other in
    // one fixed order (by name), so two writers never wait on each other in a circle. A write
    // statement that changes nothing takes a file's write lock, waiting for it as any write
    // does; files attached for other reasons stay unlocked.
    const QStringList sorted = attachInLockOrder(tables);
    exec(QStringLiteral("BEGIN"));
    auto rollBackOnFailure =
        qScopeGuard([this] { sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr); });
    for (const QString& schema : sorted)
        exec(QStringLiteral("UPDATE %1.%2 SET rowid = rowid WHERE 0")
                 .arg(quoteIdent(schema), quoteIdent(schema)));
    rollBackOnFailure.dismiss();
    depth_ = 1;
    failed_ = false;
    reading_ = false;
}

void Connection::beginRead(const QStringList& tables) {
    if (joinOpenTransaction(tables))
        return;
    const QStringList sorted = attachInLockOrder(tables);
    // Any other table file is let go, so a statement of the read cannot reach one unlocked.
    for (const QString& s : QStringList(attached_))
        if (!sorted.contains(s, Qt::CaseInsensitive))
            detach(s);

    // The shared lock of every table is taken before anything is read, one file after the
    // other in one fixed order, and held to the end: no writer commits to any of them
    // meanwhile, and as a writer's commit over several files holds all of them until the
    // whole commit is done, the files locked show one moment of the archives. A file a
    // committing writer holds is waited for only briefly: that writer may in turn be waiting
    // for a file this read has locked already, so the read lets all of them go, steps back
    // a moment and starts over, until the lock timeout runs out.
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        exec(QStringLiteral("BEGIN"));
        int rc = SQLITE_OK;
        QString busyOn, detail;
        lockWaitMs_ = kReadLockWaitMs;
        for (const QString& schema : std::as_const(sorted)) {
            const QByteArray sql = QStringLiteral("SELECT count(*) FROM %1.sqlite_master")
                                       .arg(quoteIdent(schema))
                                       .toUtf8();
            sqlite3_stmt* st = nullptr;
            rc = sqlite3_prepare_v2(db_, sql.constData(), -1, &st, nullptr);
            if (rc == SQLITE_OK)
                rc = sqlite3_step(st);
            if (rc == SQLITE_ROW || rc == SQLITE_DONE)
                rc = SQLITE_OK;
            if (rc != SQLITE_OK)
                detail = QString::fromUtf8(sqlite3_errmsg(db_));
            sqlite3_finalize(st);
            if (rc != SQLITE_OK) {
                busyOn = schema;
                break;
            }
        }
        lockWaitMs_ = -1;
        if (rc == SQLITE_OK)
            break;
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        if ((rc & 0xff) != SQLITE_BUSY || clock.elapsed() >= gLockTimeoutMs)
            failWith(rc, detail, busyOn);
        sqlite3_sleep(1 + int(QRandomGenerator::global()->bounded(kReadRetryMs)));
    }
    depth_ = 1;
    failed_ = false;
    reading_ = true;
    startReadView();
}

void Connection::commit() {
    if (depth_ == 0)
        return;
    if (--depth_ > 0)
        return;
    if (reading_) {
        // a read has nothing to keep: its locks go either way
        reading_ = false;
        if (sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK &&
            !sqlite3_get_autocommit(db_))
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        return;
    }
    if (failed_) {
        exec(QStringLiteral("ROLLBACK"));
        throw StoreError(QStringLiteral("Transazione annullata."));
    }
    char* err = nullptr;
    const int rc = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, &err);
    sqlite3_free(err);
    if (rc != SQLITE_OK) {
        // SQLite's text goes with the rollback: read it first
        const QString detail = QString::fromUtf8(sqlite3_errmsg(db_));
        if (!sqlite3_get_autocommit(db_))
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        failWith(rc, detail);
    }
}

void Connection::rollback() {
    if (depth_ == 0)
        return;
    if (--depth_ > 0) {
        failed_ = true; // the outermost scope will not commit
        return;
    }
    failed_ = false;
    reading_ = false;
    if (!sqlite3_get_autocommit(db_))
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

} // namespace store
