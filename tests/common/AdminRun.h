#pragma once
// Running the built programs from a test, and fingerprints of folders they must leave alone.
#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

// The path of a built program (the build's bin folder).
QString programPath(const QString& name);

struct AdminRun {
    int code = -1; // -1: did not end in time, or crashed
    QString out, err;
};

// Runs cassa-admin with `args` and waits for it. The test's own table connections are closed
// first, since the tool opens the files itself. `env` is added to the test's environment.
AdminRun runAdmin(const QStringList& args, const QMap<QString, QString>& env = {},
                  int timeoutMs = 120000);

// A fingerprint of every file of a folder (names and contents).
QByteArray folderHash(const QString& dir);
