// cassa-admin stampa chiusura: a day's closing reports (the closing set and, for the main
// desk, the availability set) written to one PDF, computed by the closing's own code. Only
// the workstation's work tables (ColonneTmp, Banche) are written; the archives are only read.
#include "AdminCommands.h"
#include "Console.h"

#include "chiusura/ClosingCore.h"
#include "chiusura/DmChiusura.h"
#include "chiusura/QrCompostoChiusura.h"

#include "foundation/CashDesk.h"
#include "foundation/Clock.h"
#include "foundation/NemboLib.h"
#include "foundation/StartupGuard.h"

#include "report/Output.h"
#include "report/OutputPlaces.h"
#include "store/Table.h"

#include <QDir>

#include <memory>

int StampaChiusuraCommand(const QStringList& args);

namespace {

int usage(const QString& why) {
    QTextStream& e = Console::err();
    if (!why.isEmpty())
        e << why << '\n';
    e << "Uso: cassa-admin stampa chiusura --cassa N --data GG/MM/AAAA --pdf FILE [--apertura "
         "GG/MM/AAAA]\n"
         "  senza --apertura: la data di ripresa che la chiusura propone\n";
    return ExitUsage;
}

} // namespace

int StampaChiusuraCommand(const QStringList& args) {
    int cassa = 0;
    QDate data, apertura;
    QString pdf;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        static const QStringList withValue{QStringLiteral("--cassa"), QStringLiteral("--data"),
                                           QStringLiteral("--pdf"), QStringLiteral("--apertura")};
        if (!withValue.contains(a) || i + 1 >= args.size())
            return usage(QStringLiteral("Argomento non valido: %1").arg(a));
        const QString v = args[++i];
        if (a == QLatin1String("--cassa")) {
            QString error;
            if (!Console::parseDesk(v, &cassa, &error))
                return usage(error);
        } else if (a == QLatin1String("--pdf")) {
            pdf = v;
        } else {
            const QDate d = QDate::fromString(v, QStringLiteral("dd/MM/yyyy"));
            if (!d.isValid())
                return usage(
                    QStringLiteral("Data non valida: \"%1\". Serve una data gg/mm/aaaa.").arg(v));
            (a == QLatin1String("--data") ? data : apertura) = d;
        }
    }
    if (cassa == 0 || !data.isValid() || pdf.isEmpty())
        return usage(QStringLiteral("Indicare --cassa, --data e --pdf."));
    // the file is looked at before the work tables are written
    const report::OutputRules rules = report::suiteOutputRules();
    const QString unfit = report::pdfTargetProblem(pdf, rules);
    if (!unfit.isEmpty()) {
        Console::err() << "Stampa non riuscita: " << unfit << '\n';
        return ExitFailed;
    }
    // The work tables belong to the programs of this workstation while they run.
    for (const QString& title :
         {QStringLiteral("Giro/Conto Finanziario"), QStringLiteral("Chiusura")}) {
        if (ProgramLock::isHeld(title)) {
            Console::err() << "Il programma \"" << title
                           << "\" è in esecuzione su questa postazione: chiuderlo prima di "
                              "stampare la chiusura.\n";
            return ExitFailed;
        }
    }
    if (!apertura.isValid()) {
        // the proposal of the closing window: desk 9 opens on desk 1's date, the others on the
        // next working day (Monday after a Friday or a Saturday)
        if (cassa == CashDesk::kSuppletivo) {
            store::Table header(QStringLiteral("Ledora"), QStringLiteral("IntestazioneAgenzia"));
            apertura = CashDeskWorkingDate(header, CashDesk::kMain);
        } else {
            const int dow = data.dayOfWeek();
            apertura = data.addDays(dow == Qt::Friday ? 3 : dow == Qt::Saturday ? 2 : 1);
        }
    }

    TdmChiusura dm;
    ClosingCore core(dm);
    DatiStampaChiusura dati;
    dati.cassa = cassa;
    dati.figure = core.CalcoloSaldi(cassa, data);
    dati.dataChiusura = ShortDate(data);
    dati.dataApertura = ShortDate(apertura);
    dati.momento = Clock::now();

    TQrCompostoChiusura chiusura(TQrCompostoChiusura::Modo::Chiusura, dm, dati);
    QVector<report::Report*> reports = chiusura.reports();
    std::unique_ptr<TQrCompostoChiusura> disponibilita;
    if (cassa == CashDesk::kMain) {
        disponibilita = std::make_unique<TQrCompostoChiusura>(
            TQrCompostoChiusura::Modo::Disponibilita, dm, dati);
        reports += disponibilita->reports();
    }
    int pages = 0;
    QString error;
    if (!report::writePdf(reports, pdf, &pages, &error, rules)) {
        Console::err() << "Stampa non riuscita: " << error << '\n';
        return ExitFailed;
    }
    if (pages == 0) {
        Console::out() << "Stampe di chiusura: niente da stampare, nessun file scritto.\n";
        return ExitOk;
    }
    Console::out() << "Stampe di chiusura della cassa " << cassa << " del " << dati.dataChiusura
                   << ": " << pages << (pages == 1 ? " pagina" : " pagine") << " scritte in "
                   << QDir::toNativeSeparators(pdf) << '\n';
    return ExitOk;
}
