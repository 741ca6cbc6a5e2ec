/*
 * Checks typed or pasted text against a QLineEdit's maxLength and beeps when it would not fit.
 * Each BeepCounter saves the counter before it and restores it when destroyed, so counters nest
 * and beeps go to the innermost one alive.
 */
#include "InputLimit.h"

#include <QApplication>
#include <QLineEdit>

namespace InputLimit {

namespace {
// QLineEdit's length when none was set
constexpr int kUnbounded = 32767;

BeepCounter*& counter() {
    static BeepCounter* c = nullptr;
    return c;
}
} // namespace

int room(const QLineEdit* field) {
    if (!field || field->maxLength() >= kUnbounded)
        return -1;
    // Selected characters are replaced by the input, so they count as room: maxLength 10, text 8,
    // selection 3 leaves 10 - 5 = 5.
    const int kept = int(field->text().size() - field->selectedText().size());
    return qMax(0, field->maxLength() - kept);
}

bool overflows(const QLineEdit* field, const QString& typed) {
    const int left = room(field);
    if (left < 0 || typed.size() <= left)
        return false;
    beep();
    return true;
}

void beep() {
    if (BeepCounter* c = counter())
        ++c->count;
    else
        QApplication::beep();
}

BeepCounter::BeepCounter() : previous_(counter()) {
    counter() = this;
}

BeepCounter::~BeepCounter() {
    counter() = previous_;
}

} // namespace InputLimit
