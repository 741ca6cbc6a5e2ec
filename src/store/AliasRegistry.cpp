#include "AliasRegistry.h"

#include "Format.h"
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

// Why a name or an entry cannot go into the registry: every value must read back as written,
// on a line of its own.
static void refuseUnstorable(const QString& alias, const QString& driver,
                             const QStringList& params) {
    auto refuse = [](const QString& what, const QString& value, const QString& why) {
        throw StoreError(QStringLiteral("Valore non ammesso nel registro degli alias per %1: "
                                        "\"%2\" %3.\nNulla è stato modificato.")
                             .arg(what, visibleText(value), why));
    };
    const QString control = QStringLiteral("contiene caratteri di controllo (a capo, "
                                           "tabulazione o simili)");
    if (alias.trimmed().isEmpty())
        refuse(QStringLiteral("il nome dell'alias"), alias, QStringLiteral("è vuoto"));
    if (hasControlCharacters(alias))
        refuse(QStringLiteral("il nome dell'alias"), alias, control);
    if (alias.contains(QLatin1Char('[')) || alias.contains(QLatin1Char(']')) ||
        alias != alias.trimmed())
        refuse(QStringLiteral("il nome dell'alias"), alias,
               QStringLiteral("contiene parentesi quadre o spazi iniziali o finali"));
    if (hasControlCharacters(driver))
        refuse(QStringLiteral("il driver dell'alias %1").arg(alias), driver, control);
    for (const QString& p : params) {
        const int eq = int(p.indexOf(QLatin1Char('=')));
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

void AliasRegistry::add(const QString& alias, const QString& driver, const QStringList& params) {
    refuseUnstorable(alias, driver, params);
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
