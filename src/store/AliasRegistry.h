#pragma once
#include <QString>
#include <QStringList>

namespace store {

// The workstation's persistent registry of database aliases (aliases.ini in the
// configuration folder): one section per alias with DRIVER and PATH.
class AliasRegistry {
public:
    static QString configDir(); // $VELMORA_CONFIG_DIR, else $XDG_CONFIG_HOME/velmora
    static QString registryPath();

    static bool exists(const QString& alias);
    static QString directory(const QString& alias); // throws StoreError when unknown
    static QStringList aliases();
    // params are "KEY=VALUE" entries, "PATH=<directory>" among them. A name or a value that
    // would not read back as written (control characters, blanks around a value, brackets in
    // the name) is refused with StoreError and the registry stays as it was.
    static void add(const QString& alias, const QString& driver, const QStringList& params);
    static void remove(const QString& alias);
};

} // namespace store
