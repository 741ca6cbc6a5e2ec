#pragma once
#include <QChar>
#include <QString>

class QLineEdit;

// The amount-key rule of the entry fields that take Lire and Euro amounts: the digits, one
// minus sign, one decimal separator, Backspace and Enter pass; every other character is
// discarded. A typed "," or "." becomes the decimal separator unless the text already holds
// a "," or a ".".
namespace AmountKeys {

enum class Verdict {
    Pass,            // the key goes on unchanged
    Discard,         // nothing is inserted
    InsertSeparator, // the decimal separator is inserted instead of the typed character
};

QChar decimalSeparator(); // "," under the Italian settings the suite runs with

// The verdict on one typed character, judged on the field's current text.
// allowDecimal false: integers only (the separator is discarded too).
Verdict judge(const QString& text, QChar typed, bool allowDecimal = true);

// Applies the rule to any line edit (Enter then moves on to the next field, like Tab).
void install(QLineEdit* edit, bool allowDecimal = true);

} // namespace AmountKeys
