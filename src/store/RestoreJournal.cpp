/*
 * Swaps a set of files in an archive folder for new ones, moving those they replace into a sibling
 * set-aside folder, so that a crash at any point leaves the folder either completable or
 * restorable. makeWorkFolder and makeAsideFolder create the two sibling folders, and the caller
 * fills the work folder and names the files in a Plan. exchange then writes the journal, moves
 * files out and in, and removes the journal. recover reads a journal left by a run that did not
 * finish, and finishes that run or puts it back. forward and backward only move a file that is not
 * yet where they want it, so running either one again after a partial run is harmless.
 */
#include "RestoreJournal.h"

#include "StoreError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace store {
namespace RestoreJournal {

namespace {

// The journal is first written under the temporary name and then renamed, so under the final name
// it is always complete; isJournalFile lets callers recognise both names in the archive folder.
const QString kJournal = QStringLiteral(".ripristino-journal");
const QString kJournalTmp = QStringLiteral(".ripristino-journal.tmp");
// parse requires this exact first line, and a journal with no closing line is rejected as
// incomplete, so a file cut short is never acted on.
const QByteArray kFirstLine = "velmora-ripristino 1";
const QByteArray kLastLine = "fine";

QString systemText(int err) {
    if (err == ENOSPC || err == EDQUOT)
        return QStringLiteral("disco pieno (%1)").arg(QString::fromLocal8Bit(std::strerror(err)));
    return QString::fromLocal8Bit(std::strerror(err));
}

// The work and set-aside folders are siblings of the archive folder: for "/data/arch" this gives
// "/data".
QString parentOf(const QString& dir) {
    return QFileInfo(QFileInfo(dir).absoluteFilePath()).absolutePath();
}

QString nameOf(const QString& dir) {
    return QFileInfo(QFileInfo(dir).absoluteFilePath()).fileName();
}

// With dir "/data/arch" a work folder is named like "Ripristino-arch-a1B2c3": the prefix plus the
// six random letters or digits that makeWorkFolder draws.
QString workPrefix(const QString& dir) {
    return QStringLiteral("Ripristino-") + nameOf(dir) + '-';
}

QString asidePrefix(const QString& dir) {
    return nameOf(dir) + QStringLiteral("-prima-del-ripristino-");
}

// Only names of exactly this shape are accepted from a journal or a plan, and only these are
// deleted by removeLeftovers.
bool isWorkName(const QString& dir, const QString& name) {
    static const QRegularExpression tail(QStringLiteral("^[A-Za-z0-9]{6}$"));
    return name.startsWith(workPrefix(dir)) &&
           tail.match(name.mid(workPrefix(dir).size())).hasMatch();
}

bool isAsideName(const QString& dir, const QString& name) {
    // The tail is the caller's stamp of eight digits, a dash and six digits, plus the "-k" that
    // makeAsideFolder adds from the second attempt on.
    static const QRegularExpression tail(QStringLiteral("^[0-9]{8}-[0-9]{6}(-[0-9]+)?$"));
    return name.startsWith(asidePrefix(dir)) &&
           tail.match(name.mid(asidePrefix(dir).size())).hasMatch();
}

// A plain file name of a folder: nothing that leads elsewhere, nothing that breaks a line.
bool plainName(const QString& name) {
    // Names are written one to a line in the journal and joined to folder paths, so a slash or a
    // control character (a newline above all) would break either one.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (const QChar c : name)
        if (c == '/' || c.unicode() < 32 || c.unicode() == 127)
            return false;
    return true;
}

// Uses lstat, so a symbolic link, even a dangling one, counts as present and is never followed.
bool exists(const QString& path) {
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// The folder is opened and fsynced so that the renames inside it reach the disk. If the folder
// cannot be opened it is skipped without error.
void syncFolder(const QString& dir) {
    const int fd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    if (::fsync(fd) != 0) {
        // some file systems do not sync folders; the renames stand all the same
    }
    ::close(fd);
}

// Renames `from` to `to`, never over an existing file.
void move(const QString& from, const QString& to) {
    const QByteArray f = QFile::encodeName(from), t = QFile::encodeName(to);
    // With RENAME_NOREPLACE the kernel checks for the target and renames in one step; on a file
    // system that rejects the flag, the check and the rename are done separately.
    int rc = ::renameat2(AT_FDCWD, f.constData(), AT_FDCWD, t.constData(), RENAME_NOREPLACE);
    if (rc != 0 && (errno == EINVAL || errno == ENOSYS)) {
        // a file system without the flag: nobody else works in these folders meanwhile
        if (exists(to)) {
            // Sets errno so that the error message below reports the existing target.
            errno = EEXIST;
        } else {
            rc = ::rename(f.constData(), t.constData());
        }
    }
    if (rc != 0)
        throw StoreError(
            QStringLiteral("Impossibile spostare %1 in %2: %3.").arg(from, to, systemText(errno)));
}

QString pathIn(const QString& dir, const QString& name) {
    return QDir(dir).absoluteFilePath(name);
}

void writeAll(int fd, const QByteArray& data, const QString& path) {
    // Loops because write may take only part of the data; EINTR retries, and any other failure, or
    // a write of zero bytes, throws.
    qint64 done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + done, size_t(data.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw StoreError(
                QStringLiteral("Impossibile scrivere %1: %2.").arg(path, systemText(errno)));
        done += n;
    }
}

// The journal goes in whole or not at all: written under another name, made durable, renamed.
void writeJournal(const Plan& p) {
    // Only the bare names of the two folders are stored; parse rebuilds their paths under the
    // parent of the archive folder.
    QByteArray text = kFirstLine + '\n';
    text += "accanto=" + QFileInfo(p.aside).fileName().toUtf8() + '\n';
    text += "lavoro=" + QFileInfo(p.work).fileName().toUtf8() + '\n';
    for (const QString& f : p.out)
        text += "fuori=" + f.toUtf8() + '\n';
    for (const QString& f : p.in)
        text += "dentro=" + f.toUtf8() + '\n';
    text += kLastLine + '\n';
    const QString tmp = pathIn(p.dir, kJournalTmp);
    // O_TRUNC overwrites a temporary journal left by an earlier run; O_NOFOLLOW refuses to write
    // through a link.
    const int fd = ::open(QFile::encodeName(tmp).constData(),
                          O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0)
        throw StoreError(
            QStringLiteral("Impossibile scrivere %1: %2.").arg(tmp, systemText(errno)));
    {
        // Guards run in reverse order, so the descriptor is closed before the temporary file is
        // removed when the write or the fsync throws.
        auto unwritten = qScopeGuard([&] { QFile::remove(tmp); });
        const auto closeFd = qScopeGuard([fd] { ::close(fd); });
        writeAll(fd, text, tmp);
        if (::fsync(fd) != 0)
            throw StoreError(
                QStringLiteral("Impossibile scrivere %1: %2.").arg(tmp, systemText(errno)));
        unwritten.dismiss();
    }
    // rename replaces any older journal in one step, so the journal never appears half-written.
    if (::rename(QFile::encodeName(tmp).constData(),
                 QFile::encodeName(pathIn(p.dir, kJournal)).constData()) != 0) {
        const int err = errno;
        QFile::remove(tmp);
        throw StoreError(QStringLiteral("Impossibile scrivere il giornale del ripristino in %1: "
                                        "%2.")
                             .arg(p.dir, systemText(err)));
    }
    // The journal's name must be on disk before forward moves the first file.
    syncFolder(p.dir);
}

void removeJournal(const QString& dir) {
    // A missing journal is not an error, so the journal can be removed after it is already gone.
    if (::unlink(QFile::encodeName(pathIn(dir, kJournal)).constData()) != 0 && errno != ENOENT)
        throw StoreError(QStringLiteral("Impossibile cancellare il giornale del ripristino in "
                                        "%1: %2.")
                             .arg(dir, systemText(errno)));
    syncFolder(dir);
}

Plan parse(const QString& dir, const QByteArray& text) {
    // A trailing newline leaves an empty last element; the loop stops at the closing line first,
    // and any lines after it are ignored.
    const QList<QByteArray> lines = text.split('\n');
    auto bad = [&](const QString& why) {
        return StoreError(QStringLiteral("Il giornale del ripristino %1 non è leggibile (%2): il "
                                         "ripristino interrotto non si può completare da solo.")
                              .arg(pathIn(dir, kJournal), why));
    };
    if (lines.size() < 3 || lines.first() != kFirstLine)
        throw bad(QStringLiteral("intestazione"));
    Plan p;
    p.dir = QFileInfo(dir).absoluteFilePath();
    bool ended = false;
    for (int i = 1; i < lines.size() && !ended; ++i) {
        const QByteArray& l = lines[i];
        if (l == kLastLine) {
            ended = true;
            continue;
        }
        const int eq = l.indexOf('=');
        const QByteArray key = l.left(eq);
        const QString value = QString::fromUtf8(l.mid(eq + 1));
        if (eq <= 0 || !plainName(value))
            throw bad(QStringLiteral("riga %1").arg(i + 1));
        // A folder name of the wrong shape fails just like an unknown key, so a journal cannot
        // point the moves at any other folder.
        if (key == "accanto" && isAsideName(dir, value))
            p.aside = pathIn(parentOf(dir), value);
        else if (key == "lavoro" && isWorkName(dir, value))
            p.work = pathIn(parentOf(dir), value);
        else if (key == "fuori")
            p.out << value;
        else if (key == "dentro")
            p.in << value;
        else
            throw bad(QStringLiteral("riga %1").arg(i + 1));
    }
    if (!ended || p.aside.isEmpty() || p.work.isEmpty())
        throw bad(QStringLiteral("incompleto"));
    return p;
}

// Every file that is not yet where the exchange puts it goes there. The files going aside go
// first, and are on disk there before any file comes in: a file of `out` that is found in the
// set-aside folder has gone; one of `in` no longer in the work folder has come in.
void forward(const Plan& p) {
    // Skips files already set aside: if a crash came after two of three files went out, a rerun
    // moves only the third.
    for (const QString& f : p.out)
        if (!exists(pathIn(p.aside, f)) && exists(pathIn(p.dir, f)))
            move(pathIn(p.dir, f), pathIn(p.aside, f));
    // Synced before anything comes in, which backward relies on: a file of `in` is in the archive
    // folder only after the files going aside have reached the disk.
    syncFolder(p.dir);
    syncFolder(p.aside);
    // A file gone from the work folder but present in the archive folder counts as already moved.
    // A file missing from both has been lost, and the exchange stops.
    for (const QString& f : p.in) {
        if (exists(pathIn(p.work, f)))
            move(pathIn(p.work, f), pathIn(p.dir, f));
        else if (!exists(pathIn(p.dir, f)))
            throw StoreError(
                QStringLiteral("Il file %1 del ripristino non è più in %2.").arg(f, p.work));
    }
    syncFolder(p.dir);
    syncFolder(p.work);
}

// Puts back what forward() moved, the other way round.
void backward(const Plan& p) {
    // Works in reverse order, files that came in first, so the names they occupy are free when the
    // set-aside files return.
    const QSet<QString> outs(p.out.begin(), p.out.end());
    for (auto it = p.in.crbegin(); it != p.in.crend(); ++it) {
        const QString& f = *it;
        // a name that also went aside is the archive's file only once the old one has gone
        const bool cameIn = !exists(pathIn(p.work, f)) && exists(pathIn(p.dir, f)) &&
                            (!outs.contains(f) || exists(pathIn(p.aside, f)));
        if (!cameIn)
            continue;
        // Recreates the work folder if it is missing, so the files that came in have somewhere to
        // go back to.
        QDir().mkpath(p.work);
        move(pathIn(p.dir, f), pathIn(p.work, f));
    }
    syncFolder(p.dir);
    syncFolder(p.work);
    // Only files actually found in the set-aside folder are returned; one never moved out stays
    // where it is.
    for (auto it = p.out.crbegin(); it != p.out.crend(); ++it)
        if (exists(pathIn(p.aside, *it)))
            move(pathIn(p.aside, *it), pathIn(p.dir, *it));
    syncFolder(p.dir);
    syncFolder(p.aside);
}

bool isEmptyFolder(const QString& path) {
    return QDir(path).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System |
                              QDir::NoDotAndDotDot);
}

// What an exchange leaves behind once its journal is gone.
void tidy(const Plan& p) {
    // The work folder is deleted with all its contents, but only if it is a real folder and not a
    // link. The set-aside folder goes only when empty, that is after backward or when nothing went
    // out, so replaced files are kept after a completed exchange.
    if (QFileInfo(p.work).isDir() && !QFileInfo(p.work).isSymLink())
        QDir(p.work).removeRecursively();
    if (QFileInfo(p.aside).isDir() && isEmptyFolder(p.aside))
        QDir().rmdir(p.aside);
}

// Checks that the two folders are siblings of the archive folder with the expected names, and that
// no file name could leave its folder or take a journal's name.
void checkPlan(const Plan& p) {
    const QString parent = parentOf(p.dir);
    if (parentOf(p.aside) != parent || !isAsideName(p.dir, QFileInfo(p.aside).fileName()) ||
        parentOf(p.work) != parent || !isWorkName(p.dir, QFileInfo(p.work).fileName()))
        throw StoreError(
            QStringLiteral("Cartelle del ripristino non ammesse: %1, %2.").arg(p.aside, p.work));
    for (const QString& f : p.out + p.in)
        if (!plainName(f) || isJournalFile(f))
            throw StoreError(QStringLiteral("Nome di file non ammesso nel ripristino: %1.").arg(f));
}

} // namespace

bool pending(const QString& dir) {
    return exists(pathIn(QFileInfo(dir).absoluteFilePath(), kJournal));
}

bool isJournalFile(const QString& fileName) {
    return fileName == kJournal || fileName == kJournalTmp;
}

// mkdir both creates the folder and claims its name, so EEXIST only means the name is taken and
// another one is drawn. The loop gives up after 100 attempts; 62 is the length of kChars without
// its terminating zero.
QString makeWorkFolder(const QString& dir) {
    const QString parent = parentOf(dir);
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        QString name = workPrefix(dir);
        for (int i = 0; i < 6; ++i)
            name += QLatin1Char(kChars[QRandomGenerator::global()->bounded(62)]);
        const QString path = pathIn(parent, name);
        if (::mkdir(QFile::encodeName(path).constData(), 0755) == 0)
            return path;
        if (errno != EEXIST)
            throw StoreError(QStringLiteral("Impossibile creare la cartella di lavoro %1: %2.")
                                 .arg(path, systemText(errno)));
    }
    throw StoreError(
        QStringLiteral("Impossibile creare una cartella di lavoro in %1.").arg(parent));
}

// The first attempt uses the bare stamp, later ones add "-2" up to "-999".
QString makeAsideFolder(const QString& dir, const QString& stamp) {
    const QString parent = parentOf(dir);
    for (int k = 1; k < 1000; ++k) {
        const QString name =
            asidePrefix(dir) + stamp + (k > 1 ? QStringLiteral("-%1").arg(k) : QString());
        const QString path = pathIn(parent, name);
        if (::mkdir(QFile::encodeName(path).constData(), 0755) == 0)
            return path;
        if (errno != EEXIST)
            throw StoreError(QStringLiteral("Impossibile creare la cartella %1: %2.")
                                 .arg(path, systemText(errno)));
    }
    throw StoreError(
        QStringLiteral("Impossibile creare la cartella dei file sostituiti in %1.").arg(parent));
}

// The journal is written before any move, so from here on a crash always leaves a journal behind
// for recover.
void exchange(const Plan& given) {
    Plan p = given;
    p.dir = QFileInfo(p.dir).absoluteFilePath();
    checkPlan(p);
    writeJournal(p);
    try {
        forward(p);
    } catch (const StoreError& e) {
        try {
            backward(p);
        } catch (const StoreError& again) {
            // When putting the files back fails too, the journal is left in place so that recover
            // deals with it at the next opening.
            throw StoreError(e.message() +
                             QStringLiteral("\nNon è stato possibile rimettere i "
                                            "file com'erano: ") +
                             again.message() +
                             QStringLiteral("\nIl ripristino sarà completato o annullato alla "
                                            "prossima apertura dell'archivio."));
        }
        // The files are back as they were, so the journal and the folders are cleared and the
        // first error is passed on.
        removeJournal(p.dir);
        tidy(p);
        throw;
    }
    removeJournal(p.dir);
    tidy(p);
}

// Returns false when there is no journal to act on. It returns true both when the restore was
// completed and when it was put back, and throws only if neither can be done.
bool recover(const QString& dirGiven) {
    const QString dir = QFileInfo(dirGiven).absoluteFilePath();
    const QString path = pathIn(dir, kJournal);
    // a journal never given its name belongs to a restore that died before its first move
    if (exists(pathIn(dir, kJournalTmp)))
        QFile::remove(pathIn(dir, kJournalTmp));
    if (!exists(path))
        return false;
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        if (errno == ENOENT)
            return false;
        throw StoreError(QStringLiteral("Impossibile leggere il giornale del ripristino %1: %2.")
                             .arg(path, systemText(errno)));
    }
    // two sessions opening the folder at once: one finishes the work, the other then finds
    // the journal gone
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    // F_OFD_SETLKW waits until any other session holding the lock lets go. The lock stays held
    // until the descriptor closes, after the journal has been removed.
    while (::fcntl(fd, F_OFD_SETLKW, &fl) != 0 && errno == EINTR) {
    }
    struct stat mine, now;
    // If the session that held the lock finished first, the journal is gone or replaced by another
    // file, and this session has nothing left to do.
    if (::fstat(fd, &mine) != 0 || ::stat(native.constData(), &now) != 0 ||
        mine.st_ino != now.st_ino || mine.st_dev != now.st_dev) {
        ::close(fd);
        return false;
    }
    QByteArray text;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0)
            text.append(buf, n);
    const auto closeFd = qScopeGuard([fd] { ::close(fd); });
    const Plan p = parse(dir, text);
    // Unlike exchange, recovery tries to complete the restore first and puts the files back only
    // if that fails.
    try {
        forward(p);
    } catch (const StoreError& e) {
        try {
            backward(p);
        } catch (const StoreError& again) {
            throw StoreError(
                QStringLiteral("Un ripristino interrotto in %1 non si può né completare né "
                               "annullare: %2 %3")
                    .arg(dir, e.message(), again.message()));
        }
    }
    removeJournal(dir);
    tidy(p);
    return true;
}

// Deletes every work folder of this archive and every empty set-aside folder among its siblings,
// skipping links, and gives back the paths it removed. A set-aside folder that still holds
// replaced files is kept.
QStringList removeLeftovers(const QString& dirGiven) {
    const QString dir = QFileInfo(dirGiven).absoluteFilePath();
    QStringList removed;
    const QDir parent(parentOf(dir));
    for (const QString& name :
         parent.entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks)) {
        const QString path = parent.absoluteFilePath(name);
        if (isWorkName(dir, name) && QDir(path).removeRecursively())
            removed << path;
        else if (isAsideName(dir, name) && isEmptyFolder(path) && parent.rmdir(name))
            removed << path;
    }
    return removed;
}

} // namespace RestoreJournal
} // namespace store
