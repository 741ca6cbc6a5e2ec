/*
 * Builds a window title with a version suffix, or returns the bare title when the version is blank
 * or only whitespace.
 */
#include "VersionCaption.h"

#include "VersionInfo.h"

QString VersionCaption(const QString& designedTitle, const QString& version) {
    if (version.trimmed().isEmpty())
        return designedTitle;
    return designedTitle + QStringLiteral(" (Vers. ") + version + QLatin1Char(')');
}

QString VersionCaption(const QString& designedTitle) {
    return VersionCaption(designedTitle, BuildVersion());
}
