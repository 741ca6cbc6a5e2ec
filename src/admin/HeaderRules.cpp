/*
 * Checks text typed for an agency header field and turns it into a typed value, and turns a stored
 * header value back into text of the form that check accepts. checkedHeaderValue picks its rules
 * from the field's type and then adds rules keyed on particular field names. Every refusal goes
 * through one local lambda, which fills *error and returns an invalid QVariant. headerValueText
 * goes the other way: it gives empty text for a missing value and reformats stored ISO dates and
 * numbers.
 */
#include "HeaderRules.h"

#include "CashDesk.h"
#include "NemboLib.h"
#include "store/Format.h"

#include <QDate>
#include <QLocale>
#include <QRegularExpression>
#include <QTime>

#include <cmath>

QVariant checkedHeaderValue(const store::FieldDef& f, const QString& text, QString* error) {
    const QString name = f.name;
    // Writes through error without a null check, so every caller must pass a valid pointer; the
    // invalid QVariant returned is how a caller tells a refusal from a value.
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
        // The length is counted in QString (UTF-16) units and compared with the field's declared
        // size; an exact fit passes.
        if (text.size() > f.size)
            return fail(QStringLiteral("Il campo contiene al massimo %1 caratteri.").arg(f.size));
        // Built once and anchored at both ends, so "2024" passes while "24", "02024" or " 2024"
        // fail; these two fields are not trimmed first.
        static const QRegularExpression fourDigits(QStringLiteral("^[0-9]{4}$"));
        if ((name == QLatin1String("MastroContoAgenti") || name == QLatin1String("AnnoDiLavoro")) &&
            !fourDigits.match(text).hasMatch())
            return fail(QStringLiteral("Servono quattro cifre."));
        // the programs compare these with the exact text "SI"
        if (name == QLatin1String("FlagCoge") || name == QLatin1String("FlagLettore")) {
            // Blanks and letter case are forgiven, so " si " is accepted and stored as "SI"; the
            // normalised text is what gets returned.
            const QString flag = text.trimmed().toUpper();
            if (flag != QLatin1String("SI") && flag != QLatin1String("NO"))
                return fail(QStringLiteral("Valori ammessi: SI o NO."));
            return flag;
        }
        // Any other string field is returned exactly as typed, blanks included.
        return text;
    }
    case store::FieldType::Integer:
    case store::FieldType::AutoInc: {
        bool ok = false;
        // Text that is not a whole number, such as "1,5", or that lies outside int fails to
        // convert and leaves ok false.
        const int v = text.trimmed().toInt(&ok);
        if (!ok)
            return fail(QStringLiteral("Serve un numero intero."));
        if (name == QLatin1String("CassaOperativa") && !CashDesk::exists(v))
            return fail(QStringLiteral("Le casse sono 1, 2, 3, 4 e 9."));
        // Every field whose name starts with NumRegCassa must lie in [0, kMaxRegistrationNumber);
        // the upper bound itself is refused.
        if (name.startsWith(QLatin1String("NumRegCassa")) && v < 0)
            return fail(QStringLiteral("Il contatore non può essere negativo."));
        if (name.startsWith(QLatin1String("NumRegCassa")) && v >= kMaxRegistrationNumber)
            return fail(QStringLiteral("Il contatore deve restare sotto il numero massimo di "
                                       "registrazione (%1).")
                            .arg(kMaxRegistrationNumber));
        // Both ends are inclusive: 1 and 256 pass, 0 and 257 fail.
        if (name == QLatin1String("PortaCom") && (v < 1 || v > 256))
            return fail(QStringLiteral("Le porte seriali vanno da 1 a 256."));
        return v;
    }
    case store::FieldType::Float: {
        // plain digits with at most two decimals: what the suite shows and reads back
        static const QRegularExpression plain(QStringLiteral("^[0-9]{1,9}([.,][0-9]{1,2})?$"));
        const QString t = text.trimmed();
        bool ok = plain.match(t).hasMatch();
        // When the shape check fails, the conversion is skipped and ok stays false. Otherwise a
        // point is turned into a comma first, so "1936.27" and "1936,27" reach strToFloat as the
        // same text.
        const double v = ok ? store::strToFloat(QString(t).replace('.', ','), &ok) : 0.0;
        // The isfinite test also catches a conversion that reports success but yields infinity or
        // NaN.
        if (!ok || !std::isfinite(v))
            return fail(
                QStringLiteral("Serve un numero con al più due decimali, per esempio 1936,27."));
        // Zero is refused, so "0" and "0,00" fail here even though they pass the shape check.
        if (name == QLatin1String("ValoreEuro") && v <= 0)
            return fail(
                QStringLiteral("Il valore dell'euro in lire deve essere maggiore di zero."));
        return v;
    }
    case store::FieldType::Date: {
        static const QRegularExpression shape(QStringLiteral("^[0-9]{1,2}/[0-9]{1,2}/[0-9]{4}$"));
        // The regex fixes only the shape; strToDate decides the order of day and month. The year
        // test refuses years such as 0999, which the four-digit shape alone would let through.
        const QDate d = store::strToDate(text.trimmed());
        if (!shape.match(text.trimmed()).hasMatch() || !d.isValid() || d.year() < 1000 ||
            d.year() > 9999)
            return fail(QStringLiteral("Serve una data gg/mm/aaaa, con l'anno di quattro cifre."));
        return d;
    }
    case store::FieldType::Time: {
        const QTime t = store::strToTime(text.trimmed());
        // No shape check is done here: validity rests wholly on what strToTime parses.
        if (!t.isValid())
            return fail(QStringLiteral("Serve un'ora hh:mm:ss."));
        return t;
    }
    // Every Boolean field is refused, whatever the text.
    case store::FieldType::Boolean:
        return fail(QStringLiteral("Campo non modificabile da qui."));
    }
    // Reached only for a type value the switch does not list; it yields an invalid value and
    // leaves *error untouched.
    return {};
}

QString headerValueText(const store::FieldDef& f, const QVariant& stored) {
    // Both an invalid and a null QVariant give empty text.
    if (!stored.isValid() || stored.isNull())
        return {};
    switch (f.type) {
    case store::FieldType::Date: {
        // kept as yyyy-MM-dd: shown as typed, any other text as it is
        const QDate d = QDate::fromString(stored.toString(), Qt::ISODate);
        return d.isValid() && stored.toString().size() == 10 ? store::dateToStr(d)
                                                             : stored.toString();
    }
    case store::FieldType::Float:
        // Only real numeric storage gets the shortest round-trip form; QString::number uses the C
        // locale, so 1936.27 comes back as "1936.27", a form the Float check accepts.
        if (stored.typeId() == QMetaType::Double || stored.typeId() == QMetaType::LongLong)
            return QString::number(stored.toDouble(), 'g', QLocale::FloatingPointShortest);
        // A number stored as text is given back as that text.
        return stored.toString();
    default:
        return stored.toString();
    }
}
