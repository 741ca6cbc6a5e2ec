/*
 * Returns the build's version macro as a string, or an empty one.
 */
#include "VersionInfo.h"

QString BuildVersion() {
#ifdef VELMORA_VERSION
    return QStringLiteral(VELMORA_VERSION);
#else
    return {};
#endif
}
