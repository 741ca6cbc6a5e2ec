// bench-seal DIR: on the installation bench-gen built in DIR (a year of archives), what the seal
// of the closed day adds to the closing of cash desk 1 at the header's cash date. The closing's
// own work is its day archive (ClosingArchives::SalvataggioArchivi, the zip in the header's
// DirBackUp) and the day's balances (ClosingCore::CalcoloSaldi, less the seal it computes for
// the report); the seal's work is that computation for the report and the one the carry-forward
// writes (computed again and written, in a transaction that is rolled back, so the installation
// stays as it was). The carry-forward's other rows and the reports are left out of the
// closing's side, which makes the ratio larger, never smaller.
// Last line (medians of the runs):
//   seal: median closing X ms, seal Y ms, ratio R (limit 0.10)
#include "../Stats.h"
#include "ClosingArchives.h"
#include "ClosingCore.h"
#include "DmChiusura.h"

#include "foundation/NemboLib.h"

#include "store/AliasRegistry.h"
#include "store/Aliases.h"
#include "store/DaySeal.h"
#include "store/Query.h"
#include "store/Table.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>

#include <cstdio>

namespace {
constexpr int kRuns = 7;
} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() != 1) {
        std::fprintf(stderr, "uso: bench-seal DIR\n");
        return 2;
    }
    const QString root = QDir(args[0]).absolutePath();
    qputenv("VELMORA_CONFIG_DIR",
            QDir(root).absoluteFilePath(QStringLiteral("config")).toLocal8Bit());
    if (!store::AliasRegistry::exists(store::kLedora)) {
        std::fprintf(stderr, "bench-seal: no installation in %s (run bench-gen first)\n", argv[1]);
        return 1;
    }
    store::DaySeal::ensureTable(store::kLedora);
    TdmChiusura dm;
    store::Table header(store::kLedora, QStringLiteral("IntestazioneAgenzia"));
    const QDate day = CashDeskWorkingDate(header, 1);
    ClosingCore core(dm);
    QStringList tables = store::DaySeal::sealedTables();
    tables << store::DaySeal::kTable;

    // warm files on both sides first
    core.CalcoloSaldi(1, day);
    const store::DaySeal::Seal seal = store::DaySeal::current(store::kLedora, 1, day);

    QElapsedTimer timer;
    QVector<qint64> archiveNs, balancesNs, closingNs, computeNs, writeNs;
    for (int i = 0; i < kRuns; ++i) {
        timer.start();
        const ClosingArchives::EsitoSalvataggio archive =
            ClosingArchives::SalvataggioArchivi(1, day);
        archiveNs << timer.nsecsElapsed();
        if (!archive.riuscito) {
            std::fprintf(stderr, "bench-seal: %s\n", qPrintable(archive.errore));
            return 1;
        }
        timer.start();
        core.CalcoloSaldi(1, day);
        balancesNs << timer.nsecsElapsed();
        closingNs << archiveNs.last() + balancesNs.last();
        timer.start();
        store::DaySeal::current(store::kLedora, 1, day);
        computeNs << timer.nsecsElapsed();
        timer.start();
        {
            store::Transaction tx(store::kLedora, tables);
            store::DaySeal::write(store::kLedora, 1, day);
        } // rolled back
        writeNs << timer.nsecsElapsed();
    }
    const double compute = benchstats::median(computeNs);
    const double closing = benchstats::median(closingNs) - compute; // without the report's seal
    const double sealWork = compute + benchstats::median(writeNs);
    std::printf("cash desk 1, %s: %d registrations, %d column lines, %d drawer and bank lines, "
                "%d cheques; seal %s\n",
                qPrintable(day.toString(QStringLiteral("dd/MM/yyyy"))), seal.righe[0],
                seal.righe[1], seal.righe[2], seal.righe[3], qPrintable(seal.sigillo.left(16)));
    std::printf("%d runs; median day archive %.2f ms, balances %.2f ms; median seal computation "
                "%.2f ms, seal written %.2f ms\n",
                kRuns, benchstats::median(archiveNs) / 1e6, benchstats::median(balancesNs) / 1e6,
                compute / 1e6, benchstats::median(writeNs) / 1e6);
    std::printf("seal: median closing %.2f ms, seal %.2f ms, ratio %.3f (limit 0.10)\n",
                closing / 1e6, sealWork / 1e6, sealWork / closing);
    return 0;
}
