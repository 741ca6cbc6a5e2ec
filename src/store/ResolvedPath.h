#pragma once
#include <QString>

namespace store {
namespace Paths {

// `path` made absolute with every symbolic link of its existing part resolved; a part that
// does not exist yet is kept as written. Qt Core only: the report engine checks its output
// paths with it too.
QString resolved(const QString& path);

} // namespace Paths
} // namespace store
