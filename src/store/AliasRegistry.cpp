#include "AliasRegistry.h"

#include "IniFile.h"
#include "StoreError.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace store {

QString AliasRegistry::configDir() {
    const QString env = qEnvironmentVariable("VELMORA_CONFIG_DIR");
    if (!env.isEmpty())
        return QDir(env).absolutePath();
    QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (xdg.isEmpty())
        xdg = QDir::homePath() + QStringLiteral("/.config");
    return QDir(xdg).absoluteFilePath(QStringLiteral("velmora"));
}

QString AliasRegistry::registryPath() {
    return QDir(configDir()).absoluteFilePath(QStringLiteral("aliases.ini"));
}

// The registry is read again only when its file changed (or another configuration folder
// is in use); every table operation asks it for a directory.
static bool& registryChanged() {
    static bool changed = false;
    return changed;
}

static IniFile loadRegistry() {
    struct Cached {
        QString path;
        QDateTime modified;
        qint64 size = -1;
        IniFile ini{QString()};
    };
    static Cached cache;
    const QString path = AliasRegistry::registryPath();
    const QFileInfo fi(path);
    const QDateTime modified = fi.exists() ? fi.lastModified() : QDateTime();
    const qint64 size = fi.exists() ? fi.size() : -1;
    if (registryChanged() || cache.path != path || cache.modified != modified ||
        cache.size != size || !fi.exists()) {
        cache.path = path;
        cache.modified = modified;
        cache.size = size;
        cache.ini = IniFile(path);
        cache.ini.load();
        registryChanged() = false;
    }
    return cache.ini;
}

bool AliasRegistry::exists(const QString& alias) {
    return loadRegistry().hasSection(alias);
}

QString AliasRegistry::directory(const QString& alias) {
    const IniFile ini = loadRegistry();
    if (!ini.hasSection(alias))
        throw StoreError(QStringLiteral("Alias sconosciuto: %1\nRegistro degli alias: %2")
                             .arg(alias, registryPath()));
    const QString path = ini.value(alias, QStringLiteral("PATH")).trimmed();
    if (path.isEmpty())
        throw StoreError(
            QStringLiteral(
                "L'alias %1 non indica alcuna cartella (PATH vuoto).\nRegistro degli alias: %2")
                .arg(alias, registryPath()));
    // a relative folder is taken from the registry's own folder, whatever the current one
    return QDir::cleanPath(QDir(QFileInfo(registryPath()).absolutePath()).absoluteFilePath(path));
}

QStringList AliasRegistry::aliases() {
    return loadRegistry().sections();
}

void AliasRegistry::add(const QString& alias, const QString& driver, const QStringList& params) {
    IniFile ini = loadRegistry();
    QStringList entries{QStringLiteral("DRIVER=") + driver};
    for (const QString& p : params)
        if (!p.startsWith(QLatin1String("DRIVER="), Qt::CaseInsensitive))
            entries << p;
    ini.setEntries(alias, entries);
    ini.save();
    registryChanged() = true;
}

void AliasRegistry::remove(const QString& alias) {
    IniFile ini = loadRegistry();
    ini.removeSection(alias);
    ini.save();
    registryChanged() = true;
}

} // namespace store
