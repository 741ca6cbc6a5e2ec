#pragma once
#include <QChar>
#include <QString>

class QLineEdit;

// The amount-key rule of the entry fields that take Lire and Euro amounts: the digits, one
// minus sign (only as the first character), one decimal separator, Backspace and Enter pass;
// every other character is discarded. A typed "," or "." becomes the decimal separator unless
// the text already holds a "," or a ".". The text judged is the text as it will be once the
// character is in: a selection the character replaces no longer counts.
namespace AmountKeys {

enum class Verdict {
    Pass,            // the key goes on unchanged
    Discard,         // nothing is inserted
    InsertSeparator, // the decimal separator is inserted instead of the typed character
};

QChar decimalSeparator(); // "," under the Italian settings the suite runs with

// The verdict on one character typed at `position` of `text`, where `text` is the field's text
// without the selection the character replaces. allowDecimal false: integers only (the
// separator is discarded too).
Verdict judge(const QString& text, int position, QChar typed, bool allowDecimal = true);
// The same, typed at the end of `text`.
Verdict judge(const QString& text, QChar typed, bool allowDecimal = true);
// The same, typed into a line edit at its cursor, over its selection.
Verdict judge(const QLineEdit* edit, QChar typed, bool allowDecimal = true);

// Applies the rule to any line edit (Enter then moves on to the next field, like Tab).
void install(QLineEdit* edit, bool allowDecimal = true);

} // namespace AmountKeys
