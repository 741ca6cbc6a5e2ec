#include "AliasRestore.h"

#include "AgencyLock.h"
#include "AliasOps.h"
#include "Connection.h"
#include "RestoreJournal.h"
#include "Schema.h"
#include "StoreError.h"

#include <QDir>
#include <QFileInfo>

#include <sys/stat.h>

namespace store {

namespace {

// The table of the alias's schema a file name is the file of ("Movimenti.db", "COLONNE.PX"),
// else empty.
QString tableOfFile(const QString& alias, const QString& name) {
    const int dot = int(name.indexOf('.'));
    if (dot <= 0 || name.indexOf('.', dot + 1) >= 0)
        return {};
    const QString ext = name.mid(dot + 1);
    if (ext.compare(QLatin1String("db"), Qt::CaseInsensitive) != 0 &&
        ext.compare(QLatin1String("px"), Qt::CaseInsensitive) != 0)
        return {};
    for (const QString& t : Schema::tablesOf(alias))
        if (t.compare(name.left(dot), Qt::CaseInsensitive) == 0)
            return t;
    return {};
}

struct Contents {
    QStringList exchanged; // table files and the store's own files: they go aside
    QStringList foreign;   // anything else
};

// What the folder holds. The agency's lock files stay where they are: whoever waits on them
// must find the same files.
Contents look(const QString& alias, const QString& dir) {
    Contents f;
    const QDir d(dir);
    for (const QFileInfo& fi : d.entryInfoList(
             QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name)) {
        const QString name = fi.fileName();
        if (fi.isDir() && !fi.isSymLink()) {
            f.foreign << name + '/';
            continue;
        }
        if (AgencyLock::isLockFile(name) || RestoreJournal::isJournalFile(name))
            continue;
        const QString journalOf = name.endsWith(QLatin1String("-journal"))
                                      ? name.chopped(int(qstrlen("-journal")))
                                      : QString();
        if (!tableOfFile(alias, name).isEmpty() || Connection::isSessionFile(name) ||
            (!journalOf.isEmpty() && !tableOfFile(alias, journalOf).isEmpty()))
            f.exchanged << name;
        else
            f.foreign << name;
    }
    return f;
}

bool sameDisk(const QString& a, const QString& b) {
    struct stat sa, sb;
    return ::stat(QFile::encodeName(a).constData(), &sa) == 0 &&
           ::stat(QFile::encodeName(b).constData(), &sb) == 0 && sa.st_dev == sb.st_dev;
}

} // namespace

AliasRestore::AliasRestore(const QString& alias)
    : alias_(alias), dir_(QFileInfo(QDir::cleanPath(AliasOps::folderOf(alias))).absoluteFilePath()),
      parent_(QFileInfo(dir_).absolutePath()) {}

QString AliasRestore::prepare() {
    if (QFileInfo::exists(dir_) && !QFileInfo(dir_).isDir())
        return QStringLiteral("%1, la cartella di %2, è un file e non una cartella.")
            .arg(dir_, alias_);
    if (!QFileInfo(dir_).isDir() && !QDir().mkpath(dir_))
        return QStringLiteral("la cartella %1 di %2 non esiste e non si può creare.")
            .arg(dir_, alias_);
    // the files move by renaming: the folders beside the tables must be on their disk
    if (!sameDisk(dir_, parent_))
        return QStringLiteral("la cartella %1 è la radice di un disco: il ripristino "
                              "lavora accanto ad essa, in %2, che è su un altro disco.")
            .arg(dir_, parent_);
    // A session that died midway left journals the store rolls back when it opens the folder.
    for (const QString& f : look(alias_, dir_).exchanged)
        if (Connection::isSessionFile(f) || f.endsWith(QLatin1String("-journal"))) {
            QString why;
            try {
                Connection::forDirectory(dir_);
            } catch (const StoreError& e) {
                why = e.message();
            }
            Connection::closeAll();
            return why;
        }
    return {};
}

void AliasRestore::recover() {
    RestoreJournal::recover(dir_);
    RestoreJournal::removeLeftovers(dir_);
}

QStringList AliasRestore::foreignFiles() const {
    return look(alias_, dir_).foreign;
}

QString AliasRestore::makeWorkArea() {
    return RestoreJournal::makeWorkFolder(dir_);
}

QString AliasRestore::makeAsideArea(const QString& stamp) {
    return RestoreJournal::makeAsideFolder(dir_, stamp);
}

void AliasRestore::exchange(const QString& work, const QStringList& in, const QString& aside) {
    RestoreJournal::Plan plan;
    plan.dir = dir_;
    plan.work = work;
    plan.aside = aside;
    plan.out = look(alias_, dir_).exchanged;
    plan.in = in;
    RestoreJournal::exchange(plan);
}

bool AliasRestore::pending() const {
    return RestoreJournal::pending(dir_);
}

} // namespace store
