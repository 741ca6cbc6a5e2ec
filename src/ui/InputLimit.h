#pragma once
#include <QString>

class QLineEdit;

// A bounded text field takes characters up to its maximum length and no further: a character
// or a pasted text that does not fit is met with the system's beep, so nothing the cashier
// types is lost without a sign.
namespace InputLimit {

// How many characters the field can still take in place of its selection; -1: no bound.
int room(const QLineEdit* field);
// True, after the beep, when `typed` does not fit in the field.
bool overflows(const QLineEdit* field, const QString& typed);
// The system's beep (QApplication::beep), or what a BeepCounter counts in its place.
void beep();

// For tests: counts the beeps instead of sounding them while it lives.
class BeepCounter {
public:
    BeepCounter();
    ~BeepCounter();
    BeepCounter(const BeepCounter&) = delete;
    BeepCounter& operator=(const BeepCounter&) = delete;
    int count = 0;

private:
    BeepCounter* previous_;
};

} // namespace InputLimit
