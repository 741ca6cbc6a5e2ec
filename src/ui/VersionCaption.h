#pragma once
#include <QString>

// The main windows' title: designed title + " (Vers. " + version + ")"; the designed title
// alone when no version is known.
QString VersionCaption(const QString& designedTitle, const QString& version);
// With the version of this build.
QString VersionCaption(const QString& designedTitle);
