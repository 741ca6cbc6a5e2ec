/*
 * Runs the admin tool from the build's bin folder as a child process and fingerprints folders.
 * runAdmin closes the test's own connections before the start and returns the exit code with both
 * output streams.
 */
#include "AdminRun.h"

#include "store/Connection.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>

QString programPath(const QString& name) {
    return QDir(qEnvironmentVariable("VELMORA_TEST_BIN")).absoluteFilePath(name);
}

AdminRun runAdmin(const QStringList& args, const QMap<QString, QString>& env, int timeoutMs) {
    store::Connection::closeAll();
    QProcess p;
    if (!env.isEmpty()) {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        for (auto it = env.cbegin(); it != env.cend(); ++it)
            e.insert(it.key(), it.value());
        p.setProcessEnvironment(e);
    }
    p.start(programPath(QStringLiteral("cassa-admin")), args);
    AdminRun r;
    // On timeout the process is killed and waited for, and the result keeps code -1 with empty
    // output.
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    // A crash leaves code at -1, but its output is still read below.
    if (p.exitStatus() == QProcess::NormalExit)
        r.code = p.exitCode();
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

QByteArray folderHash(const QString& dir) {
    QCryptographicHash h(QCryptographicHash::Sha256);
    const QDir d(dir);
    // Files are hashed in name order, each name before its contents, so a rename changes the
    // digest as a content change does. A file that cannot be opened adds nothing.
    for (const QString& f : d.entryList(QDir::Files, QDir::Name)) {
        QFile file(d.absoluteFilePath(f));
        if (file.open(QIODevice::ReadOnly)) {
            h.addData(f.toUtf8());
            h.addData(file.readAll());
        }
    }
    return h.result();
}
