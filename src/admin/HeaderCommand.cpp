#include "AdminCommands.h"
#include "Console.h"

#include "AgencyHeader.h"
#include "NemboLib.h"
#include "store/Aliases.h"
#include "store/Connection.h"
#include "store/Format.h"
#include "store/Query.h"
#include "store/Schema.h"
#include "store/Table.h"

#include <QRegularExpression>

#include <cmath>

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
        *error = QStringLiteral("Valore non valido per %1: \"%2\". %3")
                     .arg(name, store::visibleText(text), why);
        return QVariant();
    };
    switch (f.type) {
    case store::FieldType::String: {
        // a line break or a tab would show up in every screen, report and message
        if (store::hasControlCharacters(text))
            return fail(QStringLiteral("Il testo contiene caratteri di controllo (a capo, "
                                       "tabulazione o simili)."));
        // the closing writes its archives there: a folder of its own, never one where a
        // backup does harm
        if (name == QLatin1String("DirBackUp")) {
            const QString why = BackupFolderProblem(text);
            if (!why.isEmpty())
                return fail(why);
        }
        if (text.size() > f.size)
            return fail(QStringLiteral("Il campo contiene al massimo %1 caratteri.").arg(f.size));
        static const QRegularExpression fourDigits(QStringLiteral("^[0-9]{4}$"));
        if ((name == QLatin1String("MastroContoAgenti") || name == QLatin1String("AnnoDiLavoro")) &&
            !fourDigits.match(text).hasMatch())
            return fail(QStringLiteral("Servono quattro cifre."));
        // the programs compare these with the exact text "SI"
        if (name == QLatin1String("FlagCoge") || name == QLatin1String("FlagLettore")) {
            const QString flag = text.trimmed().toUpper();
            if (flag != QLatin1String("SI") && flag != QLatin1String("NO"))
                return fail(QStringLiteral("Valori ammessi: SI o NO."));
            return flag;
        }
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
        if (name.startsWith(QLatin1String("NumRegCassa")) && v >= kMaxRegistrationNumber)
            return fail(QStringLiteral("Il contatore deve restare sotto il numero massimo di "
                                       "registrazione (%1).")
                            .arg(kMaxRegistrationNumber));
        if (name == QLatin1String("PortaCom") && (v < 1 || v > 256))
            return fail(QStringLiteral("Le porte seriali vanno da 1 a 256."));
        return v;
    }
    case store::FieldType::Float: {
        // plain digits with at most two decimals: what the suite shows and reads back
        static const QRegularExpression plain(QStringLiteral("^[0-9]{1,9}([.,][0-9]{1,2})?$"));
        const QString t = text.trimmed();
        bool ok = plain.match(t).hasMatch();
        const double v = ok ? store::strToFloat(QString(t).replace('.', ','), &ok) : 0.0;
        if (!ok || !std::isfinite(v))
            return fail(
                QStringLiteral("Serve un numero con al più due decimali, per esempio 1936,27."));
        if (name == QLatin1String("ValoreEuro") && v <= 0)
            return fail(
                QStringLiteral("Il valore dell'euro in lire deve essere maggiore di zero."));
        return v;
    }
    case store::FieldType::Date: {
        static const QRegularExpression shape(QStringLiteral("^[0-9]{1,2}/[0-9]{1,2}/[0-9]{4}$"));
        const QDate d = store::strToDate(text.trimmed());
        if (!shape.match(text.trimmed()).hasMatch() || !d.isValid() || d.year() < 1000 ||
            d.year() > 9999)
            return fail(QStringLiteral("Serve una data gg/mm/aaaa, con l'anno di quattro cifre."));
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
    // The header's write lock is taken before anything is read, and only this field is
    // written: a registration posted meanwhile keeps its counter, and a value elsewhere in
    // the row that cannot be read does not stop the change.
    store::Transaction tx(store::kLedora, {kHeader});
    const qint64 rows = store::Connection::forAlias(store::kLedora).rowCount(kHeader);
    if (rows != 1) {
        Console::err() << (rows == 0 ? QStringLiteral("L'intestazione dell'agenzia è vuota")
                                     : QStringLiteral(
                                           "L'intestazione dell'agenzia ha %1 righe invece di una")
                                           .arg(rows))
                       << ": nulla è stato modificato.\n";
        return ExitFailed;
    }
    store::Query q(store::kLedora, QStringLiteral("Update IntestazioneAgenzia Set %1 = :Valore")
                                       .arg(store::quoteIdent(f.name)));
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
