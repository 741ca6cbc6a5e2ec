/*
 * Turns values into the text a report prints. formatNumber reads a picture pattern, rounds the
 * value to the pattern's largest count of decimals through roundedDigits, drops optional trailing
 * zeros, pads the integer part, groups it in threes and only then decides the sign. displayText
 * chooses a form by the value's type and sends numbers that have a format to formatNumber.
 */
#include "NumberFormat.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <cmath>

namespace report {

namespace {

// Rounds |v| half away from zero. The value and its scaled form each pass through their 15-digit
// text first, so 1.005 with 2 decimals scales to 100.5, not 100.4999…, and gives "1.01". The sign
// is dropped here; formatNumber adds it back.
QString roundedDigits(double v, int decimals) {
    const double clean = QString::number(std::fabs(v), 'g', 15).toDouble();
    const double scale = std::pow(10.0, decimals);
    const double scaled = std::floor(QString::number(clean * scale, 'g', 15).toDouble() + 0.5);
    return QString::number(scaled / scale, 'f', decimals);
}

bool hasNonZero(const QString& s) {
    for (QChar c : s)
        if (c >= QLatin1Char('1') && c <= QLatin1Char('9'))
            return true;
    return false;
}

} // namespace

QString formatNumber(const QString& pattern, double value) {
    QString pat = pattern;
    // Only the text before a ';' is used as the pattern.
    const int semi = int(pat.indexOf(QLatin1Char(';')));
    if (semi >= 0)
        pat = pat.left(semi);
    const int dot = int(pat.indexOf(QLatin1Char('.')));
    const QString intPart = dot >= 0 ? pat.left(dot) : pat;
    const QString decPart = dot >= 0 ? pat.mid(dot + 1) : QString();
    const bool grouping = intPart.contains(QLatin1Char(','));
    const int minInt = int(intPart.count(QLatin1Char('0')));
    int maxDec = 0, minDec = 0;
    // A '0' raises both counts and a '#' only the optional one. minDec takes maxDec at each '0',
    // so "0#0" gives maxDec 3 and minDec 3.
    for (QChar c : decPart) {
        if (c == QLatin1Char('0'))
            minDec = ++maxDec;
        else if (c == QLatin1Char('#'))
            ++maxDec;
    }
    const QString digits = roundedDigits(value, maxDec);
    QString ip = digits.section(QLatin1Char('.'), 0, 0);
    QString dp = maxDec > 0 ? digits.section(QLatin1Char('.'), 1, 1) : QString();
    while (dp.size() > minDec && dp.endsWith(QLatin1Char('0')))
        dp.chop(1);
    // A lone zero integer disappears when the pattern has no '0' before the point: "#.##" prints
    // 0.5 as ",5".
    if (ip == QLatin1String("0") && minInt == 0)
        ip.clear();
    while (ip.size() < minInt)
        ip.prepend(QLatin1Char('0'));
    // The sign is decided after rounding, so -0.001 with "0.00" prints "0,00" and not "-0,00".
    const bool negative = value < 0 && (hasNonZero(ip) || hasNonZero(dp));
    if (grouping && ip.size() > 3) {
        QString g;
        int n = 0;
        // Digits are copied from the right with a '.' before every third, so "1234567" becomes
        // "1.234.567".
        for (int i = int(ip.size()) - 1; i >= 0; --i) {
            g.prepend(ip[i]);
            if (++n % 3 == 0 && i > 0)
                g.prepend(QLatin1Char('.'));
        }
        ip = g;
    }
    QString out = ip;
    if (!dp.isEmpty())
        out += QLatin1Char(',') + dp;
    if (negative)
        out.prepend(QLatin1Char('-'));
    return out;
}

QString displayText(const QVariant& value, const QString& format, const QString& nullText) {
    if (!value.isValid() || value.isNull())
        return nullText;
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        if (!format.isEmpty())
            return formatNumber(format, value.toDouble());
        // Without a format, floating values get up to 15 significant digits with a comma for the
        // point (2.5 prints "2,5"), and the integer types print whole through toLongLong.
        if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float) {
            QString s = QString::number(value.toDouble(), 'g', 15);
            s.replace(QLatin1Char('.'), QLatin1Char(','));
            return s;
        }
        return QString::number(value.toLongLong());
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("dd/MM/yyyy"));
    case QMetaType::QTime:
        return value.toTime().toString(QStringLiteral("HH:mm:ss"));
    case QMetaType::QDateTime:
        return value.toDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    default:
        return value.toString();
    }
}

} // namespace report
