#pragma once
#include <QDate>
#include <QString>
#include <QTime>

namespace store {

// Italian number and date texts, as the screens and reports show them.
// formatFloat follows the picture patterns the suite uses: "#,##0.00", "#,###", "##0.00",
// "00000", "0.00": '0' a digit that is always shown, '#' an optional digit, ',' thousands
// grouping ('.' in Italian), '.' the decimal separator (',' in Italian). Halves round away
// from zero. A value that shows no digit at all (0 with "#,###") gives an empty text.
QString formatFloat(const QString& pattern, double value);
// General number text: up to 15 significant digits, decimal comma, no grouping.
QString floatToStr(double value);
// Reads "1234,5", "1.234,50", "-3" or "1234.5"; ok is false when the text is no number.
double strToFloat(const QString& text, bool* ok = nullptr);

QString dateToStr(const QDate& d);    // dd/MM/yyyy
QDate strToDate(const QString& text); // dd/MM/yyyy, d/M/yy and yyyy-MM-dd; invalid when not a date
QString timeToStr(const QTime& t);    // HH:mm:ss
QTime strToTime(const QString& text);

// Whether the text holds a control character: a new line, a carriage return, a tab, any
// other character below the blank, DEL, a C1 control or a Unicode line or paragraph
// separator. Such a text is no single line of the registry or a field of the header.
bool hasControlCharacters(const QString& text);
// The text with its control characters written out ("\n", "\t", "\x01"), for messages.
QString visibleText(const QString& text);

} // namespace store
