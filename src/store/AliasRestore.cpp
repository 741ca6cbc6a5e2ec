#include "AliasRestore.h"

#include "AgencyLock.h"
#include "AliasOps.h"
#include "AliasRegistry.h"
#include "Aliases.h"
#include "Connection.h"
#include "Conninfo.h"
#include "Query.h"
#include "RestoreJournal.h"
#include "Schema.h"
#include "ServerTables.h"
#include "StoreError.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>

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

AliasRestore::AliasRestore(const QString& alias) : alias_(alias) {
    const AliasPlace p = AliasRegistry::place(alias);
    if (p.engine == AliasPlace::Engine::PostgreSql) {
        // unpacked, and what it replaces set aside, on this workstation, beside its own tables;
        // the folders are named after the alias as they would be beside a folder of it
        server_ = true;
        parent_ = AliasRegistry::exists(kLedoraLocale)
                      ? QFileInfo(AliasRegistry::directory(kLedoraLocale)).absolutePath()
                      : AliasRegistry::configDir();
        dir_ = QDir(parent_).absoluteFilePath(alias);
        location_ = QStringLiteral("lo schema %1 sul server %2")
                        .arg(p.schema, Conninfo::forDisplay(p.conninfo));
        return;
    }
    dir_ = QFileInfo(QDir::cleanPath(p.directory)).absoluteFilePath();
    parent_ = QFileInfo(dir_).absolutePath();
    location_ = dir_;
}

QString AliasRestore::prepare() {
    if (server_) {
        if (!QFileInfo(parent_).isDir() && !QDir().mkpath(parent_))
            return QStringLiteral("la cartella di lavoro %1 non esiste e non si può creare.")
                .arg(parent_);
        try {
            AliasOps::tables(alias_); // the server answers, and the schema can be read
        } catch (const StoreError& e) {
            return e.message();
        }
        return {};
    }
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
    if (!server_) // a server's transaction leaves nothing to finish
        RestoreJournal::recover(dir_);
    RestoreJournal::removeLeftovers(dir_);
}

QStringList AliasRestore::foreignFiles() const {
    if (server_)
        return {}; // only the schema's tables of the suite are replaced
    return look(alias_, dir_).foreign;
}

QString AliasRestore::makeWorkArea() {
    return RestoreJournal::makeWorkFolder(dir_);
}

QString AliasRestore::makeAsideArea(const QString& stamp) {
    return RestoreJournal::makeAsideFolder(dir_, stamp);
}

void AliasRestore::exchange(const QString& work, const QStringList& in, const QString& aside) {
    if (server_) {
        exchangeOnServer(work, in, aside);
        return;
    }
    RestoreJournal::Plan plan;
    plan.dir = dir_;
    plan.work = work;
    plan.aside = aside;
    plan.out = look(alias_, dir_).exchanged;
    plan.in = in;
    RestoreJournal::exchange(plan);
}

bool AliasRestore::pending() const {
    if (server_)
        return uncertain_;
    return RestoreJournal::pending(dir_);
}

// The schema's tables set aside as table files, then, in one transaction, the tables of the
// archive loaded and the other tables of the schema emptied: the server shows the tables as
// they were or restored whole.
void AliasRestore::exchangeOnServer(const QString& work, const QStringList& in,
                                    const QString& aside) {
    const QStringList known = Schema::tablesOf(alias_);
    QStringList loaded;
    for (const QString& name : in) {
        const QString t = AliasOps::tableOfFile(name, known);
        if (t.isEmpty())
            throw StoreError(QStringLiteral("%1 non è una tabella di %2.").arg(name, alias_));
        loaded << t;
    }
    // the unpacked files go whatever happens; the tables set aside stay unless the server
    // surely still has them
    auto tidy = qScopeGuard([&] { QDir(work).removeRecursively(); });
    const QStringList there = AliasOps::tables(alias_);
    try {
        if (!there.isEmpty())
            AliasOps::snapshot(alias_, there, aside);
        else
            QDir(aside).removeRecursively();
    } catch (const StoreError&) {
        QDir(aside).removeRecursively();
        throw;
    }
    // a table the programs make when they need it may be missing: made empty, it is filled
    // in the transaction
    QStringList all = there;
    for (const QString& t : std::as_const(loaded))
        if (!there.contains(t)) {
            AliasOps::createTable(alias_, Schema::table(t));
            all << t;
        }
    QStringList others;
    for (const QString& t : std::as_const(there))
        if (!loaded.contains(t))
            others << t;
    bool committing = false;
    try {
        Transaction tx(alias_, all);
        AliasOps::emptyTables(alias_, others);
        ServerTables::load(alias_, work, loaded);
        committing = true;
        tx.commit();
    } catch (const StoreError& e) {
        if (!committing) {
            QDir(aside).removeRecursively();
            throw;
        }
        // the commit went unanswered: the server may have made it
        uncertain_ = true;
        throw StoreError(e.message() +
                         QStringLiteral("\nNon è certo che il ripristino sia stato registrato dal "
                                        "server: verificare le tabelle (cassa-admin check). Le "
                                        "tabelle di prima sono in %1.")
                             .arg(aside));
    }
    AliasOps::release(alias_, all);
}

} // namespace store
