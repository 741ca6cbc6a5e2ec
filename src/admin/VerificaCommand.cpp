// cassa-admin verifica: every closed day's rows recomputed against the seal its closing wrote,
// desk by desk along the chain of seals; with --storico, the days moved to the history archive.
#include "AdminCommands.h"
#include "Console.h"

#include "store/Aliases.h"
#include "store/DaySeal.h"
#include "store/StoreError.h"

#include <QDate>

namespace {

int usage(const QString& why) {
    QTextStream& e = Console::err();
    if (!why.isEmpty())
        e << why << '\n';
    e << "Uso: cassa-admin verifica [--storico] [--cassa N] [--dal GG/MM/AAAA] [--al GG/MM/AAAA]\n";
    return ExitUsage;
}

} // namespace

// With storico, the check runs over both the current and the history alias, otherwise over the
// current one only. cassa and the dates are passed through as parsed, 0 or invalid when not given.
// An empty difference list is success; otherwise each difference goes to stderr and the exit code
// is failure.
int VerificaSigilli(int cassa, const QDate& dal, const QDate& al, bool storico) {
    const QVector<store::DaySeal::Difference> diff =
        storico
            ? store::DaySeal::verifyHistory(store::kLedora, store::kLedoraStorico, cassa, dal, al)
            : store::DaySeal::verify(store::kLedora, cassa, dal, al);
    if (diff.isEmpty()) {
        Console::out() << "Sigilli verificati: le giornate chiuse corrispondono ai loro sigilli.\n";
        Console::out().flush();
        return ExitOk;
    }
    for (const store::DaySeal::Difference& d : diff)
        Console::err() << "Giornata diversa dal sigillo: " << store::DaySeal::describe(d) << '\n';
    Console::err().flush();
    return ExitFailed;
}

int VerificaCommand(const QStringList& args) {
    int cassa = 0;
    QDate dal, al;
    bool storico = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--storico")) {
            storico = true;
            continue;
        }
        // Only --cassa, --dal and --al take values, and each must have one.
        if (i + 1 >= args.size() || (a != QLatin1String("--cassa") && a != QLatin1String("--dal") &&
                                     a != QLatin1String("--al")))
            return usage(QStringLiteral("Argomento non valido: %1").arg(a));
        const QString v = args[++i];
        if (a == QLatin1String("--cassa")) {
            QString error;
            if (!Console::parseDesk(v, &cassa, &error))
                return usage(error);
            continue;
        }
        const QDate d = QDate::fromString(v, QStringLiteral("dd/MM/yyyy"));
        if (!d.isValid())
            return usage(
                QStringLiteral("Data non valida: \"%1\". Serve una data gg/mm/aaaa.").arg(v));
        (a == QLatin1String("--dal") ? dal : al) = d;
    }
    // The order is checked only when both dates were given.
    if (dal.isValid() && al.isValid() && dal > al)
        return usage(QStringLiteral("La data --dal viene dopo la data --al."));
    // StoreError is caught here, so its message is printed without the "Errore:" prefix that main
    // adds.
    try {
        return VerificaSigilli(cassa, dal, al, storico);
    } catch (const store::StoreError& e) {
        Console::err() << e.message() << '\n';
        return ExitFailed;
    }
}
