#include "AdminCommands.h"
#include "Console.h"
#include "HeaderRules.h"

#include "AgencyHeader.h"
#include "CashDesk.h"
#include "NemboLib.h"
#include "store/AliasOps.h"
#include "store/Aliases.h"
#include "store/Connection.h"
#include "store/Format.h"
#include "store/Query.h"
#include "store/Schema.h"
#include "store/Table.h"

#include <QRegularExpression>

#include <cmath>

namespace {

const QString kHeader = QStringLiteral("IntestazioneAgenzia");

QString typeText(const store::FieldDef& f) {
    switch (f.type) {
    case store::FieldType::String:
        return QStringLiteral("testo di %1 caratteri").arg(f.size);
    case store::FieldType::Integer:
    case store::FieldType::AutoInc:
        return QStringLiteral("numero intero");
    case store::FieldType::Float:
        return QStringLiteral("numero");
    case store::FieldType::Date:
        return QStringLiteral("data gg/mm/aaaa");
    case store::FieldType::Time:
        return QStringLiteral("ora");
    case store::FieldType::Boolean:
        return QStringLiteral("sì/no");
    }
    return {};
}

int show() {
    store::Table h(store::kLedora, kHeader);
    h.open();
    if (h.isEmpty()) {
        Console::err() << "L'intestazione dell'agenzia è vuota.\n";
        return ExitFailed;
    }
    int width = 0;
    for (int i = 0; i < h.fieldCount(); ++i)
        width = std::max(width, int(h.fields(i).name().size()));
    for (int i = 0; i < h.fieldCount(); ++i) {
        const store::Field& f = h.fields(i);
        Console::out() << f.name().leftJustified(width) << "  " << f.asString() << '\n';
    }
    h.close();
    return ExitOk;
}

int set(const QString& field, const QString& text) {
    const store::TableDef& def = store::Schema::table(kHeader);
    const int i = def.indexOf(field);
    if (i < 0) {
        QStringList names;
        for (const store::FieldDef& f : def.fields)
            names << f.name;
        Console::err() << "Campo sconosciuto: " << field << ". I campi dell'intestazione sono:\n  "
                       << names.join(QStringLiteral(", ")) << '\n';
        return ExitFailed;
    }
    const store::FieldDef& f = def.fields[i];
    QString error;
    // the closing writes its archives there: a folder of its own, never one where a backup does
    // harm (checked here only: an archive's header may name a folder of another machine)
    if (f.name == QLatin1String("DirBackUp") && !store::hasControlCharacters(text)) {
        const QString why = BackupFolderProblem(text);
        if (!why.isEmpty())
            error = QStringLiteral("Valore non valido per %1: \"%2\". %3")
                        .arg(f.name, store::visibleText(text), why);
    }
    QVariant v;
    if (error.isEmpty())
        v = checkedHeaderValue(f, text, &error);
    if (!error.isEmpty()) {
        Console::err() << error << "\nNulla è stato modificato. (" << f.name << ": " << typeText(f)
                       << ")\n";
        return ExitFailed;
    }
    // The header's write lock is taken before anything is read, and only this field is
    // written: a registration posted meanwhile keeps its counter, and a value elsewhere in
    // the row that cannot be read does not stop the change.
    // A counter is checked against the day's registrations, which no posting adds meanwhile.
    const bool counter = f.name.startsWith(QLatin1String("NumRegCassa"));
    store::Transaction tx(store::kLedora, counter
                                              ? QStringList{kHeader, QStringLiteral("Movimenti")}
                                              : QStringList{kHeader});
    const qint64 rows = store::AliasOps::rowCount(store::kLedora, kHeader);
    if (rows != 1) {
        Console::err() << (rows == 0 ? QStringLiteral("L'intestazione dell'agenzia è vuota")
                                     : QStringLiteral(
                                           "L'intestazione dell'agenzia ha %1 righe invece di una")
                                           .arg(rows))
                       << ": nulla è stato modificato.\n";
        return ExitFailed;
    }
    // a counter below a number the desk has already used on its working day: every posting
    // after it would take a number that is there already
    if (counter) {
        const int cassa = f.name.mid(11).toInt();
        const QString dayField = cassa == CashDesk::kSupplementary ? QStringLiteral("DataCassa4")
                                 : cassa == CashDesk::kSuppletivo  ? QStringLiteral("DataCassa9")
                                                                   : QStringLiteral("DataDiLavoro");
        store::Query top(store::kLedora,
                         QStringLiteral("Select Max(m.NumeroRegistrazione) From Movimenti m, "
                                        "IntestazioneAgenzia h Where m.Cassa = :Cassa And "
                                        "m.DataRegistrazione = h.%1")
                             .arg(dayField));
        top.setParam(QStringLiteral("Cassa"), cassa);
        top.open();
        const QVariant used = top.fields(0).value();
        top.close();
        if (!used.isNull() && v.toInt() < used.toInt()) {
            Console::err() << "Valore non valido per " << f.name << ": \"" << text
                           << "\". La cassa " << cassa
                           << " ha già usato nella sua giornata di lavoro i numeri fino a "
                           << used.toInt() << ": il contatore non può scendere sotto "
                           << used.toInt() << ".\nNulla è stato modificato.\n";
            return ExitFailed;
        }
    }
    // a field of the layout: both engines take its name in lower case, the server only so
    store::Query q(store::kLedora, QStringLiteral("Update IntestazioneAgenzia Set %1 = :Valore")
                                       .arg(store::quoteIdent(f.name.toLower())));
    q.setParam(QStringLiteral("Valore"), v);
    q.execSQL();
    tx.commit();
    QString shown;
    switch (f.type) {
    case store::FieldType::Date:
        shown = store::dateToStr(v.toDate());
        break;
    case store::FieldType::Float:
        shown = store::floatToStr(v.toDouble());
        break;
    default:
        shown = v.toString();
    }
    Console::out() << f.name << " = " << shown << '\n';
    return ExitOk;
}

} // namespace

int HeaderCommand(const QStringList& args) {
    if (args.size() == 1 && args[0] == QLatin1String("show"))
        return show();
    if (args.size() == 3 && args[0] == QLatin1String("set"))
        return set(args[1], args[2]);
    Console::err() << "Uso: cassa-admin header show\n     cassa-admin header set CAMPO VALORE\n";
    return ExitUsage;
}
