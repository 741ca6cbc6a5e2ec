#pragma once
#include <QString>
#include <QVariant>

namespace report {

// Picture formats of printed numbers, Italian separators: '0' a digit always shown, '#' an
// optional digit, ',' thousands grouping (printed '.'), '.' the decimal point (printed ',').
// "#,##0.00" gives "1.234,50" and "0,00"; "#,###" gives "" for 0. Halves round away from zero
// on the value's 15-digit decimal form.
QString formatNumber(const QString& pattern, double value);

// A value as a report prints it: numbers through `format` when one is given (else their
// general form with a decimal comma), dates dd/MM/yyyy, texts as they are; an empty value
// prints `nullText`.
QString displayText(const QVariant& value, const QString& format = {},
                    const QString& nullText = {});

} // namespace report
