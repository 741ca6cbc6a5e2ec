// cassa-admin fondi DIR: appends the archives a secondary cash desk exported into DIR to the
// main cash desk's archives, with the merge program's own data module: the same checks, the
// same agency lock, one transaction, the same texts. Exit code 0 when every table was merged.
#include "Console.h"

#include "foundation/CashDesk.h"
#include "fusione/DmFusione.h"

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
    TDmFusione dm;
    dm.LeggiIntestazione();
    if (dm.CassaOperativa != CashDesk::kMain) {
        Console::err()
            << QString(TDmFusione::AvvisoCassaNonPrincipale(dm.CassaOperativa)).replace('\r', '\n')
            << '\n';
        return kFailed;
    }
    // the folder exactly as named: a trailing blank or a newline is part of the name
    dm.PuntaCartella(QFileInfo(args.first()).absoluteFilePath());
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
    case TDmFusione::Esito::Bloccata:
        Console::err() << r.motivo << "\nNessuna riga accodata.\n";
        return kFailed;
    case TDmFusione::Esito::Rifiutata:
        break;
    }
    Console::err() << TDmFusione::kNienteDaFondere << '\n'
                   << r.motivo << "\nNessuna riga accodata.\n";
    return kFailed;
}
