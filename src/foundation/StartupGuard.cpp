#include "StartupGuard.h"

#include "store/AliasRegistry.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

// $VELMORA_RUNTIME_DIR, else $XDG_RUNTIME_DIR/velmora, else a per-user folder under /tmp; with
// $VELMORA_CONFIG_DIR set, a folder of that workstation's own inside it.
QString ProgramLock::runtimeDir() {
    QString dir = qEnvironmentVariable("VELMORA_RUNTIME_DIR");
    if (dir.isEmpty()) {
        const QString xdg = qEnvironmentVariable("XDG_RUNTIME_DIR");
        dir = xdg.isEmpty() ? QStringLiteral("/tmp/velmora-%1").arg(getuid())
                            : xdg + QStringLiteral("/velmora");
        // A workstation of its own (its own configuration folder) runs its own programs: its
        // locks go to a folder named after that configuration folder.
        if (!qEnvironmentVariable("VELMORA_CONFIG_DIR").isEmpty()) {
            const QByteArray config = QFile::encodeName(store::AliasRegistry::configDir());
            dir += QStringLiteral("/postazione-") +
                   QString::fromLatin1(
                       QCryptographicHash::hash(config, QCryptographicHash::Sha1).toHex().left(16));
        }
    }
    QDir().mkpath(dir);
    return dir;
}

QString ProgramLock::lockPath(const QString& title) {
    QString name = title;
    for (QChar& c : name)
        if (c == '/' || c == '\\' || c == ':')
            c = '_';
    return QDir(runtimeDir()).absoluteFilePath(name + QStringLiteral(".lock"));
}

ProgramLock::ProgramLock(const QString& title) : title_(title) {}

ProgramLock::~ProgramLock() {
    release();
}

bool ProgramLock::acquire() {
    if (fd_ >= 0)
        return true;
    const int fd =
        ::open(lockPath(title_).toLocal8Bit().constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    // a probe of isHeld() holds the lock for an instant: it is tried again a few times
    bool locked = false;
    for (int attempt = 0; attempt < 5 && !locked; ++attempt) {
        locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        if (!locked && attempt < 4)
            ::usleep(10000);
    }
    if (!locked) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

void ProgramLock::release() {
    if (fd_ < 0)
        return;
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
    fd_ = -1;
}

bool ProgramLock::isHeld(const QString& title) {
    const QString path = lockPath(title);
    const int fd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return false; // never created: nobody holds it
    // shared: two probes at once (two restores) do not take each other for the program
    const bool free = ::flock(fd, LOCK_SH | LOCK_NB) == 0;
    if (free)
        ::flock(fd, LOCK_UN);
    ::close(fd);
    return !free;
}
