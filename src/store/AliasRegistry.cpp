/*
 * Resolves an alias name to where its tables are, either a folder or a PostgreSQL schema, from
 * three sources checked in order: this process's folder aliases, its server aliases, and the
 * aliases.ini registry in the configuration folder. The two in-process tables are mutex-guarded
 * hashes keyed by lower-cased generated names. Registry reads go through loadRegistry, which reads
 * the file again only when stat() sees it differ or a write here flagged it, and bumps a
 * generation counter that place() uses to drop its cached answers. Writes validate their entries
 * first, then hold an flock on the configuration folder while they re-read the file from disk,
 * change it, save it and flag the cache as stale.
 */
#include "AliasRegistry.h"

#include "Aliases.h"
#include "Conninfo.h"
#include "Format.h"
#include "IniFile.h"
#include "StoreError.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QRegularExpression>
#include <QStandardPaths>

#include <QThread>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace store {

namespace {

// The folders of this process's own aliases: generated name (lower case) -> absolute folder.
struct FolderAliases {
    // Guards both dirs and last; every function that touches them locks it first.
    QMutex mutex;
    QHash<QString, QString> dirs;
    // Only ever grows, so a number freed by removeFolder is not handed out again in this process.
    int last = 0;
};

// A function-local static, built on first use; C++ makes that first construction happen once even
// across threads.
FolderAliases& folderAliases() {
    static FolderAliases f;
    return f;
}

// Compared case-insensitively everywhere; add() and check() refuse registry names that start with
// it.
const QString kFolderAliasPrefix = QStringLiteral("@cartella-");

// Whether `alias` is one of this process's own; its folder in *dir.
bool folderAliasDir(const QString& alias, QString* dir) {
    // This prefix test comes before the lock, so ordinary registry aliases never wait on the
    // mutex.
    if (!alias.startsWith(kFolderAliasPrefix, Qt::CaseInsensitive))
        return false;
    FolderAliases& f = folderAliases();
    QMutexLocker lock(&f.mutex);
    // Keys are stored lower-cased, so "@Cartella-1" finds the entry that addFolder made as
    // "@cartella-1".
    const auto it = f.dirs.constFind(alias.toLower());
    if (it == f.dirs.constEnd())
        return false;
    // A null dir asks only whether the alias exists, as isFolderAlias does.
    if (dir)
        *dir = it.value();
    return true;
}

// The schemas on a server opened as aliases of this process: generated name (lower case) ->
// place.
struct ServerAliases {
    QMutex mutex;
    QHash<QString, AliasPlace> places;
    int last = 0;
};

ServerAliases& serverAliases() {
    static ServerAliases s;
    return s;
}

const QString kServerAliasPrefix = QStringLiteral("@server-");

// The counterpart of folderAliasDir for server aliases; exists() passes a null place to test
// membership only.
bool serverAliasPlace(const QString& alias, AliasPlace* place) {
    if (!alias.startsWith(kServerAliasPrefix, Qt::CaseInsensitive))
        return false;
    ServerAliases& s = serverAliases();
    QMutexLocker lock(&s.mutex);
    const auto it = s.places.constFind(alias.toLower());
    if (it == s.places.constEnd())
        return false;
    if (place)
        *place = it.value();
    return true;
}

} // namespace

// Example: the first call gives "@cartella-1" and the next "@cartella-2". The number is taken
// under the mutex, so concurrent calls never get the same name.
QString AliasRegistry::addFolder(const QString& dir) {
    FolderAliases& f = folderAliases();
    QMutexLocker lock(&f.mutex);
    const QString alias = kFolderAliasPrefix + QString::number(++f.last);
    // never a null string: an empty folder is still a folder alias, refused when opened
    f.dirs.insert(alias.toLower(), dir.isEmpty() ? QString() : QFileInfo(dir).absoluteFilePath());
    return alias;
}

// Removing a name that is unknown, or already removed, leaves the hash unchanged; the name is
// matched case-insensitively.
void AliasRegistry::removeFolder(const QString& alias) {
    FolderAliases& f = folderAliases();
    QMutexLocker lock(&f.mutex);
    f.dirs.remove(alias.toLower());
}

bool AliasRegistry::isFolderAlias(const QString& alias) {
    return folderAliasDir(alias, nullptr);
}

// Example: with neither variable set and a home of /home/u, the result is /home/u/.config/velmora.
// A relative VELMORA_CONFIG_DIR is resolved against the current working directory.
QString AliasRegistry::configDir() {
    const QString env = qEnvironmentVariable("VELMORA_CONFIG_DIR");
    if (!env.isEmpty())
        return QDir(env).absolutePath();
    QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (xdg.isEmpty())
        xdg = QDir::homePath() + QStringLiteral("/.config");
    return QDir(xdg).absoluteFilePath(QStringLiteral("velmora"));
}

// Recomputed at each call, so a change of environment points at another file; loadRegistry notices
// this by comparing paths.
QString AliasRegistry::registryPath() {
    return QDir(configDir()).absoluteFilePath(QStringLiteral("aliases.ini"));
}

// The registry is read again only when its file changed (or another configuration folder
// is in use); every table operation asks it for a directory.
static bool& registryChanged() {
    // Set by every write this process makes, so the next loadRegistry reads the file again
    // whatever stat() reports.
    static bool changed = false;
    return changed;
}

// Each reading of the registry's file counts one generation: what was worked out of an older
// one is worked out again.
static quint64& registryGeneration() {
    // place() compares its own copy of this with the current value to know when its cached answers
    // are stale.
    static quint64 generation = 0;
    return generation;
}

// Returns a reference into a static cache, which a later call may replace with a fresh reading.
static const IniFile& loadRegistry() {
    // the file as one stat() sees it: asked for at every table operation, it must cost little
    struct Seen {
        // These defaults are also what a missing file produces, since seen is only filled when
        // stat() succeeds.
        qint64 seconds = -1, nanoseconds = -1, size = -1;
        quint64 inode = 0;
        // Any differing field counts as a change; the inode catches a new file renamed over the
        // old one even when its time and size match.
        bool operator!=(const Seen& o) const {
            return seconds != o.seconds || nanoseconds != o.nanoseconds || size != o.size ||
                   inode != o.inode;
        }
    };
    struct Cached {
        QString path;
        Seen seen;
        IniFile ini{QString()};
    };
    static Cached cache;
    const QString path = AliasRegistry::registryPath();
    struct stat st {};
    // there is false when stat() fails, for example because no registry file exists yet.
    const bool there = ::stat(QFile::encodeName(path).constData(), &st) == 0;
    Seen seen;
    if (there)
        seen = {qint64(st.st_mtim.tv_sec), qint64(st.st_mtim.tv_nsec), qint64(st.st_size),
                quint64(st.st_ino)};
    // A missing file is read again at every call, and the generation bumps each time, so no old
    // sections outlive the file's removal.
    if (registryChanged() || cache.path != path || cache.seen != seen || !there) {
        cache.path = path;
        cache.seen = seen;
        cache.ini = IniFile(path);
        cache.ini.load();
        registryChanged() = false;
        ++registryGeneration();
    }
    return cache.ini;
}

// The in-process aliases are checked before the registry, so the file is read only for other
// names.
bool AliasRegistry::exists(const QString& alias) {
    return isFolderAlias(alias) || serverAliasPlace(alias, nullptr) ||
           loadRegistry().hasSection(alias);
}

namespace {

const QString kPostgreSql = QStringLiteral("POSTGRESQL");

// Returns the value of the first "KEY=VALUE" entry whose trimmed key matches case-insensitively,
// trimmed, or an empty string. Example: " schema = app " read for SCHEMA gives "app". Entries
// without '=', or starting with it, are skipped.
QString valueOf(const QStringList& params, const QString& key) {
    for (const QString& p : params) {
        const int eq = int(p.indexOf(QLatin1Char('=')));
        if (eq > 0 && p.left(eq).trimmed().compare(key, Qt::CaseInsensitive) == 0)
            return p.mid(eq + 1).trimmed();
    }
    return {};
}

// Why an alias on a server cannot be used as written, or empty. Never repeats a value of
// CONNINFO, which may hold a secret.
QString serverProblem(const QString& alias, const QStringList& params) {
    // The alias named by kLedoraLocale is refused on a server before any other check.
    if (alias.compare(kLedoraLocale, Qt::CaseInsensitive) == 0)
        return QStringLiteral("L'alias %1 contiene le tabelle di lavoro della postazione: resta "
                              "una cartella locale e non può stare su un server.")
            .arg(alias);
    const QString service = valueOf(params, QStringLiteral("SERVICE"));
    const QString conninfo = valueOf(params, QStringLiteral("CONNINFO"));
    const QString schema = valueOf(params, QStringLiteral("SCHEMA"));
    // Refused when both are empty or both are set: exactly one of SERVICE and CONNINFO must be
    // given.
    if (service.isEmpty() == conninfo.isEmpty())
        return QStringLiteral("L'alias %1 su PostgreSQL indica il server con SERVICE= oppure "
                              "con CONNINFO= (uno dei due).")
            .arg(alias);
    // A service name is 1 to 63 letters, digits, '_', '.' or '-'.
    static const QRegularExpression serviceName(QStringLiteral("^[A-Za-z0-9_.-]{1,63}$"));
    if (!service.isEmpty() && !serviceName.match(service).hasMatch())
        return QStringLiteral("Il servizio \"%1\" dell'alias %2 non è un nome ammesso (lettere, "
                              "cifre, punto, trattino e _).")
            .arg(visibleText(service), alias);
    if (!conninfo.isEmpty()) {
        Conninfo::Entries entries;
        QString why;
        if (!Conninfo::parse(conninfo, &entries, &why))
            return QStringLiteral("CONNINFO dell'alias %1 non è leggibile: %2.").arg(alias, why);
        // Reached only when parsing succeeded; neither message quotes the CONNINFO text.
        if (Conninfo::holdsSecret(conninfo))
            return QStringLiteral("CONNINFO dell'alias %1 contiene una password: la password non "
                                  "va scritta nel registro degli alias. Il server la trova nel "
                                  "file .pgpass (o in quello indicato da PGPASSFILE).")
                .arg(alias);
    }
    // Example: "vendite_2" passes, while "Vendite" (upper case), "2anno" (leading digit) and
    // "pg_temp" are refused.
    static const QRegularExpression schemaName(QStringLiteral("^[a-z_][a-z0-9_]{0,62}$"));
    if (schema.isEmpty())
        return QStringLiteral("L'alias %1 su PostgreSQL non indica lo schema delle sue tabelle "
                              "(SCHEMA=).")
            .arg(alias);
    if (!schemaName.match(schema).hasMatch() || schema.startsWith(QLatin1String("pg_")))
        return QStringLiteral("Lo schema \"%1\" dell'alias %2 non è un nome ammesso (lettere "
                              "minuscole, cifre e _, al massimo 63, non \"pg_\" all'inizio).")
            .arg(visibleText(schema), alias);
    // An empty string means the entries are usable.
    return {};
}

} // namespace

// Where the registry says an alias is.
static AliasPlace readPlace(const IniFile& ini, const QString& alias) {
    if (!ini.hasSection(alias))
        throw StoreError(QStringLiteral("Alias sconosciuto: %1\nRegistro degli alias: %2")
                             .arg(alias, AliasRegistry::registryPath()));
    AliasPlace p;
    // Any DRIVER other than POSTGRESQL, including an empty or missing one, is read as a folder
    // alias that needs PATH.
    if (ini.value(alias, QStringLiteral("DRIVER"))
            .trimmed()
            .compare(kPostgreSql, Qt::CaseInsensitive) == 0) {
        QStringList params;
        // The section's values are rebuilt as KEY=VALUE so the same checks as add() apply; an
        // absent key becomes "KEY=", which valueOf reads as empty.
        for (const QString& key :
             {QStringLiteral("SERVICE"), QStringLiteral("CONNINFO"), QStringLiteral("SCHEMA")})
            params << key + QLatin1Char('=') + ini.value(alias, key);
        const QString problem = serverProblem(alias, params);
        if (!problem.isEmpty())
            throw StoreError(QStringLiteral("%1\nRegistro degli alias: %2")
                                 .arg(problem, AliasRegistry::registryPath()));
        p.engine = AliasPlace::Engine::PostgreSql;
        const QString service = valueOf(params, QStringLiteral("SERVICE"));
        // SERVICE wins, turned into libpq's "service=NAME" form: SERVICE=prod gives
        // "service=prod". serverProblem has already ensured that only one of the two is set.
        p.conninfo = service.isEmpty() ? valueOf(params, QStringLiteral("CONNINFO"))
                                       : QStringLiteral("service=") + service;
        p.schema = valueOf(params, QStringLiteral("SCHEMA"));
        return p;
    }
    // Example: with the registry at /home/u/.config/velmora/aliases.ini, PATH=../dati resolves to
    // /home/u/.config/dati.
    const QString path = ini.value(alias, QStringLiteral("PATH")).trimmed();
    if (path.isEmpty())
        throw StoreError(
            QStringLiteral(
                "L'alias %1 non indica alcuna cartella (PATH vuoto).\nRegistro degli alias: %2")
                .arg(alias, AliasRegistry::registryPath()));
    // a relative folder is taken from the registry's own folder, whatever the current one
    p.directory = QDir::cleanPath(
        QDir(QFileInfo(AliasRegistry::registryPath()).absolutePath()).absoluteFilePath(path));
    return p;
}

AliasPlace AliasRegistry::place(const QString& alias) {
    AliasPlace own;
    // A folder alias fills only directory, leaving engine at its default of Folder.
    if (folderAliasDir(alias, &own.directory))
        return own;
    if (serverAliasPlace(alias, &own))
        return own;
    // every table opening asks: the answer is kept for as long as the registry stays the same
    static QHash<QString, AliasPlace> known;
    static quint64 knownGeneration = 0;
    // Loaded before the cache is consulted, so a changed file bumps the generation and clears
    // known first.
    const IniFile& ini = loadRegistry();
    if (knownGeneration != registryGeneration()) {
        known.clear();
        knownGeneration = registryGeneration();
    }
    // The cache is keyed by the alias as given, so spellings that differ only in case are cached
    // separately.
    if (const auto it = known.constFind(alias); it != known.constEnd())
        return *it;
    // readPlace throws for an unknown or unusable alias; nothing is cached then, so a later call
    // reads and throws again.
    const AliasPlace p = readPlace(ini, alias);
    known.insert(alias, p);
    return p;
}

// Example: for a server alias this throws, naming the server through Conninfo::forDisplay and the
// schema instead of a folder.
QString AliasRegistry::directory(const QString& alias) {
    const AliasPlace p = place(alias);
    if (p.engine != AliasPlace::Engine::Folder)
        throw StoreError(QStringLiteral("L'alias %1 è sul server PostgreSQL (%2, schema %3): "
                                        "non è una cartella di tabelle.")
                             .arg(alias, Conninfo::forDisplay(p.conninfo), p.schema));
    return p.directory;
}

// Only registry sections are listed; @cartella- and @server- aliases never appear.
QStringList AliasRegistry::aliases() {
    return loadRegistry().sections();
}

// Why a name or an entry cannot go into the registry: every value must read back as written,
// on a line of its own.
static void refuseUnstorable(const QString& alias, const QString& driver,
                             const QStringList& params) {
    // refuse always throws, so the checks below stop at the first failure.
    auto refuse = [](const QString& what, const QString& value, const QString& why) {
        throw StoreError(QStringLiteral("Valore non ammesso nel registro degli alias per %1: "
                                        "\"%2\" %3.\nNulla è stato modificato.")
                             .arg(what, visibleText(value), why));
    };
    const QString control = QStringLiteral("contiene caratteri di controllo (a capo, "
                                           "tabulazione o simili)");
    // A name that is empty or all blanks is refused.
    if (alias.trimmed().isEmpty())
        refuse(QStringLiteral("il nome dell'alias"), alias, QStringLiteral("è vuoto"));
    if (hasControlCharacters(alias))
        refuse(QStringLiteral("il nome dell'alias"), alias, control);
    // A bracket would break the INI section header, and blanks around the name would not read back
    // as written.
    if (alias.contains(QLatin1Char('[')) || alias.contains(QLatin1Char(']')) ||
        alias != alias.trimmed())
        refuse(QStringLiteral("il nome dell'alias"), alias,
               QStringLiteral("contiene parentesi quadre o spazi iniziali o finali"));
    if (hasControlCharacters(driver))
        refuse(QStringLiteral("il driver dell'alias %1").arg(alias), driver, control);
    // Example: "PATH= /dati" is refused for its leading blank, and "=x" is refused because its '='
    // is at position 0.
    for (const QString& p : params) {
        const int eq = int(p.indexOf(QLatin1Char('=')));
        // Without an '=', the whole entry serves as the key so that the message can name it.
        const QString key = eq > 0 ? p.left(eq) : p;
        const QString what = QStringLiteral("%1 dell'alias %2").arg(key.trimmed(), alias);
        if (hasControlCharacters(p))
            refuse(what, p, control);
        if (eq <= 0 || key.trimmed().isEmpty())
            refuse(what, p, QStringLiteral("non ha la forma CHIAVE=VALORE"));
        const QString value = p.mid(eq + 1);
        // the registry reads its values without blanks around them
        if (value != value.trimmed())
            refuse(what, value, QStringLiteral("inizia o finisce con uno spazio"));
    }
}

namespace {

// The registry is changed only under an OS lock of its configuration folder (the folder itself
// is locked: no file is added there): the file is read, changed and written back (a new file
// renamed over the old one) by one writer at a time, so two changes made at once are both kept.
// A writer waits for the other.
class RegistryWriteLock {
public:
    RegistryWriteLock() {
        const QString dir = QFileInfo(AliasRegistry::registryPath()).absolutePath();
        // Created when missing, so the very first add() has a folder to lock.
        QDir().mkpath(dir);
        // The folder itself is opened only to get a descriptor to flock; O_CLOEXEC keeps that
        // descriptor out of child processes.
        fd_ = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd_ < 0)
            throw StoreError(QStringLiteral("Impossibile scrivere il file %1: la cartella di "
                                            "configurazione %2 non si apre.\nNulla è stato "
                                            "modificato.")
                                 .arg(AliasRegistry::registryPath(), dir));
        // Retries the non-blocking lock every 20 ms for up to 30 s, which is about 1500 attempts
        // before giving up.
        constexpr int kPollMs = 20, kWaitMs = 30000;
        for (int waited = 0; ::flock(fd_, LOCK_EX | LOCK_NB) != 0; waited += kPollMs) {
            // Any error other than "busy" or "interrupted" fails at once. The descriptor is closed
            // here because a constructor that throws never runs its destructor.
            if ((errno != EWOULDBLOCK && errno != EINTR) || waited >= kWaitMs) {
                ::close(fd_);
                throw StoreError(QStringLiteral("Il registro degli alias %1 è in modifica da un "
                                                "altro comando: riprovare.\nNulla è stato "
                                                "modificato.")
                                     .arg(AliasRegistry::registryPath()));
            }
            QThread::msleep(kPollMs);
        }
    }
    // Closing the descriptor releases the flock.
    ~RegistryWriteLock() { ::close(fd_); }
    // A copy would close the same descriptor twice.
    RegistryWriteLock(const RegistryWriteLock&) = delete;
    RegistryWriteLock& operator=(const RegistryWriteLock&) = delete;

    // The registry as it is now on disk, whatever this process read of it before.
    static IniFile current() {
        // A fresh IniFile bypasses loadRegistry's cache, so each change is applied to what another
        // process may have just saved.
        IniFile ini(AliasRegistry::registryPath());
        ini.load();
        return ini;
    }

private:
    int fd_ = -1;
};

} // namespace

void AliasRegistry::add(const QString& alias, const QString& driver, const QStringList& params) {
    // a server's address is checked first: a refusal of it never repeats what was written
    if (driver.trimmed().compare(kPostgreSql, Qt::CaseInsensitive) == 0) {
        const QString problem = serverProblem(alias, params);
        if (!problem.isEmpty())
            throw StoreError(problem + QStringLiteral("\nNulla è stato modificato."));
    } else if (Conninfo::holdsSecret(valueOf(params, QStringLiteral("CONNINFO")))) {
        throw StoreError(QStringLiteral("CONNINFO dell'alias %1 contiene una password: la "
                                        "password non va scritta nel registro degli alias.\n"
                                        "Nulla è stato modificato.")
                             .arg(alias));
    }
    refuseUnstorable(alias, driver, params);
    if (alias.startsWith(kFolderAliasPrefix, Qt::CaseInsensitive))
        throw StoreError(QStringLiteral("Il nome di alias \"%1\" è riservato alle cartelle aperte "
                                        "dai programmi.\nNulla è stato modificato.")
                             .arg(alias));
    // The lock is held until return and covers the read, the change and the save.
    const RegistryWriteLock lock;
    IniFile ini = RegistryWriteLock::current();
    // DRIVER always comes first, from the argument; params starting with "DRIVER=" are dropped,
    // matched case-insensitively.
    QStringList entries{QStringLiteral("DRIVER=") + driver};
    for (const QString& p : params)
        if (!p.startsWith(QLatin1String("DRIVER="), Qt::CaseInsensitive))
            entries << p;
    ini.setEntries(alias, entries);
    ini.save();
    // Reached only when save() returns without throwing.
    registryChanged() = true;
}

void AliasRegistry::check(const QString& alias, const QString& driver, const QStringList& params) {
    // the same refusals as add(), in the same order
    if (driver.trimmed().compare(kPostgreSql, Qt::CaseInsensitive) == 0) {
        const QString problem = serverProblem(alias, params);
        if (!problem.isEmpty())
            throw StoreError(problem + QStringLiteral("\nNulla è stato modificato."));
    } else if (Conninfo::holdsSecret(valueOf(params, QStringLiteral("CONNINFO")))) {
        throw StoreError(QStringLiteral("CONNINFO dell'alias %1 contiene una password: la "
                                        "password non va scritta nel registro degli alias.\n"
                                        "Nulla è stato modificato.")
                             .arg(alias));
    }
    refuseUnstorable(alias, driver, params);
    // Unlike add(), this also refuses names with the @server- prefix.
    if (alias.startsWith(kFolderAliasPrefix, Qt::CaseInsensitive) ||
        alias.startsWith(kServerAliasPrefix, Qt::CaseInsensitive))
        throw StoreError(QStringLiteral("Il nome di alias \"%1\" è riservato alle cartelle aperte "
                                        "dai programmi.\nNulla è stato modificato.")
                             .arg(alias));
}

// Every entry is checked before the lock is taken, so a single refusal leaves the file untouched.
void AliasRegistry::addAll(const QVector<Entry>& entries) {
    for (const Entry& e : entries)
        check(e.alias, e.driver, e.params);
    const RegistryWriteLock lock;
    IniFile ini = RegistryWriteLock::current();
    for (const Entry& e : entries) {
        QStringList lines{QStringLiteral("DRIVER=") + e.driver};
        for (const QString& p : e.params)
            if (!p.startsWith(QLatin1String("DRIVER="), Qt::CaseInsensitive))
                lines << p;
        ini.setEntries(e.alias, lines);
    }
    // A single save for all the entries, made under one lock.
    ini.save();
    registryChanged() = true;
}

// The checks run with "sul server" in place of an alias name in their messages. Only CONNINFO and
// SCHEMA are passed, so an empty conninfo is refused as neither SERVICE nor CONNINFO.
QString AliasRegistry::addServer(const QString& conninfo, const QString& schema) {
    const QString problem =
        serverProblem(QStringLiteral("sul server"),
                      {QStringLiteral("CONNINFO=") + conninfo, QStringLiteral("SCHEMA=") + schema});
    if (!problem.isEmpty())
        throw StoreError(problem);
    AliasPlace p;
    p.engine = AliasPlace::Engine::PostgreSql;
    p.conninfo = conninfo;
    p.schema = schema;
    ServerAliases& s = serverAliases();
    QMutexLocker lock(&s.mutex);
    // Numbered as addFolder does: "@server-1", then "@server-2", and so on, never reused in this
    // process.
    const QString alias = kServerAliasPrefix + QString::number(++s.last);
    s.places.insert(alias.toLower(), p);
    return alias;
}

// The name is matched case-insensitively; an unknown name leaves the hash unchanged.
void AliasRegistry::removeServer(const QString& alias) {
    ServerAliases& s = serverAliases();
    QMutexLocker lock(&s.mutex);
    s.places.remove(alias.toLower());
}

void AliasRegistry::remove(const QString& alias) {
    // Taken under the same folder lock as add(), so a removal and a concurrent addition are both
    // kept.
    const RegistryWriteLock lock;
    IniFile ini = RegistryWriteLock::current();
    ini.removeSection(alias);
    ini.save();
    registryChanged() = true;
}

} // namespace store
