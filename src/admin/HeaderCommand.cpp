#include "AdminCommands.h"
#include "Console.h"

#include "store/Aliases.h"
#include "store/Format.h"
#include "store/Query.h"
#include "store/Schema.h"
#include "store/Table.h"

#include <QRegularExpression>

namespace {

const QString kHeader = QStringLiteral("IntestazioneAgenzia.DB");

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

// The value the text gives for the field, or an empty error text.
QVariant checkedValue(const store::FieldDef& f, const QString& text, QString* error) {
    const QString name = f.name;
    auto fail = [&](const QString& why) {
        *error = QStringLiteral("Valore non valido per %1: \"%2\". %3").arg(name, text, why);
        return QVariant();
    };
    switch (f.type) {
    case store::FieldType::String: {
        if (text.size() > f.size)
            return fail(QStringLiteral("Il campo contiene al massimo %1 caratteri.").arg(f.size));
        static const QRegularExpression fourDigits(QStringLiteral("^[0-9]{4}$"));
        if ((name == QLatin1String("MastroContoAgenti") || name == QLatin1String("AnnoDiLavoro")) &&
            !fourDigits.match(text).hasMatch())
            return fail(QStringLiteral("Servono quattro cifre."));
        return text;
    }
    case store::FieldType::Integer:
    case store::FieldType::AutoInc: {
        bool ok = false;
        const int v = text.trimmed().toInt(&ok);
        if (!ok)
            return fail(QStringLiteral("Serve un numero intero."));
        if (name == QLatin1String("CassaOperativa") && v != 1 && v != 2 && v != 3 && v != 4 &&
            v != 9)
            return fail(QStringLiteral("Le casse sono 1, 2, 3, 4 e 9."));
        if (name.startsWith(QLatin1String("NumRegCassa")) && v < 0)
            return fail(QStringLiteral("Il contatore non può essere negativo."));
        if (name == QLatin1String("PortaCom") && v < 1)
            return fail(QStringLiteral("La prima porta seriale è la 1."));
        return v;
    }
    case store::FieldType::Float: {
        bool ok = false;
        const double v = store::strToFloat(text, &ok);
        if (!ok)
            return fail(QStringLiteral("Serve un numero, per esempio 1936,27."));
        if (name == QLatin1String("ValoreEuro") && v <= 0)
            return fail(
                QStringLiteral("Il valore dell'euro in lire deve essere maggiore di zero."));
        return v;
    }
    case store::FieldType::Date: {
        const QDate d = store::strToDate(text.trimmed());
        if (!d.isValid())
            return fail(QStringLiteral("Serve una data gg/mm/aaaa."));
        return d;
    }
    case store::FieldType::Time: {
        const QTime t = store::strToTime(text.trimmed());
        if (!t.isValid())
            return fail(QStringLiteral("Serve un'ora hh:mm:ss."));
        return t;
    }
    case store::FieldType::Boolean:
        return fail(QStringLiteral("Campo non modificabile da qui."));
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
    const QVariant v = checkedValue(f, text, &error);
    if (!error.isEmpty()) {
        Console::err() << error << "\nNulla è stato modificato. (" << f.name << ": " << typeText(f)
                       << ")\n";
        return ExitFailed;
    }
    store::Transaction tx(store::kLedora, {kHeader});
    store::Table h(store::kLedora, kHeader);
    h.open();
    if (h.isEmpty()) {
        Console::err() << "L'intestazione dell'agenzia è vuota: nulla è stato modificato.\n";
        return ExitFailed;
    }
    h.edit();
    h.fieldByName(f.name).setValue(v);
    h.post();
    tx.commit();
    Console::out() << f.name << " = " << h.fieldByName(f.name).asString() << '\n';
    h.close();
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
