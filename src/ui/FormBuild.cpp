/*
 * Factory functions that create parented labels, read-only lines, search hints, legends and entry
 * grids, apply ScreenStyle fonts and colours plus an objectName, and return the new widget. Qt's
 * parent-child tree gives ownership to the parent.
 */
#include "FormBuild.h"

#include "PanelGrid.h"
#include "ScreenStyle.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>

namespace Form {

namespace {
// Shared by both label overloads; a null name leaves the objectName unset.
QLabel* caption(QWidget* parent, const QString& text, int pixelHeight, const char* name) {
    auto* l = new QLabel(text, parent);
    if (name)
        l->setObjectName(QLatin1String(name));
    ScreenStyle::styleBodyLabel(l, pixelHeight);
    return l;
}
} // namespace

QLabel* label(QWidget* parent, const QString& text, const QPoint& at, int pixelHeight,
              const char* name) {
    QLabel* l = caption(parent, text, pixelHeight, name);
    l->move(at);
    // The label is placed at its top-left point and then sized to its text, whereas the rectangle
    // overload keeps r exactly.
    l->adjustSize();
    return l;
}

QLabel* label(QWidget* parent, const QString& text, const QRect& r, int pixelHeight,
              const char* name) {
    QLabel* l = caption(parent, text, pixelHeight, name);
    l->setGeometry(r);
    return l;
}

QLabel* display(QWidget* parent, const char* name, const QRect& r, int pixelHeight,
                const QColor& text) {
    auto* l = new QLabel(parent);
    l->setObjectName(QLatin1String(name));
    // A sunken one-pixel frame and right-aligned bold text at pixelHeight make the label read as a
    // figure.
    l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    l->setLineWidth(1);
    l->setGeometry(r);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    l->setFont(ScreenStyle::font(pixelHeight, true));
    setTextColour(l, text);
    return l;
}

QLineEdit* displayLine(QWidget* parent, const char* name, const QRect& r, const QColor& text,
                       bool bold) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setGeometry(r);
    // Read-only together with NoFocus keeps the line out of editing and out of the Tab order.
    e->setReadOnly(true);
    e->setFocusPolicy(Qt::NoFocus);
    QPalette p = e->palette();
    // Silver base and the chosen text colour are set on a copy of the palette, which is then
    // applied.
    p.setColor(QPalette::Base, ScreenStyle::silver());
    p.setColor(QPalette::Text, text);
    e->setPalette(p);
    e->setFont(ScreenStyle::font(13, bold));
    return e;
}

QLabel* searchHint(QWidget* parent, const char* name, const QRect& r, int pixelHeight) {
    // BaseEdit builds the hint; only its font size and rectangle are set here.
    QLabel* l = BaseEdit::makeSearchHint(parent, QLatin1String(name));
    l->setFont(ScreenStyle::font(pixelHeight));
    l->setGeometry(r);
    return l;
}

QLabel* legend(QWidget* parent, const char* name, const QRect& r, const QString& text) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    ScreenStyle::styleLegend(l);
    l->setGeometry(r);
    return l;
}

PanelGrid* entryGrid(QWidget* parent, const char* name, const QPoint& at, const QSize& panelSize,
                     int rows) {
    auto* g = new PanelGrid(parent);
    g->setObjectName(QLatin1String(name));
    // Insert on and delete off, so rows can only be added; rows sets how many panels are in view.
    g->setAllowInsert(true);
    g->setAllowDelete(false);
    g->setPanelSize(panelSize);
    g->setRowCount(rows);
    g->move(at);
    ScreenStyle::setBackground(g, ScreenStyle::bodyColour());
    return g;
}

void setTextColour(QLabel* label, const QColor& colour) {
    // Only WindowText changes; the rest of the label's palette stays as it was.
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, colour);
    label->setPalette(p);
}

} // namespace Form
