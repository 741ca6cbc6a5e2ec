#pragma once
// Compares a text with a golden file and, when they differ, shows a readable line diff.
// VELMORA_UPDATE_GOLDEN=1 in the environment rewrites the golden file instead.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>
#include <QtTest>

namespace golden {

inline QString read(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

inline void write(const QString& path, const QString& text) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(text.toUtf8());
}

// A unified diff of the two texts (diff -u), or a first-difference note without diff.
inline QString diff(const QString& goldenPath, const QString& actual) {
    QTemporaryDir tmp;
    const QString actualPath = tmp.filePath(QStringLiteral("attuale.txt"));
    write(actualPath, actual);
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("diff"));
    if (!tool.isEmpty()) {
        QProcess p;
        p.start(tool, {QStringLiteral("-u"), goldenPath, actualPath});
        p.waitForFinished(10000);
        return QString::fromUtf8(p.readAllStandardOutput());
    }
    const QStringList a = read(goldenPath).split('\n'), b = actual.split('\n');
    for (int i = 0; i < std::max(a.size(), b.size()); ++i)
        if (a.value(i) != b.value(i))
            return QStringLiteral("riga %1:\n- %2\n+ %3\n").arg(i + 1).arg(a.value(i), b.value(i));
    return {};
}

// True when `actual` equals the golden file; otherwise prints the diff and keeps a copy of
// the actual text beside the test's working folder.
inline bool matches(const QString& goldenPath, const QString& actual) {
    if (qEnvironmentVariableIntValue("VELMORA_UPDATE_GOLDEN") == 1) {
        write(goldenPath, actual);
        return true;
    }
    if (read(goldenPath) == actual)
        return true;
    const QString kept = QDir::current().absoluteFilePath(QFileInfo(goldenPath).fileName() +
                                                          QStringLiteral(".attuale"));
    write(kept, actual);
    qWarning().noquote() << "Impaginazione diversa da" << goldenPath << "(attuale in" << kept
                         << ")\n"
                         << diff(goldenPath, actual);
    return false;
}

} // namespace golden
