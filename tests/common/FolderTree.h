#pragma once
// The sha256 of every file of a folder tree, to show that a command left folders alone.
#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

// Every entry below `dir` by its path relative to it, hidden ones and subfolders included:
// a file by the sha256 of its contents, a folder as "<cartella>", a symbolic link by its
// target (never followed).
QMap<QString, QByteArray> treeHashes(const QString& dir);

// The folders as they are now; changes() later names every file added, removed or changed
// since, one a line (empty: nothing changed). Files whose names match `ignored` (wildcards,
// e.g. a workstation's own session files) are left out.
class TreeSnapshot {
public:
    explicit TreeSnapshot(const QStringList& dirs, const QStringList& ignored = {});
    QString changes() const;

private:
    QMap<QString, QByteArray> take() const;
    QStringList dirs_, ignored_;
    QMap<QString, QByteArray> before_;
};
