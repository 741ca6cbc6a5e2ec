#include "ResolvedPath.h"

#include <QDir>
#include <QFileInfo>

namespace store {
namespace Paths {

QString resolved(const QString& path) {
    QString rest;
    QString existing = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // climb to the deepest part that exists, keeping what lies below it as written
    while (!QFileInfo::exists(existing)) {
        const QString parent = QFileInfo(existing).path();
        const QString name = QFileInfo(existing).fileName();
        if (parent == existing || name.isEmpty())
            return QDir::cleanPath(path);
        rest = rest.isEmpty() ? name : name + QLatin1Char('/') + rest;
        existing = parent;
    }
    const QString real = QFileInfo(existing).canonicalFilePath();
    const QString base = real.isEmpty() ? existing : real;
    return rest.isEmpty() ? base : QDir::cleanPath(base + QLatin1Char('/') + rest);
}

} // namespace Paths
} // namespace store
