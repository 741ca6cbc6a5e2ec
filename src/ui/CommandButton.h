#pragma once
#include <QPushButton>

#include "ScreenStyle.h"

// The suite's coloured command button: a caption with its accelerator marked by "&"
// ("&Uscita": Alt+U or a click runs the command) and an optional picture.
class CommandButton : public QPushButton {
    Q_OBJECT
public:
    explicit CommandButton(const QString& caption, QWidget* parent = nullptr,
                           const QColor& colour = ScreenStyle::headerColour());
    void setColour(const QColor& colour);
    QColor colour() const { return colour_; }

private:
    QColor colour_;
};
