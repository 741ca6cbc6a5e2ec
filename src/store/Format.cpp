/*
 * Converts numbers, dates and times to and from the Italian texts of the screens. The stored forms
 * yyyy-MM-dd and HH:mm:ss are read by a fast digit-by-digit path before the general parsers are
 * tried. It also finds control characters and escapes them for messages. formatFloat hands its
 * picture pattern to the report number formatter, and visibleText asks hasControlCharacters about
 * each single character, so the two agree on what counts as a control character.
 */
#include "Format.h"

#include "report/NumberFormat.h"

#include <QLocale>
#include <QRegularExpression>
#include <QStringList>

namespace store {

QString formatFloat(const QString& pattern, double value) {
    return report::formatNumber(pattern, value);
}

QString floatToStr(double value) {
    // Fifteen significant digits hide binary noise, so 0.1+0.2 shows "0,3"; an exponent form such
    // as 1e+20 is replaced by fixed notation with two decimals, "100000000000000000000,00".
    QString s = QString::number(value, 'g', 15);
    if (s.contains('e') || s.contains('E'))
        s = QString::number(value, 'f', 2);
    s.replace('.', ',');
    return s;
}

double strToFloat(const QString& text, bool* ok) {
    QString t = text.trimmed();
    // A comma marks the Italian form, so its dots are thousands separators: "1.234,50" becomes
    // "1234.50". Without a comma the dot is the decimal point, so "1.234" reads as 1.234.
    if (t.contains(',')) {
        t.remove('.');
        t.replace(',', '.');
    }
    bool good = false;
    const double v = t.toDouble(&good);
    if (ok)
        *ok = good;
    // A text that is no number gives 0.0.
    return good ? v : 0.0;
}

QString dateToStr(const QDate& d) {
    return d.isValid() ? d.toString(QStringLiteral("dd/MM/yyyy")) : QString();
}

namespace {
// digits of s from `from`, `n` of them; -1 when one is not a digit
int digitsAt(const QString& s, int from, int n) {
    int v = 0;
    for (int i = from; i < from + n; ++i) {
        // The caller has checked the length, so every index read here is in range.
        const QChar c = s[i];
        if (c < '0' || c > '9')
            return -1;
        v = v * 10 + (c.unicode() - '0');
    }
    return v;
}
} // namespace

QDate strToDate(const QString& text) {
    // the stored form, yyyy-MM-dd, read without the general date parser (every row read has it)
    if (text.size() == 10 && text[4] == '-' && text[7] == '-') {
        const int y = digitsAt(text, 0, 4), m = digitsAt(text, 5, 2), d = digitsAt(text, 8, 2);
        // An impossible day such as 2023-02-30 gives an invalid QDate here, without falling
        // through to the general parser.
        if (y >= 0 && m >= 0 && d >= 0)
            return QDate(y, m, d);
    }
    const QString t = text.trimmed();
    // '/', '.' and '-' all separate, day first: "5.3.24" and "05-03-2024" both read as 5 March
    // 2024.
    const QStringList parts = t.split(QRegularExpression(QStringLiteral("[/.\\-]")));
    if (parts.size() != 3)
        return {};
    bool a = false, b = false, c = false;
    const int day = parts[0].toInt(&a), month = parts[1].toInt(&b);
    int year = parts[2].toInt(&c);
    if (!a || !b || !c)
        return {};
    // A year of one or two digits counts from 2000: "1/2/99" gives 2099.
    if (parts[2].size() <= 2)
        year += 2000;
    return QDate(year, month, day);
}

QString timeToStr(const QTime& t) {
    return t.isValid() ? t.toString(QStringLiteral("HH:mm:ss")) : QString();
}

QTime strToTime(const QString& text) {
    if (text.size() == 8 && text[2] == ':' && text[5] == ':') {
        const int h = digitsAt(text, 0, 2), m = digitsAt(text, 3, 2), sec = digitsAt(text, 6, 2);
        if (h >= 0 && m >= 0 && sec >= 0)
            return QTime(h, m, sec);
    }
    QTime t = QTime::fromString(text.trimmed(), QStringLiteral("HH:mm:ss"));
    if (!t.isValid())
        t = QTime::fromString(text.trimmed(), QStringLiteral("H:mm"));
    return t;
}

bool hasControlCharacters(const QString& text) {
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // C0 controls (which include tab, CR and LF), DEL together with the C1 block 0x80–0x9F,
        // and the Unicode line and paragraph separators.
        if (u < 0x20 || (u >= 0x7f && u <= 0x9f) || u == 0x2028 || u == 0x2029)
            return true;
    }
    return false;
}

QString visibleText(const QString& text) {
    QString out;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == '\n')
            out += QLatin1String("\\n");
        else if (u == '\r')
            out += QLatin1String("\\r");
        else if (u == '\t')
            out += QLatin1String("\\t");
        else if (hasControlCharacters(QString(c)))
            out += QStringLiteral("\\x%1").arg(int(u), u > 0xff ? 4 : 2, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

} // namespace store
