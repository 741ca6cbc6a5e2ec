#include "CommandButton.h"

#include "ScreenStyle.h"

CommandButton::CommandButton(const QString& caption, QWidget* parent, const QColor& colour)
    : QPushButton(caption, parent) {
    setFont(ScreenStyle::font(13, true));
    setAutoDefault(false);
    setColour(colour);
}

void CommandButton::setColour(const QColor& colour) {
    colour_ = colour;
    QPalette p = palette();
    p.setColor(QPalette::Button, colour);
    p.setColor(QPalette::ButtonText, colour.lightness() < 128 ? Qt::yellow : Qt::black);
    setPalette(p);
}
