// cassa-admin saldi: the day's situation of a cash desk, computed by the closing's own code,
// so a cashier can check the day before closing it. The computation works in a temporary
// work area of its own: the archives are only read and the workstation's work tables are
// never touched, so it runs at any time, also while giroconto or chiusura run.
#include "Console.h"

#include "chiusura/ClosingCore.h"
#include "chiusura/DmChiusura.h"

#include "foundation/CashDesk.h"
#include "foundation/NemboLib.h"

#include "store/Aliases.h"
#include "store/Format.h"
#include "store/Table.h"

#include "report/OutputPlaces.h"
#include "report/Sheet.h"

#include <QDate>
#include <QFileInfo>
#include <QTemporaryDir>

int SaldiCommand(const QStringList& args);

namespace {

constexpr int kOk = 0, kFailed = 1, kUsage = 2;

int usage(const QString& why) {
    QTextStream& e = Console::err();
    if (!why.isEmpty())
        e << why << '\n';
    e << "Uso: cassa-admin saldi [--cassa N] [--data GG/MM/AAAA] [--xlsx FILE] [--csv FILE]\n"
         "  senza --cassa: la cassa operativa; senza --data: la data di lavoro della cassa\n";
    return kUsage;
}

QString left(const QString& s, int w) {
    return s.leftJustified(w, QLatin1Char(' '), true);
}
// Unlike left(), this does not cut: text longer than w comes out whole and shifts the rest of the
// row. right("1234", 16) gives twelve spaces and then "1234".
QString right(const QString& s, int w) {
    return s.rightJustified(w);
}

using report::SheetCell;

// The day's situation as a spreadsheet: the same sections, lines and totals as the text.
report::Sheet saldiSheet(TdmChiusura& dm, const ClosingFigures& f, int cassa) {
    // Reads the work tables and totals that CalcoloSaldi left in dm, so it is only meaningful
    // after that call. It opens and closes TbColonneTmp and TbBanche itself. The grand totals come
    // from dm's fields, while the text output uses the figures returned in f.
    report::Sheet s;
    s.name = QStringLiteral("Saldi");
    s.title = QStringLiteral("Situazione della cassa %1 in data %2").arg(f.Cassa, f.DataChiusura);
    // Six widths for the six cells of a row; descriptions are followed by an empty cell so that
    // Entrate, Uscite and Saldo land in the last three columns.
    s.widths = {12, 24, 36, 16, 16, 16};
    // For the main desk the title adds that its figures cover desks 1, 2 and 3, as in the text
    // header.
    s.addRow() << SheetCell::textCell(
        s.title + (cassa == CashDesk::kMain ? QStringLiteral(" (casse 1, 2 e 3)") : QString()),
        true);
    s.addRow();
    s.addRow() << SheetCell::textCell(QStringLiteral("Colonne"), true);
    s.addRow() << SheetCell::textCell(QStringLiteral("Col."), true)
               << SheetCell::textCell(QStringLiteral("Descrizione"), true) << SheetCell()
               << SheetCell::textCell(QStringLiteral("Entrate"), true)
               << SheetCell::textCell(QStringLiteral("Uscite"), true)
               << SheetCell::textCell(QStringLiteral("Saldo"), true);
    store::Table& col = dm.TbColonneTmp;
    col.open();
    for (col.first(); !col.eof(); col.next())
        s.addRow() << SheetCell::textCell(col[QStringLiteral("Colonna")].asString())
                   << SheetCell::textCell(col[QStringLiteral("DsCol")].asString()) << SheetCell()
                   << SheetCell::amountCell(col[QStringLiteral("ColonnaEntrata")].asFloat())
                   << SheetCell::amountCell(col[QStringLiteral("ColonnaUscita")].asFloat())
                   << SheetCell::amountCell(col[QStringLiteral("SaldoColonna")].asFloat());
    col.close();
    s.addRow() << SheetCell::textCell(QStringLiteral("Totale colonne"), true) << SheetCell()
               << SheetCell() << SheetCell::amountCell(dm.TotaleEntrate, true)
               << SheetCell::amountCell(dm.TotaleUscite, true)
               << SheetCell::amountCell(dm.TotaleSaldo, true);
    s.addRow();
    s.addRow() << SheetCell::textCell(QStringLiteral("Cassetto"), true) << SheetCell()
               << SheetCell() << SheetCell() << SheetCell::textCell(QStringLiteral("Lire"), true)
               << SheetCell::textCell(QStringLiteral("Euro"), true);
    // Each entry holds a label, the two amounts and a bold flag; only the total row is bold.
    const struct {
        const char* label;
        double lire, euro;
        bool total;
    } drawer[] = {{"Contanti", dm.ContantiLire, dm.ContantiEuro, false},
                  {"Assegni", dm.AssegniLire, dm.AssegniEuro, false},
                  {"Totale cassetto", dm.TotaleCassaLire, dm.TotaleCassaEuro, true}};
    for (const auto& d : drawer)
        s.addRow() << SheetCell::textCell(QString::fromLatin1(d.label), d.total) << SheetCell()
                   << SheetCell() << SheetCell() << SheetCell::amountCell(d.lire, d.total)
                   << SheetCell::amountCell(d.euro, d.total);
    s.addRow();
    s.addRow() << SheetCell::textCell(QStringLiteral("Conti correnti"), true);
    s.addRow() << SheetCell::textCell(QStringLiteral("ABI CAB"), true)
               << SheetCell::textCell(QStringLiteral("Conto"), true)
               << SheetCell::textCell(QStringLiteral("Descrizione"), true) << SheetCell()
               << SheetCell() << SheetCell::textCell(QStringLiteral("Saldo"), true);
    store::Table& banche = dm.TbBanche;
    banche.open();
    for (banche.first(); !banche.eof(); banche.next())
        s.addRow() << SheetCell::textCell(banche[QStringLiteral("ABICAB")].asString())
                   << SheetCell::textCell(banche[QStringLiteral("NumeroCC")].asString())
                   << SheetCell::textCell(banche[QStringLiteral("Descrizione")].asString())
                   << SheetCell() << SheetCell()
                   << SheetCell::amountCell(banche[QStringLiteral("Saldo")].asFloat());
    banche.close();
    s.addRow() << SheetCell::textCell(QStringLiteral("Totale conti correnti"), true) << SheetCell()
               << SheetCell() << SheetCell() << SheetCell()
               << SheetCell::amountCell(dm.TotaleBanche, true);
    s.addRow();
    s.addRow() << SheetCell::textCell(QStringLiteral("TOTALE GENERALE (lire convertite in euro)"),
                                      true)
               << SheetCell() << SheetCell() << SheetCell() << SheetCell()
               << SheetCell::amountCell(dm.TotaleGenerale, true);
    return s;
}

} // namespace

// Every argument must be one of the four options followed by its value. A lone or unknown token
// stops with usage. A repeated option keeps its last value. cassa stays 0 and data stays invalid
// when not given.
int SaldiCommand(const QStringList& args) {
    int cassa = 0;
    QDate data;
    QString xlsx, csv;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        static const QStringList withValue{QStringLiteral("--cassa"), QStringLiteral("--data"),
                                           QStringLiteral("--xlsx"), QStringLiteral("--csv")};
        // Checking i + 1 first means an option in last place is reported instead of reading past
        // the end.
        if (i + 1 >= args.size() || !withValue.contains(a))
            return usage(QStringLiteral("Argomento non valido: %1").arg(a));
        const QString v = args[++i];
        if (a == QLatin1String("--xlsx")) {
            // Paths are made absolute at once, so the checks and the writing below use the same
            // file.
            xlsx = QFileInfo(v).absoluteFilePath();
        } else if (a == QLatin1String("--csv")) {
            csv = QFileInfo(v).absoluteFilePath();
        } else if (a == QLatin1String("--cassa")) {
            QString error;
            if (!Console::parseDesk(v, &cassa, &error))
                return usage(error);
        } else {
            // Only the zero-padded form is accepted, so a day or month written with one digit is
            // rejected here.
            data = QDate::fromString(v, QStringLiteral("dd/MM/yyyy"));
            if (!data.isValid())
                return usage(
                    QStringLiteral("Data non valida: \"%1\". Serve una data gg/mm/aaaa.").arg(v));
        }
    }
    // The header table serves both defaults: the operating desk and, through CashDeskWorkingDate,
    // the desk's working date.
    store::Table header(store::kLedora, QStringLiteral("IntestazioneAgenzia"));
    // With no --cassa, the desk is the CassaOperativa field of the header's first row. It is
    // checked with CashDesk::exists because that value is not validated like --cassa.
    if (cassa == 0) {
        header.open();
        header.first();
        cassa = header[QStringLiteral("CassaOperativa")].asInteger();
        header.close();
        if (!CashDesk::exists(cassa))
            return usage(
                QStringLiteral("La cassa operativa (%1) non è una cassa valida: indicare --cassa.")
                    .arg(cassa));
    }
    if (!data.isValid())
        data = CashDeskWorkingDate(header, cassa);
    // the files are looked at before anything is computed
    const report::OutputRules rules = report::suiteOutputRules();
    // An option that was not given contributes an empty string, which passes. The first real
    // problem stops the command before anything is computed.
    for (const QString& problem :
         {xlsx.isEmpty() ? QString() : report::fileTargetProblem(xlsx, report::kXlsxFile, rules),
          csv.isEmpty() ? QString() : report::fileTargetProblem(csv, report::kCsvFile, rules)})
        if (!problem.isEmpty()) {
            Console::err() << "Situazione non scritta: " << problem << '\n';
            return kFailed;
        }

    // Declared before dm, so dm is destroyed first and the directory with dm's work tables is
    // deleted only after that, when the function returns.
    QTemporaryDir work;
    if (!work.isValid()) {
        Console::err() << "Impossibile creare la cartella di lavoro temporanea: "
                       << work.errorString() << '\n';
        return kFailed;
    }
    TdmChiusura dm(work.path());
    ClosingCore core(dm);
    // CalcoloSaldi fills dm's TbColonneTmp and TbBanche and returns the figures. The text below
    // and saldiSheet read both.
    const ClosingFigures f = core.CalcoloSaldi(cassa, data);

    QTextStream& o = Console::out();
    o << "Situazione della cassa " << f.Cassa << " in data " << f.DataChiusura
      << (cassa == CashDesk::kMain ? " (casse 1, 2 e 3)" : "") << '\n';

    o << "\nColonne\n";
    // Widths line up with the rows: indent 2 + code 5 + description 31 = 38, then three amounts of
    // 16.
    o << "  " << left(QStringLiteral("Col."), 5) << left(QStringLiteral("Descrizione"), 31)
      << right("Entrate", 16) << right("Uscite", 16) << right("Saldo", 16) << '\n';
    store::Table& col = dm.TbColonneTmp;
    col.open();
    for (col.first(); !col.eof(); col.next())
        o << "  " << left(col[QStringLiteral("Colonna")].asString(), 5)
          << left(col[QStringLiteral("DsCol")].asString(), 31)
          << right(col[QStringLiteral("ColonnaEntrata")].displayText(), 16)
          << right(col[QStringLiteral("ColonnaUscita")].displayText(), 16)
          << right(col[QStringLiteral("SaldoColonna")].displayText(), 16) << '\n';
    col.close();
    // 36 = 5 + 31, so the totals sit under Entrate, Uscite and Saldo.
    o << "  " << left(QStringLiteral("Totale colonne"), 36) << right(f.TotaleEntrate, 16)
      << right(f.TotaleUscite, 16) << right(f.TotaleSaldo, 16) << '\n';

    // 8 characters of "Cassetto" + 33 = 41 = 2 + 23 + 16, so "Lire" ends over the lire amounts of
    // the rows below.
    o << "\nCassetto" << right("Lire", 33) << right("Euro", 16) << '\n';
    o << "  " << left(QStringLiteral("Contanti"), 23) << right(f.ContantiLire, 16)
      << right(f.ContantiEuro, 16) << '\n';
    o << "  " << left(QStringLiteral("Assegni"), 23) << right(f.AssegniLire, 16)
      << right(f.AssegniEuro, 16) << '\n';
    o << "  " << left(QStringLiteral("Totale cassetto"), 23) << right(f.TotaleCassaLire, 16)
      << right(f.TotaleCassaEuro, 16) << '\n';

    o << "\nConti correnti\n";
    // 2 + 10 + 13 + 41 = 66 before the balance; the totals below use 2 + 64 and 66 to end at the
    // same column.
    o << "  " << left(QStringLiteral("ABI CAB"), 10) << left(QStringLiteral("Conto"), 13)
      << left(QStringLiteral("Descrizione"), 41) << right("Saldo", 16) << '\n';
    store::Table& banche = dm.TbBanche;
    banche.open();
    for (banche.first(); !banche.eof(); banche.next())
        o << "  " << left(banche[QStringLiteral("ABICAB")].asString(), 10)
          << left(banche[QStringLiteral("NumeroCC")].asString(), 13)
          << left(banche[QStringLiteral("Descrizione")].asString(), 41)
          << right(banche[QStringLiteral("Saldo")].displayText(), 16) << '\n';
    banche.close();
    o << "  " << left(QStringLiteral("Totale conti correnti"), 64) << right(f.TotaleBanche, 16)
      << '\n';

    o << "\n"
      << left(QStringLiteral("TOTALE GENERALE (lire convertite in euro)"), 66)
      << right(f.TotaleGenerale, 16) << '\n';
    // Flushed before any file is written, so the situation is shown even if writing fails.
    o.flush();
    if (xlsx.isEmpty() && csv.isEmpty())
        return kOk;
    const report::Sheet sheet = saldiSheet(dm, f, cassa);
    QString error;
    // The xlsx is written first; if it fails, the csv is not attempted. Both share one error
    // string.
    if ((!xlsx.isEmpty() && !report::writeXlsx(sheet, xlsx, &error, rules)) ||
        (!csv.isEmpty() && !report::writeCsv(sheet, csv, &error, rules))) {
        Console::err() << "Situazione non scritta: " << error << '\n';
        return kFailed;
    }
    return kOk;
}
