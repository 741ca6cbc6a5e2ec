/*
 * Fingerprints a folder tree with SHA-256 by walking every entry, hidden and system ones included.
 * It sorts the relative paths, then hashes each path, a kind marker and the entry's content. The
 * result is returned as hex, so two calls on an unchanged tree compare equal.
 */
#include "TreeHash.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

QByteArray treeHash(const QString& dir) {
    const QDir root(dir);
    QStringList paths;
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        paths << root.relativeFilePath(it.next());
    // Sorting makes the hash independent of the order in which the directory iterator returns
    // entries.
    std::sort(paths.begin(), paths.end());
    QCryptographicHash h(QCryptographicHash::Sha256);
    for (const QString& p : paths) {
        const QFileInfo fi(root.absoluteFilePath(p));
        h.addData(p.toUtf8());
        if (fi.isSymLink()) {
            // The explicit length keeps the NUL bytes around each marker, so a path's text can
            // never run into its kind or content.
            h.addData(QByteArrayView("\0link\0", 6));
            h.addData(fi.symLinkTarget().toUtf8());
        } else if (fi.isDir()) {
            h.addData(QByteArrayView("\0dir\0", 5));
        } else {
            h.addData(QByteArrayView("\0file\0", 6));
            QFile f(fi.absoluteFilePath());
            if (f.open(QIODevice::ReadOnly))
                h.addData(&f);
            else
                h.addData(QByteArrayView("\0unreadable\0", 12));
        }
        // A closing NUL ends each entry, so the content of one entry and the path of the next
        // cannot merge into the same bytes.
        h.addData(QByteArrayView("\0", 1));
    }
    return h.result().toHex();
}
