#pragma once
// A fingerprint of a whole folder tree, for tests that show a command left it alone.
#include <QByteArray>
#include <QString>

// The SHA-256 of every entry under `dir`, hidden ones included, subfolders walked: each
// entry's path relative to `dir`, its kind, and its content (a file's bytes, a link's target).
// A file added, removed, renamed or changed anywhere changes it; times and permissions do not.
QByteArray treeHash(const QString& dir);
