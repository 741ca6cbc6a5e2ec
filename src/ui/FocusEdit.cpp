/*
 * Starts silver on black; on each focus gain it saves the current colours and paints
 * focusedColor_, and on leaving it restores the saved pair.
 */
#include "FocusEdit.h"

#include "ScreenStyle.h"

FocusEdit::FocusEdit(QWidget* parent, InputKind kind) : BaseEdit(parent) {
    setInputKind(kind);
    setColours(ScreenStyle::silver(), Qt::black);
}

void FocusEdit::applyFocusColours() {
    // Saving on every gain keeps colours that were set while unfocused; with changeFontColour_
    // false the text colour stays as saved.
    savedBackground_ = backgroundColour();
    savedText_ = textColour();
    setColours(focusedColor_, changeFontColour_ ? focusedFontColor_ : savedText_);
}

void FocusEdit::applyNoFocusColours() {
    // Invalid until the first focus gain, so leaving before any entry leaves the colours
    // unchanged.
    if (savedBackground_.isValid())
        setColours(savedBackground_, savedText_);
}
