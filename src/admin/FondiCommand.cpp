// cassa-admin fondi DIR: appends the archives a secondary cash desk exported into DIR to the
// main cash desk's archives, with the merge program's own data module: the same checks, one
// transaction, the same texts. Exit code 0 when every table was merged.
#include "Console.h"

#include "fusione/DmFusione.h"

#include "foundation/StartupGuard.h"

#include <QDir>
#include <QFileInfo>

int FondiCommand(const QStringList& args);

namespace {

constexpr int kOk = 0, kFailed = 1, kUsage = 2, kWithoutCoge = 3;

} // namespace

int FondiCommand(const QStringList& args) {
    if (args.size() != 1 || args.first().startsWith(QLatin1Char('-'))) {
        Console::err()
            << "Uso: cassa-admin fondi CARTELLA\n"
               "  CARTELLA: la cartella in cui la chiusura di una cassa secondaria ha copiato gli "
               "archivi\n"
               "  uscita 0: fusione effettuata; 1: nulla accodato; 3: accodato tutto tranne Coge\n";
        return kUsage;
    }
    // The merge window uses the same run-time alias.
    const QString title = QStringLiteral("Fusione cassa principale con casse secondarie");
    if (ProgramLock::isHeld(title)) {
        Console::err()
            << "Il programma \"" << title
            << "\" è in esecuzione su questa postazione: chiuderlo prima della fusione.\n";
        return kFailed;
    }
    TDmFusione dm;
    dm.LeggiIntestazione();
    if (dm.CassaOperativa != 1) {
        Console::err()
            << QString(TDmFusione::AvvisoCassaNonPrincipale(dm.CassaOperativa)).replace('\r', '\n')
            << '\n';
        return kFailed;
    }
    dm.PuntaAlias(QDir::cleanPath(QFileInfo(args.first()).absoluteFilePath()));
    const TDmFusione::Risultato r = dm.Fondi();
    switch (r.esito) {
    case TDmFusione::Esito::Fusa:
        Console::out() << TDmFusione::kFusioneEffettuata << '\n'
                       << "Tabelle: " << r.tabelleFuse.join(QStringLiteral(", "))
                       << "; righe accodate: " << r.righe << '\n';
        return kOk;
    case TDmFusione::Esito::SenzaCoge:
        Console::err() << TDmFusione::kNienteDaFondere << '\n'
                       << r.motivo << '\n'
                       << "Accodate comunque le tabelle "
                       << r.tabelleFuse.join(QStringLiteral(", ")) << " (righe: " << r.righe
                       << ").\n";
        return kWithoutCoge;
    case TDmFusione::Esito::Rifiutata:
        break;
    }
    Console::err() << TDmFusione::kNienteDaFondere << '\n'
                   << r.motivo << "\nNessuna riga accodata.\n";
    return kFailed;
}
