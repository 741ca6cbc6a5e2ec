/*
 * Compares paths after resolving them, and lists the folders the suite keeps to itself: the
 * configuration folder first, then the folder of each registered alias. inGuardedFolder rebuilds
 * that list from the registry on every call and reports the first folder that contains the path.
 */
#include "Paths.h"

#include "AliasRegistry.h"
#include "StoreError.h"

#include <QDir>
#include <QFileInfo>

namespace store {
namespace Paths {

bool isWithin(const QString& path, const QString& folder) {
    const QString p = resolved(path);
    const QString f = resolved(folder);
    if (p == f)
        return true;
    // The separator is appended so that "/data/alias1" is not taken as lying inside "/data/alias";
    // a folder already ending in '/' (a root) is used as is.
    return p.startsWith(f.endsWith(QLatin1Char('/')) ? f : f + QLatin1Char('/'));
}

QVector<Guarded> guardedFolders() {
    QVector<Guarded> out;
    out.push_back({resolved(AliasRegistry::configDir()), QStringLiteral("di configurazione")});
    QStringList aliases;
    // A registry that cannot be read leaves only the configuration folder guarded.
    try {
        aliases = AliasRegistry::aliases();
    } catch (const StoreError&) {
    }
    for (const QString& alias : std::as_const(aliases)) {
        try {
            out.push_back({resolved(AliasRegistry::directory(alias)),
                           QStringLiteral("dell'alias %1").arg(alias)});
        } catch (const StoreError&) {
            // an alias without a folder guards nothing
        }
    }
    return out;
}

bool inGuardedFolder(const QString& path, Guarded* guarded) {
    for (const Guarded& g : guardedFolders()) {
        if (isWithin(path, g.folder)) {
            if (guarded)
                *guarded = g;
            return true;
        }
    }
    return false;
}

QString folderProblem(const QString& path) {
    const QFileInfo fi(path);
    if (fi.isDir())
        return {};
    // A dangling symbolic link does not satisfy exists() but does satisfy isSymLink(), so it is
    // reported as no folder rather than as missing.
    if (fi.exists() || fi.isSymLink())
        return QStringLiteral("%1 non è una cartella.").arg(QDir::toNativeSeparators(path));
    return QStringLiteral("La cartella %1 non esiste.").arg(QDir::toNativeSeparators(path));
}

} // namespace Paths
} // namespace store
