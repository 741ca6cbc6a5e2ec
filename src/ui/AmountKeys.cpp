/*
 * Judges each typed character against the amount-key rule and applies the rule to plain line edits
 * through an event filter. The three judge overloads all end in the positional one. The line-edit
 * overload first takes the selection out of the text and moves the position to the selection's
 * start. The filter turns Enter into Tab, selects the whole text when the field is entered from
 * the keyboard, and inserts the separator itself when the verdict asks for it.
 */
#include "AmountKeys.h"

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>

namespace AmountKeys {

QChar decimalSeparator() {
    return QLatin1Char(',');
}

Verdict judge(const QString& text, int position, QChar typed, bool allowDecimal) {
    // Backspace, Return and newline pass before any other check, so they pass even in front of a
    // minus sign.
    if (typed == QLatin1Char('\b') || typed == QLatin1Char('\r') || typed == QLatin1Char('\n'))
        return Verdict::Pass;
    // nothing goes in front of a minus sign
    if (position <= 0 && text.startsWith(QLatin1Char('-')))
        return Verdict::Discard;
    // Only ASCII digits pass; other Unicode digits fall through to Discard.
    if (typed.isDigit() && typed.unicode() < 128)
        return Verdict::Pass;
    // A minus passes only at position 0 of a text that holds none; a second minus is discarded
    // wherever it is typed.
    if (typed == QLatin1Char('-'))
        return position <= 0 && !text.contains(QLatin1Char('-')) ? Verdict::Pass : Verdict::Discard;
    if (typed == QLatin1Char(',') || typed == QLatin1Char('.')) {
        // Either mark counts as a separator already there, so "1.5" refuses a typed ","; with
        // allowDecimal false both marks are discarded.
        if (!allowDecimal || text.contains(QLatin1Char(',')) || text.contains(QLatin1Char('.')))
            return Verdict::Discard;
        return typed == decimalSeparator() ? Verdict::Pass : Verdict::InsertSeparator;
    }
    return Verdict::Discard;
}

Verdict judge(const QString& text, QChar typed, bool allowDecimal) {
    return judge(text, int(text.size()), typed, allowDecimal);
}

Verdict judge(const QLineEdit* edit, QChar typed, bool allowDecimal) {
    QString text = edit->text();
    int position = edit->cursorPosition();
    // The character replaces the selection. For "12,50" with ",50" selected, "12" is judged at
    // position 2, so a typed "," passes.
    if (edit->hasSelectedText()) {
        position = edit->selectionStart();
        text.remove(position, edit->selectedText().size());
    }
    return judge(text, position, typed, allowDecimal);
}

namespace {
// Filter for line edits that are not the suite's own fields.
class Filter : public QObject {
public:
    // Parented to the edit, so the filter is deleted with it.
    Filter(QLineEdit* edit, bool allowDecimal)
        : QObject(edit), edit_(edit), decimal_(allowDecimal) {}
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::FocusIn) {
            auto* f = static_cast<QFocusEvent*>(e);
            if (f->reason() != Qt::MouseFocusReason && f->reason() != Qt::ActiveWindowFocusReason &&
                f->reason() != Qt::PopupFocusReason)
                QMetaObject::invokeMethod(edit_, &QLineEdit::selectAll, Qt::QueuedConnection);
            return false;
        }
        if (e->type() != QEvent::KeyPress)
            return false;
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            // Enter is swallowed and a Tab key press is sent to the edit in its place.
            QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
            QCoreApplication::sendEvent(edit_, &tab);
            return true;
        }
        // Keys with no text or with Ctrl or Alt held, such as shortcuts, go on unjudged.
        if (k->text().isEmpty() || k->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
            return false;
        const QChar c = k->text().at(0);
        if (!c.isPrint())
            return false;
        switch (judge(edit_, c, decimal_)) {
        case Verdict::Pass:
            return false;
        case Verdict::Discard:
            return true;
        case Verdict::InsertSeparator:
            // A typed "." is swallowed and "," goes in at the cursor, over any selection.
            edit_->insert(QString(decimalSeparator()));
            return true;
        }
        return false;
    }

private:
    QLineEdit* edit_;
    bool decimal_;
};
} // namespace

void install(QLineEdit* edit, bool allowDecimal) {
    edit->installEventFilter(new Filter(edit, allowDecimal));
}

} // namespace AmountKeys
