#pragma once
#include <QString>
#include <QStringList>
#include <QVector>

namespace store {

// Where an alias's tables are: a folder of table files (DRIVER=PARADOX, PATH=folder), or a
// schema on a PostgreSQL server (DRIVER=POSTGRESQL, SCHEMA=name and either SERVICE=name of
// libpq's pg_service.conf or CONNINFO=connection string). A password is never in the
// registry: libpq finds it in .pgpass (or the file PGPASSFILE names).
struct AliasPlace {
    enum class Engine { Folder, PostgreSql };
    Engine engine = Engine::Folder;
    QString directory; // Folder: absolute
    QString conninfo;  // PostgreSql: libpq's connection string ("service=NAME" for SERVICE)
    QString schema;    // PostgreSql
};

// The workstation's persistent registry of database aliases (aliases.ini in the
// configuration folder): one section per alias with DRIVER and PATH, or DRIVER, SCHEMA and
// SERVICE or CONNINFO for an alias on a server.
class AliasRegistry {
public:
    static QString configDir(); // $VELMORA_CONFIG_DIR, else $XDG_CONFIG_HOME/velmora
    static QString registryPath();

    static bool exists(const QString& alias);
    // throws StoreError when unknown, when its entries are not usable, and for an alias on a
    // server, which has no folder
    static QString directory(const QString& alias);
    static AliasPlace place(const QString& alias); // throws StoreError as directory() does
    static QStringList aliases();
    // params are "KEY=VALUE" entries, "PATH=<directory>" among them. A name or a value that
    // would not read back as written (control characters, blanks around a value, brackets in
    // the name), a password, or an alias on a server without its schema and its server is
    // refused with StoreError and the registry stays as it was.
    static void add(const QString& alias, const QString& driver, const QStringList& params);
    static void remove(const QString& alias);

    // A folder of table files that is no alias of the registry (a secondary desk's export, a
    // backup), opened by tables and statements through an alias of this process alone: the
    // name given back ("@cartella-1", ...) is never written to aliases.ini, is never among
    // aliases(), and answers place() and directory() with `dir` made absolute, taken exactly
    // as written otherwise (a trailing blank is part of a folder's name). The folder need not
    // exist yet. removeFolder() forgets it; see TableFolder, which does that on scope exit.
    static QString addFolder(const QString& dir);
    static void removeFolder(const QString& alias);
    static bool isFolderAlias(const QString& alias);

    // A schema on a server that is no alias of the registry (where an archive is being moved
    // to, or a place checked before an alias is pointed at it), opened as an alias of this
    // process alone in the same way: "@server-1", ..., never written to aliases.ini, answering
    // place() with the server and the schema given. A password in `conninfo` or a schema name
    // the registry would not take is refused with StoreError. removeServer() forgets it.
    static QString addServer(const QString& conninfo, const QString& schema);
    static void removeServer(const QString& alias);

    // Throws the StoreError that add() would throw for these entries, and writes nothing.
    static void check(const QString& alias, const QString& driver, const QStringList& params);

    // Several aliases written in one save of the registry, each as add() writes it: every one
    // of them or, when one is refused or the file cannot be written, none.
    struct Entry {
        QString alias;
        QString driver;
        QStringList params;
    };
    static void addAll(const QVector<Entry>& entries);
};

} // namespace store
