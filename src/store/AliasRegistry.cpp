#include "AliasRegistry.h"

#include "IniFile.h"
#include "StoreError.h"

#include <QDir>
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

static IniFile loadRegistry() {
    IniFile ini(AliasRegistry::registryPath());
    ini.load();
    return ini;
}

bool AliasRegistry::exists(const QString& alias) { return loadRegistry().hasSection(alias); }

QString AliasRegistry::directory(const QString& alias) {
    const IniFile ini = loadRegistry();
    if (!ini.hasSection(alias))
        throw StoreError(QStringLiteral("Alias sconosciuto: %1").arg(alias));
    return ini.value(alias, QStringLiteral("PATH"));
}

QStringList AliasRegistry::aliases() { return loadRegistry().sections(); }

void AliasRegistry::add(const QString& alias, const QString& driver, const QStringList& params) {
    IniFile ini = loadRegistry();
    QStringList entries{QStringLiteral("DRIVER=") + driver};
    for (const QString& p : params)
        if (!p.startsWith(QLatin1String("DRIVER="), Qt::CaseInsensitive))
            entries << p;
    ini.setEntries(alias, entries);
    ini.save();
}

void AliasRegistry::remove(const QString& alias) {
    IniFile ini = loadRegistry();
    ini.removeSection(alias);
    ini.save();
}

} // namespace store
