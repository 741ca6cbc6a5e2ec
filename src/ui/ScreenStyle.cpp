#include "ScreenStyle.h"

#include <QLabel>
#include <QPalette>
#include <QWidget>

namespace ScreenStyle {

QFont font(int pixelHeight, bool bold) {
    QFont f(QStringLiteral("Liberation Sans"));
    f.setStyleHint(QFont::SansSerif);
    f.setPixelSize(pixelHeight);
    f.setBold(bold);
    return f;
}

void setBackground(QWidget* w, const QColor& colour) {
    QPalette p = w->palette();
    p.setColor(QPalette::Window, colour);
    w->setPalette(p);
    w->setAutoFillBackground(true);
}

void styleBodyLabel(QLabel* label, int pixelHeight) {
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, bodyTextColour());
    label->setPalette(p);
    label->setFont(font(pixelHeight, true));
}

void styleLegend(QLabel* label) {
    QPalette p = label->palette();
    p.setColor(QPalette::Window, legendColour());
    p.setColor(QPalette::WindowText, navy());
    label->setPalette(p);
    label->setAutoFillBackground(true);
    label->setFont(font(16, true));
    label->setFrameShape(QFrame::Box);
    label->setLineWidth(1);
}

} // namespace ScreenStyle
