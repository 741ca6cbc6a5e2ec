/*
 * Maps each entry of folder trees to a sha256 digest, a folder marker or a link target, and
 * compares two such maps to list what was added, removed or changed. TreeSnapshot takes the first
 * map in its constructor. Each changes() call takes a fresh map and compares it with that first
 * one, so one snapshot can be checked many times.
 */
#include "FolderTree.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

QMap<QString, QByteArray> treeHashes(const QString& dir) {
    QMap<QString, QByteArray> out;
    const QDir root(dir);
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo fi = it.fileInfo();
        const QString name = root.relativeFilePath(fi.filePath());
        if (fi.isSymLink()) {
            out.insert(name, "-> " + QFile::encodeName(fi.symLinkTarget()));
        } else if (fi.isDir()) {
            out.insert(name, "<cartella>");
        } else {
            QFile f(fi.filePath());
            QCryptographicHash h(QCryptographicHash::Sha256);
            // An entry that cannot be opened or read is stored as "<illeggibile>", so later edits
            // to its contents go unseen.
            if (f.open(QIODevice::ReadOnly) && h.addData(&f))
                out.insert(name, h.result().toHex());
            else
                out.insert(name, "<illeggibile>");
        }
    }
    return out;
}

TreeSnapshot::TreeSnapshot(const QStringList& dirs, const QStringList& ignored)
    : dirs_(dirs), ignored_(ignored), before_(take()) {}

QMap<QString, QByteArray> TreeSnapshot::take() const {
    QList<QRegularExpression> skip;
    for (const QString& w : ignored_)
        skip << QRegularExpression(QRegularExpression::wildcardToRegularExpression(w));
    QMap<QString, QByteArray> all;
    for (const QString& d : dirs_) {
        const QMap<QString, QByteArray> one = treeHashes(d);
        for (auto it = one.cbegin(); it != one.cend(); ++it) {
            // Only the last path component is matched, so a wildcard such as "*.lck" skips
            // matching files in every subfolder.
            const QString file = QFileInfo(it.key()).fileName();
            bool ignore = false;
            for (const QRegularExpression& re : skip)
                ignore = ignore || re.match(file).hasMatch();
            if (!ignore)
                all.insert(QDir(d).absoluteFilePath(it.key()), it.value());
        }
    }
    return all;
}

QString TreeSnapshot::changes() const {
    const QMap<QString, QByteArray> now = take();
    QStringList out;
    for (auto it = before_.cbegin(); it != before_.cend(); ++it) {
        if (!now.contains(it.key()))
            out << QStringLiteral("tolto: %1").arg(it.key());
        else if (now.value(it.key()) != it.value())
            out << QStringLiteral("cambiato: %1").arg(it.key());
    }
    // Removed and changed entries come first in path order, then the added ones.
    for (auto it = now.cbegin(); it != now.cend(); ++it)
        if (!before_.contains(it.key()))
            out << QStringLiteral("aggiunto: %1").arg(it.key());
    return out.join(QLatin1Char('\n'));
}
