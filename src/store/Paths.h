#pragma once
#include "ResolvedPath.h"

#include <QString>
#include <QVector>

namespace store {

// Paths as the operating system finds them: symbolic links followed, "." and ".." gone, so
// that two spellings of one folder compare equal.
namespace Paths {

// Whether `path` is `folder` itself or lies anywhere below it.
bool isWithin(const QString& path, const QString& folder);

// A folder the suite keeps to itself: the folder of an alias of the registry, or the
// configuration folder that holds the registry.
struct Guarded {
    QString folder; // resolved
    QString label;  // "dell'alias Ledora", "di configurazione"
};
QVector<Guarded> guardedFolders();

// The guarded folder `path` lies in, if any: true with it in *guarded.
bool inGuardedFolder(const QString& path, Guarded* guarded = nullptr);

// Empty when `path` is an existing folder; otherwise the Italian reason ("La cartella X non
// esiste.", "X non è una cartella.").
QString folderProblem(const QString& path);

} // namespace Paths
} // namespace store
