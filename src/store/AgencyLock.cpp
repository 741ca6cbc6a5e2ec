#include "AgencyLock.h"

#include "AliasRegistry.h"
#include "Connection.h"
#include "StoreError.h"
#include "pg/PgLayout.h"
#include "pg/PgSession.h"
#include "pg/ServerLocks.h"
#include "pg/ServerSession.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSysInfo>
#include <QThread>

#include <QSet>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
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

// A program that has just ended is let go by the server a moment later: that moment is waited
// for before a restore is refused for it.
constexpr int kSessionsGraceMs = 2000;

AliasPlace serverPlace(const QString& alias) {
    const AliasPlace p = AliasRegistry::place(alias);
    return p.engine == AliasPlace::Engine::PostgreSql ? p : AliasPlace{};
}

bool onServer(const AliasPlace& p) {
    return p.engine == AliasPlace::Engine::PostgreSql;
}

QString schemaOf(const AliasPlace& p) {
    return pg::PgLayout::serverName(p.schema);
}

QString refusedFor(const QString& operation, const QString& who) {
    return QStringLiteral("«%1» non è possibile ora: è in corso %2. Riprovare al termine.")
        .arg(operation, who.isEmpty() ? QStringLiteral("un'altra operazione sull'archivio") : who);
}

// The schemas known to hold the lock tables (asked once a process).
bool lockTablesThere(pg::PgSession& s, const AliasPlace& p) {
    static QSet<QString> known;
    const QString key = p.conninfo + '\n' + schemaOf(p);
    if (known.contains(key))
        return true;
    if (!pg::ServerLocks::present(s, schemaOf(p)))
        return false;
    known.insert(key);
    return true;
}

} // namespace

AgencyLock::AgencyLock(const QString& operation, Scope scope, int desk, const QString& alias) {
    const AliasPlace place = serverPlace(alias);
    if (onServer(place)) {
        takeOnServer(place, operation, scope, desk);
        return;
    }
    take(folderOf(alias), operation, scope, desk);
}

// The locks are rows of the schema's lock table, held by a transaction of a connection of this
// lock's own: it ends (and the server lets every row go) when the lock is released, or when this
// process or its connection dies.
void AgencyLock::takeOnServer(const AliasPlace& place, const QString& operation, Scope scope,
                              int desk) {
    const QString schema = schemaOf(place);
    auto link = std::make_unique<pg::PgSession>(place.conninfo, schema);
    link->exec(QStringLiteral("SELECT set_config('application_name', :N, false)"),
               {{QStringLiteral("N"), pg::ServerLocks::sessionName(operation)}});
    if (!lockTablesThere(*link, place)) {
        // a schema the suite made before it kept its locks there: they are added now
        link->beginWrite({});
        try {
            pg::ServerLocks::create(*link, schema);
            link->commit();
        } catch (const StoreError& e) {
            link->rollback();
            throw StoreError(QStringLiteral("«%1» non è possibile ora: i blocchi dell'agenzia non "
                                            "si possono creare nello schema %2 (%3).")
                                 .arg(operation, schema, e.message()));
        }
    }
    link->beginWrite({});
    if (!pg::ServerLocks::tryLock(*link, schema, pg::ServerLocks::kOperationKey, true)) {
        const QString who = pg::ServerLocks::holder(*link, schema, pg::ServerLocks::kOperationKey);
        link->rollback();
        throw StoreError(refusedFor(operation, who));
    }
    if (scope == Scope::Desk &&
        !pg::ServerLocks::lockWithin(*link, schema, pg::ServerLocks::kDeskKeyBase + desk,
                                     Connection::lockTimeout())) {
        link->rollback();
        throw StoreError(QStringLiteral("«%1» non è possibile ora: è in corso una "
                                        "registrazione sulla cassa %2. Riprovare fra poco.")
                             .arg(operation)
                             .arg(desk));
    }
    if (scope == Scope::Archive || scope == Scope::Replace) {
        QStringList open;
        if (pg::ServerLocks::tryLock(*link, schema, pg::ServerLocks::kSessionsKey, true)) {
            for (int waited = 0;; waited += kPollMs) {
                open = pg::ServerLocks::openSessions(*link, schema);
                if (open.isEmpty() || waited >= kSessionsGraceMs)
                    break;
                QThread::msleep(kPollMs);
            }
        } else {
            open << QStringLiteral("un'altra operazione");
        }
        if (!open.isEmpty()) {
            const QString server = link->displayInfo();
            link->rollback();
            throw StoreError(
                QStringLiteral("«%1» non è possibile ora: l'archivio %2 sul server %3 è aperto "
                               "da un programma della suite, su questa o su un'altra "
                               "postazione: %4. Chiudere ogni programma della suite e riprovare.")
                    .arg(operation, schema, server, open.join(QStringLiteral("; "))));
        }
    }
    link_ = std::move(link);
}

AgencyLock::AgencyLock() = default;

AgencyLock AgencyLock::forDirectory(const QString& dir, const QString& operation, Scope scope,
                                    int desk) {
    AgencyLock lock;
    lock.take(QFileInfo(dir).absoluteFilePath(), operation, scope, desk);
    return lock;
}

AgencyLock::AgencyLock(AgencyLock&& o) noexcept
    : operationFd_(o.operationFd_), deskFd_(o.deskFd_), sessionsFd_(o.sessionsFd_),
      link_(std::move(o.link_)) {
    o.operationFd_ = o.deskFd_ = o.sessionsFd_ = -1;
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
    if (scope == Scope::Archive || scope == Scope::Replace) {
        sessionsFd_ = openLockFile(dir, kSessionsFile);
        if (sessionsFd_ < 0 || !tryLock(sessionsFd_, true)) {
            releaseAll();
            throw StoreError(
                QStringLiteral("«%1» non è possibile ora: l'archivio %2 è aperto da un programma "
                               "della suite, su questa o su un'altra postazione. Chiudere ogni "
                               "programma della suite e riprovare.")
                    .arg(operation, dir));
        }
        if (scope == Scope::Replace)
            closeFd(sessionsFd_); // nobody had it open; the operation's own opening may now
    }
}

void AgencyLock::releaseAll() {
    if (link_) {
        try {
            // answered: the rows are free again by the time this returns
            link_->rollback();
        } catch (const std::exception& e) {
            qWarning("Blocco dell'archivio sul server non rilasciato: %s", e.what());
        }
        link_.reset(); // a connection lost let its rows go with it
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
    const AliasPlace place = serverPlace(alias);
    if (onServer(place)) {
        // the row of the desk held shared by the posting's own transaction, and let go with it
        // (outside a transaction only looked at)
        pg::ServerSession& s = *pg::ServerSession::handleFor(place).lock();
        const QString schema = schemaOf(place);
        if (!lockTablesThere(s.pg(), place) ||
            pg::ServerLocks::tryLock(s.pg(), schema, pg::ServerLocks::kDeskKeyBase + desk, false))
            return;
        QString who = pg::ServerLocks::holder(s.pg(), schema, pg::ServerLocks::kDeskKeyBase + desk);
        if (who.isEmpty())
            who = QStringLiteral("un'altra operazione sull'archivio");
        throw StoreError(QStringLiteral("La cassa %1 è in chiusura: %2. La registrazione resta "
                                        "in lavorazione: registrarla a chiusura terminata.")
                             .arg(desk)
                             .arg(who));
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

namespace {

const QString kMovedFile = QStringLiteral(".velmora-trasferito");

} // namespace

QString movedMessage(const QString& where, const QString& whereTo, const QString& when) {
    return QStringLiteral("L'archivio %1 è stato trasferito il %2; ora sono %3. Qui non si usa "
                          "più e non si scrive nulla: indirizzare questa postazione al nuovo "
                          "posto con cassa-admin alias set.")
        .arg(where, when, whereTo);
}

void markMoved(const QString& dir, const QString& whereTo) {
    QSaveFile f(QDir(dir).absoluteFilePath(kMovedFile));
    const QByteArray text =
        QStringLiteral("verso=%1\nquando=%2\n")
            .arg(QString(whereTo).simplified(),
                 QDateTime::currentDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm")))
            .toUtf8();
    if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size() || !f.commit())
        throw StoreError(QStringLiteral("Impossibile scrivere nella cartella %1 il segno del "
                                        "trasferimento.")
                             .arg(dir));
}

void refuseIfMoved(const QString& dir) {
    QFile f(QDir(dir).absoluteFilePath(kMovedFile));
    if (!f.exists())
        return;
    QString whereTo, when;
    if (f.open(QIODevice::ReadOnly))
        for (const QByteArray& line : f.readAll().split('\n')) {
            if (line.startsWith("verso="))
                whereTo = QString::fromUtf8(line.mid(6));
            else if (line.startsWith("quando="))
                when = QString::fromUtf8(line.mid(7));
        }
    throw StoreError(movedMessage(dir,
                                  whereTo.isEmpty() ? QStringLiteral("un altro posto") : whereTo,
                                  when.isEmpty() ? QStringLiteral("(data non nota)") : when));
}

} // namespace store
