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

#include <QDate>
#include <QTemporaryDir>

int SaldiCommand(const QStringList& args);

namespace {

constexpr int kOk = 0, kFailed = 1, kUsage = 2;

int usage(const QString& why) {
    QTextStream& e = Console::err();
    if (!why.isEmpty())
        e << why << '\n';
    e << "Uso: cassa-admin saldi [--cassa N] [--data GG/MM/AAAA]\n"
         "  senza --cassa: la cassa operativa; senza --data: la data di lavoro della cassa\n";
    return kUsage;
}

QString left(const QString& s, int w) {
    return s.leftJustified(w, QLatin1Char(' '), true);
}
QString right(const QString& s, int w) {
    return s.rightJustified(w);
}

} // namespace

int SaldiCommand(const QStringList& args) {
    int cassa = 0;
    QDate data;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (i + 1 >= args.size() || (a != QLatin1String("--cassa") && a != QLatin1String("--data")))
            return usage(QStringLiteral("Argomento non valido: %1").arg(a));
        const QString v = args[++i];
        if (a == QLatin1String("--cassa")) {
            QString error;
            if (!Console::parseDesk(v, &cassa, &error))
                return usage(error);
        } else {
            data = QDate::fromString(v, QStringLiteral("dd/MM/yyyy"));
            if (!data.isValid())
                return usage(
                    QStringLiteral("Data non valida: \"%1\". Serve una data gg/mm/aaaa.").arg(v));
        }
    }
    store::Table header(store::kLedora, QStringLiteral("IntestazioneAgenzia"));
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

    QTemporaryDir work;
    if (!work.isValid()) {
        Console::err() << "Impossibile creare la cartella di lavoro temporanea: "
                       << work.errorString() << '\n';
        return kFailed;
    }
    TdmChiusura dm(work.path());
    ClosingCore core(dm);
    const ClosingFigures f = core.CalcoloSaldi(cassa, data);

    QTextStream& o = Console::out();
    o << "Situazione della cassa " << f.Cassa << " in data " << f.DataChiusura
      << (cassa == CashDesk::kMain ? " (casse 1, 2 e 3)" : "") << '\n';

    o << "\nColonne\n";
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
    o << "  " << left(QStringLiteral("Totale colonne"), 36) << right(f.TotaleEntrate, 16)
      << right(f.TotaleUscite, 16) << right(f.TotaleSaldo, 16) << '\n';

    o << "\nCassetto" << right("Lire", 33) << right("Euro", 16) << '\n';
    o << "  " << left(QStringLiteral("Contanti"), 23) << right(f.ContantiLire, 16)
      << right(f.ContantiEuro, 16) << '\n';
    o << "  " << left(QStringLiteral("Assegni"), 23) << right(f.AssegniLire, 16)
      << right(f.AssegniEuro, 16) << '\n';
    o << "  " << left(QStringLiteral("Totale cassetto"), 23) << right(f.TotaleCassaLire, 16)
      << right(f.TotaleCassaEuro, 16) << '\n';

    o << "\nConti correnti\n";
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
    o.flush();
    return kOk;
}
