// bench-backup DIR: on the installation bench-gen built in DIR, writes the day's zip archive
// of cash desk 1 as the closing does (a snapshot of every Ledora table under one set of read
// locks, deflate level 9), and, in the same run, `zip -9 -j` of the same table files. Three
// rounds; the medians are compared. Last line:
//   backup: suite X s, baseline Y s, ratio R
#include "ClosingArchives.h"

#include "foundation/NemboLib.h"

#include "store/AliasRegistry.h"
#include "store/Snapshot.h"
#include "store/Table.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// The medians below read the middle of these three timings.
constexpr int kRounds = 3;

// Sorts a copy and returns the element at size/2: {2.1, 1.9, 5.0} becomes {1.9, 2.1, 5.0} and
// gives 2.1. With an even count, it takes the upper of the two middle ones.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "uso: bench-backup DIR\n");
        return 2;
    }
    const QString root = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    // The alias registry is looked up only after this, so the aliases come from DIR/config.
    qputenv("VELMORA_CONFIG_DIR",
            QDir(root).absoluteFilePath(QStringLiteral("config")).toLocal8Bit());
    if (!store::AliasRegistry::exists(QStringLiteral("Ledora"))) {
        std::fprintf(stderr, "bench-backup: no installation in %s (run bench-gen first)\n",
                     argv[1]);
        return 1;
    }
    const QString zip = QStandardPaths::findExecutable(QStringLiteral("zip"));
    if (zip.isEmpty()) {
        std::fprintf(stderr, "bench-backup: the zip command is missing (package zip)\n");
        return 1;
    }
    const QString ledora = store::AliasRegistry::directory(QStringLiteral("Ledora"));
    store::Table header(QStringLiteral("Ledora"), QStringLiteral("IntestazioneAgenzia"));
    // The archive is written for cash desk 1's working day as the agency header gives it.
    const QDate day = CashDeskWorkingDate(header, 1);
    // Only the sizes are summed, for the report line; the same list feeds the zip command.
    const QStringList files = store::Snapshot::tableFiles(ledora);
    qint64 bytes = 0;
    for (const QString& f : files)
        bytes += QFileInfo(QDir(ledora).absoluteFilePath(f)).size();

    // The temporary folder lies under DIR and is removed with everything in it when `out` goes out
    // of scope.
    QTemporaryDir out(QDir(root).absoluteFilePath(QStringLiteral("bench-backup-XXXXXX")));
    const QString baselineZip = QDir(out.path()).absoluteFilePath(QStringLiteral("baseline.zip"));
    QStringList zipArgs{QStringLiteral("-9"), QStringLiteral("-j"), QStringLiteral("-q"),
                        baselineZip};
    for (const QString& f : files)
        zipArgs << QDir(ledora).absoluteFilePath(f);

    std::vector<double> suite, baseline;
    QString archive;
    qint64 suiteSize = 0;
    for (int round = 0; round < kRounds; ++round) {
        QElapsedTimer t;
        t.start();
        const ClosingArchives::EsitoSalvataggio esito = ClosingArchives::SalvataggioArchivi(1, day);
        // Only the archive writing is timed. The error check comes after the time is recorded, and
        // a failure ends the run with status 1.
        suite.push_back(t.nsecsElapsed() / 1e9);
        if (!esito.riuscito) {
            std::fprintf(stderr, "bench-backup: %s\n", esito.errore.toUtf8().constData());
            return 1;
        }
        archive = esito.archivio;
        suiteSize = QFileInfo(archive).size();

        // zip adds to an archive that already exists, so the previous round's file is removed to
        // make each round build a new one.
        QFile::remove(baselineZip);
        t.start();
        const int rc = QProcess::execute(zip, zipArgs);
        baseline.push_back(t.nsecsElapsed() / 1e9);
        if (rc != 0) {
            std::fprintf(stderr, "bench-backup: zip ended with %d\n", rc);
            return 1;
        }
        std::printf("round %d: suite %.3f s, baseline %.3f s\n", round + 1, suite.back(),
                    baseline.back());
    }
    // A ratio above 1 means the suite took longer than zip.
    const double s = median(suite), b = median(baseline);
    std::printf("%d tables, %.1f MB; archive %s %.1f MB, zip -9 -j %.1f MB\n", int(files.size()),
                bytes / 1e6, QFileInfo(archive).fileName().toUtf8().constData(), suiteSize / 1e6,
                QFileInfo(baselineZip).size() / 1e6);
    std::printf("backup: suite %.3f s, baseline %.3f s, ratio %.3f\n", s, b, s / b);
    return 0;
}
