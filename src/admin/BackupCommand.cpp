// cassa-admin backup: the day's zip archive of a cash desk, the same archive as the first
// step of the closing, for scripts and for a backup at any hour.
#include "AdminCommands.h"
#include "Console.h"

#include "chiusura/ClosingArchives.h"

#include "foundation/NemboLib.h"

#include "store/Table.h"

#include <QDir>

int BackupCommand(const QStringList& args);

namespace {

int usage(const QString& why) {
    QTextStream& e = Console::err();
    if (!why.isEmpty())
        e << why << '\n';
    e << "Uso: cassa-admin backup [--cassa N]\n"
         "  senza --cassa: la cassa operativa. L'archivio prende il giorno della data di lavoro "
         "della cassa.\n";
    return ExitUsage;
}

} // namespace

// Only pairs of "--cassa N" are accepted, and with repeated pairs the last one wins. Any other
// word, or a --cassa with nothing after it, is a usage error.
int BackupCommand(const QStringList& args) {
    int cassa = 0;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] != QLatin1String("--cassa") || i + 1 >= args.size())
            return usage(QStringLiteral("Argomento non valido: %1").arg(args[i]));
        QString error;
        if (!Console::parseDesk(args[++i], &cassa, &error))
            return usage(error);
    }
    store::Table header(QStringLiteral("Ledora"), QStringLiteral("IntestazioneAgenzia"));
    // cassa is still 0 only when no --cassa was given; then the operating desk is read from the
    // first row of IntestazioneAgenzia.
    if (cassa == 0) {
        header.open();
        header.first();
        cassa = header[QStringLiteral("CassaOperativa")].asInteger();
        header.close();
        // The header's value is checked as well, since it may not name a real desk.
        if (!Console::validDesk(cassa))
            return usage(
                QStringLiteral("La cassa operativa (%1) non è una cassa valida: indicare --cassa.")
                    .arg(cassa));
    }
    // The archive's day is the working date of the desk chosen above.
    const QDate data = CashDeskWorkingDate(header, cassa);

    const ClosingArchives::EsitoSalvataggio esito =
        ClosingArchives::SalvataggioArchivi(cassa, data);
    // A failed save prints the closing's own error and returns ExitFailed.
    if (!esito.riuscito) {
        Console::err() << "Salvataggio archivi non riuscito: " << esito.errore << '\n';
        return ExitFailed;
    }
    // Prints the archive path with native separators, then one line per table the archive holds.
    Console::out() << "Archivio " << QDir::toNativeSeparators(esito.archivio) << ": "
                   << esito.voci.size() << " tabelle\n";
    for (const QString& v : esito.voci)
        Console::out() << "  " << v << '\n';
    return ExitOk;
}
