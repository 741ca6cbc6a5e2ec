/*
 * Paints the focus or no-focus colour pair from the four colour fields, and on Escape puts back
 * entryText_ and selects the whole text.
 */
#include "EditN.h"

TEditN::TEditN(QWidget* parent) : BaseEdit(parent) {
    applyNoFocusColours();
}

void TEditN::applyFocusColours() {
    setColours(colorOnFocus_, fontColorOnFocus_);
}

void TEditN::applyNoFocusColours() {
    setColours(colorOnNotFocus_, fontColorOnNotFocus_);
}

// Each colour setter calls this, so a change shows at once, in the pair that matches the current
// focus.
void TEditN::refreshColours() {
    if (hasFocus())
        applyFocusColours();
    else
        applyNoFocusColours();
}

bool TEditN::escapePressed() {
    if (text() != entryText_)
        setText(entryText_);
    selectAll();
    return true;
}
