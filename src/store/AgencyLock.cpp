#include "AgencyLock.h"

#include "AliasRegistry.h"
#include "Connection.h"
#include "StoreError.h"
#include "pg/ServerSession.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <unistd.h>

namespace store {

namespace {

const QString kOperationFile = QStringLiteral(".agenzia-operazione.lock");
const QString kSessionsFile = QStringLiteral(".agenzia-sessioni.lock");
constexpr int kPollMs = 20;
constexpr int kDescriptionPollMs = 5;
constexpr int kDescriptionWaitMs = 200;

QString deskFile(int desk) {
    return QStringLiteral(".agenzia-cassa-%1.lock").arg(desk);
}

QString folderOf(const QString& alias) {
    return QFileInfo(AliasRegistry::directory(alias)).absoluteFilePath();
}

// Opens (creating it when missing) a lock file of the folder; -1 with errno set when it cannot.
int openLockFile(const QString& dir, const QString& name, bool create = true) {
    const QByteArray path = QFile::encodeName(QDir(dir).absoluteFilePath(name));
    int fd = ::open(path.constData(), O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0), 0666);
    if (fd < 0 && (errno == EACCES || errno == EROFS))
        fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    return fd;
}

// An open-file-description lock: it belongs to the descriptor, not to the process, so two
// holders inside one process exclude each other too, and closing any other descriptor of the
// same file leaves it alone.
bool tryLock(int fd, bool exclusive) {
    struct flock fl {};
    fl.l_type = exclusive ? F_WRLCK : F_RDLCK;
    fl.l_whence = SEEK_SET;
    return ::fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

bool lockWithin(int fd, bool exclusive, int waitMs) {
    for (int waited = 0;; waited += kPollMs) {
        if (tryLock(fd, exclusive))
            return true;
        if (errno != EAGAIN && errno != EACCES && errno != EINTR)
            return false;
        if (waited >= waitMs)
            return false;
        QThread::msleep(kPollMs);
    }
}

QString workstation() {
    return QSysInfo::machineHostName();
}

QString describeHolder(const QString& dir) {
    QFile f(QDir(dir).absoluteFilePath(kOperationFile));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QHash<QString, QString> v;
    for (const QByteArray& line : f.readAll().split('\n')) {
        const int eq = line.indexOf('=');
        if (eq > 0)
            v.insert(QString::fromUtf8(line.left(eq)), QString::fromUtf8(line.mid(eq + 1)));
    }
    // the last line written, so a description read while it is being written counts as none
    if (v.value(QStringLiteral("operazione")).isEmpty() ||
        v.value(QStringLiteral("dalle")).isEmpty())
        return {};
    return QStringLiteral("«%1» sulla postazione %2 (configurazione %3, processo %4) dalle %5")
        .arg(v.value(QStringLiteral("operazione")), v.value(QStringLiteral("postazione")),
             v.value(QStringLiteral("configurazione")), v.value(QStringLiteral("processo")),
             v.value(QStringLiteral("dalle")));
}

QString holderOrUnknown(const QString& dir) {
    // the holder writes who it is just after taking the lock: a refusal in that instant waits
    // a moment for it
    for (int waited = 0;; waited += kDescriptionPollMs) {
        const QString h = describeHolder(dir);
        if (!h.isEmpty())
            return h;
        if (waited >= kDescriptionWaitMs)
            return QStringLiteral("un'altra operazione sull'archivio");
        QThread::msleep(kDescriptionPollMs);
    }
}

void closeFd(int& fd) {
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

[[noreturn]] void failOpen(const QString& dir, const QString& name) {
    throw StoreError(
        QStringLiteral("Impossibile aprire il file di blocco %1 (%2).")
            .arg(QDir(dir).absoluteFilePath(name), QString::fromLocal8Bit(std::strerror(errno))));
}

// The advisory locks of an archive on a server: one space per schema, a key per lock.
constexpr int kOperationKey = 0;
constexpr int kDeskKeyBase = 10;
constexpr int kSessionsGraceMs = 2000;

bool onServer(const QString& alias) {
    return AliasRegistry::place(alias).engine == AliasPlace::Engine::PostgreSql;
}

pg::ServerSession& serverOf(const QString& alias) {
    return *pg::ServerSession::handleFor(AliasRegistry::place(alias)).lock();
}

// The server lets a session take again an advisory lock it holds, and a process has one session
// per archive: the holders inside this process are told apart here, as their lock files tell
// them apart on a folder.
struct HeldHere {
    int shared = 0;
    bool exclusive = false;
    QString who; // the exclusive holder, as a refusal names it
};

std::map<QString, HeldHere>& heldHere() {
    static std::map<QString, HeldHere> held;
    return held;
}

QString heldKey(const QString& alias, int key) {
    const AliasPlace p = AliasRegistry::place(alias);
    return p.conninfo + '\n' + p.schema + '\n' + QString::number(key);
}

// Who holds the lock exclusively in this process, empty when nobody does.
QString holderHere(const QString& alias, int key) {
    auto it = heldHere().find(heldKey(alias, key));
    return it != heldHere().end() && it->second.exclusive ? it->second.who : QString();
}

QString describeHere(const QString& operation) {
    return QStringLiteral("«%1» sulla postazione %2 (configurazione %3, processo %4) dalle %5")
        .arg(QString(operation).simplified(), workstation(), AliasRegistry::configDir())
        .arg(::getpid())
        .arg(QDateTime::currentDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")));
}

// Who holds the lock `key` exclusively: a holder of this process, else how the holder's
// session named itself on the server.
QString serverHolder(const QString& alias, int key) {
    QString who = holderHere(alias, key);
    if (who.isEmpty()) {
        try {
            who = serverOf(alias).lockHolder(key);
        } catch (const StoreError&) {
        }
    }
    return who.isEmpty() ? QStringLiteral("un'altra operazione sull'archivio") : who;
}

// Tries the advisory lock `key` of the alias's schema, exclusive or shared, without waiting.
bool tryServerLock(const QString& alias, int key, bool exclusive, const QString& who = {}) {
    HeldHere& here = heldHere()[heldKey(alias, key)];
    if (here.exclusive || (exclusive && here.shared > 0))
        return false;
    pg::ServerSession& s = serverOf(alias);
    const QString sql =
        exclusive ? QStringLiteral("SELECT pg_try_advisory_lock(hashtext(:S), :K)")
                  : QStringLiteral("SELECT pg_try_advisory_lock_shared(hashtext(:S), :K)");
    if (!s.exec(sql, {{QStringLiteral("S"), s.schema()}, {QStringLiteral("K"), key}})
             .rows.value(0)
             .value(0)
             .toBool())
        return false;
    s.holdLock(true);
    if (exclusive) {
        here.exclusive = true;
        here.who = who;
    } else {
        ++here.shared;
    }
    return true;
}

bool serverLockWithin(const QString& alias, int key, bool exclusive, int waitMs,
                      const QString& who) {
    for (int waited = 0;; waited += kPollMs) {
        if (tryServerLock(alias, key, exclusive, who))
            return true;
        if (waited >= waitMs)
            return false;
        QThread::msleep(kPollMs);
    }
}

// Lets a lock of the server go; a session already lost has let it go with its end.
void releaseServerLock(const QString& alias, int key, bool exclusive) noexcept {
    try {
        HeldHere& here = heldHere()[heldKey(alias, key)];
        if (exclusive)
            here = HeldHere{here.shared, false, {}};
        else
            here.shared = std::max(0, here.shared - 1);
        pg::ServerSession& s = serverOf(alias);
        s.holdLock(false);
        if (!s.pg().connected())
            return; // the server let it go with the lost connection: none is opened for it
        const QString sql =
            exclusive ? QStringLiteral("SELECT pg_advisory_unlock(hashtext(:S), :K)")
                      : QStringLiteral("SELECT pg_advisory_unlock_shared(hashtext(:S), :K)");
        // nothing waits for the answer: the server lets the lock go as it reads the statement
        s.pg().execUnanswered(sql, {{QStringLiteral("S"), s.schema()}, {QStringLiteral("K"), key}});
    } catch (const std::exception& e) {
        qWarning("Blocco dell'archivio sul server non rilasciato: %s", e.what());
    }
}

} // namespace

AgencyLock::AgencyLock(const QString& operation, Scope scope, int desk, const QString& alias) {
    if (onServer(alias)) {
        serverAlias_ = alias;
        takeOnServer(operation, scope, desk);
        return;
    }
    take(folderOf(alias), operation, scope, desk);
}

void AgencyLock::takeOnServer(const QString& operation, Scope scope, int desk) {
    if (!tryServerLock(serverAlias_, kOperationKey, true, describeHere(operation))) {
        const QString who = serverHolder(serverAlias_, kOperationKey);
        serverAlias_.clear();
        throw StoreError(
            QStringLiteral("«%1» non è possibile ora: è in corso %2. Riprovare al termine.")
                .arg(operation, who));
    }
    pg::ServerSession& s = serverOf(serverAlias_);
    try {
        s.nameHolder(operation);
    } catch (const StoreError&) {
        // who holds it is only told to the refused; the lock itself holds all the same
    }
    if (scope == Scope::Desk) {
        if (!serverLockWithin(serverAlias_, kDeskKeyBase + desk, true, Connection::lockTimeout(),
                              describeHere(operation))) {
            releaseAll();
            throw StoreError(QStringLiteral("«%1» non è possibile ora: è in corso una "
                                            "registrazione sulla cassa %2. Riprovare fra poco.")
                                 .arg(operation)
                                 .arg(desk));
        }
        serverDesk_ = desk;
    }
    if (scope == Scope::Archive) {
        // every session holds it shared, this one too: only this one may. A program that has
        // just ended is let go by the server a moment later: that moment is waited for.
        if (!serverLockWithin(serverAlias_, pg::ServerSession::kSessionsLockKey, true,
                              kSessionsGraceMs, describeHere(operation))) {
            const QString schema = s.schema(), server = s.displayInfo();
            releaseAll();
            throw StoreError(
                QStringLiteral("«%1» non è possibile ora: l'archivio %2 sul server %3 è aperto "
                               "da un programma della suite, su questa o su un'altra "
                               "postazione. Chiudere ogni programma della suite e riprovare.")
                    .arg(operation, schema, server));
        }
        serverSessions_ = true;
    }
}

AgencyLock AgencyLock::forDirectory(const QString& dir, const QString& operation, Scope scope,
                                    int desk) {
    AgencyLock lock;
    lock.take(QFileInfo(dir).absoluteFilePath(), operation, scope, desk);
    return lock;
}

AgencyLock::AgencyLock(AgencyLock&& o) noexcept
    : operationFd_(o.operationFd_), deskFd_(o.deskFd_), sessionsFd_(o.sessionsFd_),
      serverAlias_(std::move(o.serverAlias_)), serverDesk_(o.serverDesk_),
      serverSessions_(o.serverSessions_) {
    o.operationFd_ = o.deskFd_ = o.sessionsFd_ = -1;
    o.serverAlias_.clear();
    o.serverDesk_ = -1;
    o.serverSessions_ = false;
}

AgencyLock::~AgencyLock() {
    releaseAll();
}

void AgencyLock::take(const QString& dir, const QString& operation, Scope scope, int desk) {
    if (!QFileInfo(dir).isDir())
        throw StoreError(QStringLiteral("La cartella %1 dell'archivio non esiste.").arg(dir));
    operationFd_ = openLockFile(dir, kOperationFile);
    if (operationFd_ < 0)
        failOpen(dir, kOperationFile);
    if (!tryLock(operationFd_, true)) {
        const int err = errno;
        closeFd(operationFd_);
        if (err != EAGAIN && err != EACCES) { // a read-only folder, say: nobody holds it
            errno = err;
            failOpen(dir, kOperationFile);
        }
        throw StoreError(
            QStringLiteral("«%1» non è possibile ora: è in corso %2. Riprovare al termine.")
                .arg(operation, holderOrUnknown(dir)));
    }
    // Who holds it, written at once: whoever is refused from now on, also while this one
    // still waits for a posting to end, is told.
    const QByteArray info =
        QStringLiteral("operazione=%1\npostazione=%2\nconfigurazione=%3\nprocesso=%4\ndalle=%5\n")
            .arg(QString(operation).simplified(), workstation(), AliasRegistry::configDir())
            .arg(::getpid())
            .arg(QDateTime::currentDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")))
            .toUtf8();
    if (::ftruncate(operationFd_, 0) != 0 ||
        ::pwrite(operationFd_, info.constData(), size_t(info.size()), 0) != info.size()) {
        // who holds it is only told to the refused; the lock itself holds all the same
    }
    if (scope == Scope::Desk) {
        deskFd_ = openLockFile(dir, deskFile(desk));
        // a posting holds it only for its transaction: wait for it as for a table lock
        if (deskFd_ < 0 || !lockWithin(deskFd_, true, Connection::lockTimeout())) {
            releaseAll();
            throw StoreError(QStringLiteral("«%1» non è possibile ora: è in corso una "
                                            "registrazione sulla cassa %2. Riprovare fra poco.")
                                 .arg(operation)
                                 .arg(desk));
        }
    }
    if (scope == Scope::Archive) {
        sessionsFd_ = openLockFile(dir, kSessionsFile);
        if (sessionsFd_ < 0 || !tryLock(sessionsFd_, true)) {
            releaseAll();
            throw StoreError(
                QStringLiteral("«%1» non è possibile ora: l'archivio %2 è aperto da un programma "
                               "della suite, su questa o su un'altra postazione. Chiudere ogni "
                               "programma della suite e riprovare.")
                    .arg(operation, dir));
        }
    }
}

void AgencyLock::releaseAll() {
    if (!serverAlias_.isEmpty()) {
        if (serverSessions_)
            releaseServerLock(serverAlias_, pg::ServerSession::kSessionsLockKey, true);
        if (serverDesk_ >= 0)
            releaseServerLock(serverAlias_, kDeskKeyBase + serverDesk_, true);
        releaseServerLock(serverAlias_, kOperationKey, true);
        try {
            serverOf(serverAlias_).nameHolder({});
        } catch (const StoreError&) {
        }
        serverSessions_ = false;
        serverAlias_.clear();
        serverDesk_ = -1;
    }
    if (operationFd_ >= 0 && ::ftruncate(operationFd_, 0) != 0) {
        // a stale description is harmless: it is read only while the lock is held
    }
    closeFd(sessionsFd_);
    closeFd(deskFd_);
    closeFd(operationFd_);
}

QString AgencyLock::holder(const QString& dir) {
    const int fd = openLockFile(dir, kOperationFile, false);
    if (fd < 0)
        return {};
    // only asks: a lock taken here, even for a moment, would refuse whoever takes it meanwhile
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    QString who;
    if (::fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK)
        who = holderOrUnknown(dir);
    ::close(fd);
    return who;
}

bool AgencyLock::isLockFile(const QString& fileName) {
    return fileName.startsWith(QLatin1String(".agenzia-")) &&
           fileName.endsWith(QLatin1String(".lock"));
}

DeskPostingLock::DeskPostingLock(int desk, const QString& alias) {
    if (onServer(alias)) {
        if (!tryServerLock(alias, kDeskKeyBase + desk, false)) {
            const QString who = serverHolder(alias, kDeskKeyBase + desk);
            throw StoreError(QStringLiteral("La cassa %1 è in chiusura: %2. La registrazione resta "
                                            "in lavorazione: registrarla a chiusura terminata.")
                                 .arg(desk)
                                 .arg(who));
        }
        serverAlias_ = alias;
        serverDesk_ = desk;
        return;
    }
    const QString dir = folderOf(alias);
    fd_ = openLockFile(dir, deskFile(desk));
    if (fd_ < 0)
        return; // a read-only archive takes no posting anyway
    if (!tryLock(fd_, false)) {
        closeFd(fd_);
        throw StoreError(QStringLiteral("La cassa %1 è in chiusura: %2. La registrazione resta "
                                        "in lavorazione: registrarla a chiusura terminata.")
                             .arg(desk)
                             .arg(holderOrUnknown(dir)));
    }
}

DeskPostingLock::~DeskPostingLock() {
    if (!serverAlias_.isEmpty())
        releaseServerLock(serverAlias_, kDeskKeyBase + serverDesk_, false);
    closeFd(fd_);
}

int holdSessionsLock(const QString& dir) {
    int fd = openLockFile(dir, kSessionsFile);
    if (fd < 0)
        return -1;
    if (!lockWithin(fd, false, Connection::lockTimeout())) {
        closeFd(fd);
        throw StoreError(
            QStringLiteral("L'archivio %1 non si può aprire ora: è in corso %2. Riprovare al "
                           "termine.")
                .arg(dir, holderOrUnknown(dir)));
    }
    return fd;
}

void releaseSessionsLock(int fd) {
    if (fd >= 0)
        ::close(fd);
}

} // namespace store
