/*
 * Builds the suite's command button: ScreenStyle's font(13, true), never auto-default, and a face
 * colour that decides the caption's colour.
 */
#include "CommandButton.h"

#include "ScreenStyle.h"

CommandButton::CommandButton(const QString& caption, QWidget* parent, const QColor& colour)
    : QPushButton(caption, parent) {
    setFont(ScreenStyle::font(13, true));
    // With auto-default off, Enter in a dialog does not press the button merely because it has the
    // focus.
    setAutoDefault(false);
    setColour(colour);
    ScreenStyle::showFocusFrames();
}

void CommandButton::setColour(const QColor& colour) {
    colour_ = colour;
    QPalette p = palette();
    p.setColor(QPalette::Button, colour);
    // A dark face (lightness under 128) gets the body text colour, any lighter face gets black.
    p.setColor(QPalette::ButtonText,
               colour.lightness() < 128 ? ScreenStyle::bodyTextColour() : QColor(Qt::black));
    // a command that cannot run shows it: a greyed face and caption
    p.setColor(QPalette::Disabled, QPalette::Button, ScreenStyle::grey());
    p.setColor(QPalette::Disabled, QPalette::ButtonText, ScreenStyle::silver());
    setPalette(p);
}
