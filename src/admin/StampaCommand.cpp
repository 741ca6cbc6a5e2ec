// cassa-admin stampa: the suite's reports written to a PDF file without a window, on the same
// code the programs print with. The archives are only read.
#include "AdminCommands.h"
#include "Console.h"

#include "stampacolonne/DmStampaColonne.h"
#include "stampacolonne/FoglioColonne.h"
#include "stampacolonne/QrColonne.h"

#include "foundation/AgencyHeader.h"
#include "report/OutputPlaces.h"

#include "store/Table.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>

// Defined here. StampaChiusuraCommand is only declared, so that it can be listed in kReports.
int StampaCommand(const QStringList& args);
int StampaChiusuraCommand(const QStringList& args); // StampaChiusuraCommand.cpp

namespace {

int usage(const QString& why) {
    QTextStream& e = Console::err();
    if (!why.isEmpty())
        e << why << '\n';
    e << "Uso: cassa-admin stampa colonne [--storico] --cassa C --colonna COL [--causale X]\n"
         "                             [--dal GG/MM/AAAA --al GG/MM/AAAA]\n"
         "                             [--pdf FILE] [--xlsx FILE] [--csv FILE]\n"
         "  C: 1, 2, 3, 4, 9 oppure * (casse 1, 2 e 3); COL: un codice colonna oppure TUTTE\n";
    return ExitUsage;
}

// Tries the zero-padded form first, then the unpadded one. It returns an invalid QDate when
// neither matches, which the callers report.
QDate parseDate(const QString& text) {
    for (const char* f : {"dd/MM/yyyy", "d/M/yyyy"}) {
        const QDate d = QDate::fromString(text, QString::fromLatin1(f));
        if (d.isValid())
            return d;
    }
    return {};
}

// stampa colonne: the column report of a selection, as the program "Stampa colonne" prints it.
int StampaColonne(const QStringList& args) {
    // Parsing fills the selection. history, set by --storico, is passed to the data module's
    // constructor.
    ColonneSelection s;
    bool history = false;
    QString pdf, xlsx, csv;
    QString dalText, alText;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        // --storico is the only option that takes no value.
        if (a == QLatin1String("--storico")) {
            history = true;
            continue;
        }
        static const QStringList withValue{QStringLiteral("--cassa"),   QStringLiteral("--colonna"),
                                           QStringLiteral("--causale"), QStringLiteral("--dal"),
                                           QStringLiteral("--al"),      QStringLiteral("--pdf"),
                                           QStringLiteral("--xlsx"),    QStringLiteral("--csv")};
        // An unknown option and a known option without its value get different messages.
        if (!withValue.contains(a))
            return usage(QStringLiteral("Argomento non valido: %1").arg(a));
        if (i + 1 >= args.size())
            return usage(QStringLiteral("Manca il valore di %1.").arg(a));
        const QString v = args[++i];
        if (a == QLatin1String("--cassa"))
            s.cassa = v;
        else if (a == QLatin1String("--colonna"))
            s.colonna = v.trimmed().toUpper();
        else if (a == QLatin1String("--causale"))
            s.causale = v.trimmed().toUpper();
        else if (a == QLatin1String("--dal"))
            dalText = v;
        else if (a == QLatin1String("--al"))
            alText = v;
        else if (a == QLatin1String("--xlsx"))
            xlsx = v;
        else if (a == QLatin1String("--csv"))
            csv = v;
        else
            pdf = v;
    }
    // Desks are compared as text; "*" stands for desks 1, 2 and 3, as the usage says.
    static const QStringList desks{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                                   QStringLiteral("4"), QStringLiteral("9"), QStringLiteral("*")};
    if (s.cassa.isEmpty())
        return usage(QStringLiteral("Indicare la cassa con --cassa."));
    if (!desks.contains(s.cassa))
        return usage(
            QStringLiteral("Valore cassa non valido: \"%1\". Le casse sono 1, 2, 3, 4, 9 oppure *.")
                .arg(s.cassa));
    if (s.colonna.isEmpty())
        return usage(QStringLiteral("Indicare la colonna con --colonna (un codice oppure TUTTE)."));
    if (pdf.isEmpty() && xlsx.isEmpty() && csv.isEmpty())
        return usage(QStringLiteral("Indicare il file da scrivere con --pdf, --xlsx o --csv."));
    // The limits are either both given or both absent. A single date is rejected rather than taken
    // as open-ended.
    if (dalText.isEmpty() != alText.isEmpty())
        return usage(QStringLiteral("Con i limiti di data servono sia --dal sia --al."));
    // limits is set only here. dal equal to al is allowed and selects one day.
    if (!dalText.isEmpty()) {
        s.limits = true;
        s.dal = parseDate(dalText);
        s.al = parseDate(alText);
        if (!s.dal.isValid())
            return usage(
                QStringLiteral("Data non valida: \"%1\". Serve una data gg/mm/aaaa.").arg(dalText));
        if (!s.al.isValid())
            return usage(
                QStringLiteral("Data non valida: \"%1\". Serve una data gg/mm/aaaa.").arg(alText));
        if (s.dal > s.al)
            return usage(
                QStringLiteral("La data finale non può essere minore della data iniziale!"));
    }

    // the files are looked at before anything is read: a path that cannot take one costs nothing
    const QString path = pdf.isEmpty() ? QString() : QFileInfo(pdf).absoluteFilePath();
    const report::OutputRules rules = report::suiteOutputRules();
    // Each requested file is checked. Empty answers are removed, so only real problems remain, and
    // the first one is reported.
    QStringList unfit;
    if (!pdf.isEmpty())
        unfit << report::pdfTargetProblem(path, rules);
    if (!xlsx.isEmpty())
        unfit << report::fileTargetProblem(xlsx, report::kXlsxFile, rules);
    if (!csv.isEmpty())
        unfit << report::fileTargetProblem(csv, report::kCsvFile, rules);
    unfit.removeAll(QString());
    if (!unfit.isEmpty()) {
        Console::err() << "Stampa non scritta: " << unfit.first() << '\n';
        return ExitFailed;
    }

    TDmStampaColonne dm(history);
    dm.OpenTables();
    // TUTTE (kAll) skips the lookup. Any other code must be among the codes the data module
    // reports after OpenTables.
    if (s.colonna != QLatin1String(TDmStampaColonne::kAll) &&
        !dm.ColumnCodes().contains(s.colonna)) {
        Console::err() << "Colonna inesistente: " << s.colonna << '\n';
        return ExitFailed;
    }
    if (!s.causale.isEmpty()) {
        bool found = false;
        // The description is not used; the call serves only to learn whether the causale exists.
        dm.CausaleDescription(s.causale, &found);
        if (!found) {
            Console::err() << "Causale mastrino inesistente: " << s.causale << '\n';
            return ExitFailed;
        }
    }
    // false means the selection produced no rows.
    if (!dm.Generate(s)) {
        Console::err() << "Nessun dato con gli estremi indicati!\n";
        dm.CloseTables();
        return ExitFailed;
    }
    // Totals are computed once; their row count is used in every message below.
    const ColonneTotals totals = dm.ComputeTotals();
    TQrColonne::Heading h;
    h.citta = ReadAgencyHeader().citta;
    h.limits = s.limits;
    if (s.limits) {
        h.dal = s.dal.toString(QStringLiteral("dd/MM/yyyy"));
        h.al = s.al.toString(QStringLiteral("dd/MM/yyyy"));
    }
    QString error;
    // The xlsx is written before the csv through the same writer, with asCsv choosing the format.
    // A failure stops the command before the PDF.
    for (const auto& [file, asCsv] : {std::pair{xlsx, false}, std::pair{csv, true}}) {
        if (file.isEmpty())
            continue;
        if (!ScriviFoglioColonne(dm, h, QFileInfo(file).absoluteFilePath(), asCsv, &error)) {
            dm.CloseTables();
            Console::err() << "Stampa non scritta: " << error << '\n';
            return ExitFailed;
        }
        Console::out() << "Stampa colonne: " << totals.righe << " righe scritte in "
                       << QDir::toNativeSeparators(QFileInfo(file).absoluteFilePath()) << '\n';
    }
    if (pdf.isEmpty()) {
        dm.CloseTables();
        return ExitOk;
    }
    TQrColonne qr(&dm, h);
    int pages = 0;
    // Tables are closed after writing whatever the outcome; ok decides the message and exit code.
    const bool ok = qr.WritePdf(path, &pages, &error);
    dm.CloseTables();
    if (!ok) {
        Console::err() << "Stampa non scritta: " << error << '\n';
        return ExitFailed;
    }
    Console::out() << "Stampa colonne: " << totals.righe << " righe, " << pages
                   << (pages == 1 ? " pagina" : " pagine") << " scritte in "
                   << QDir::toNativeSeparators(path) << '\n';
    return ExitOk;
}

// Pairs a subcommand name with its handler; the handler receives the arguments that follow the
// name.
struct Report {
    const char* name;
    int (*run)(const QStringList& args);
};

// The reports cassa-admin prints, one row each.
const Report kReports[] = {
    {"colonne", &StampaColonne},
    {"chiusura", &StampaChiusuraCommand},
};

} // namespace

// Dispatches on the first argument by exact match; an unknown name or no name ends with usage.
int StampaCommand(const QStringList& args) {
    if (args.isEmpty())
        return usage(QStringLiteral("Indicare la stampa: colonne."));
    for (const Report& r : kReports)
        if (args.first() == QLatin1String(r.name))
            return r.run(args.mid(1));
    return usage(QStringLiteral("Stampa sconosciuta: %1").arg(args.first()));
}
