/*
 * Makes a captioned panel behave like an edit field: focus changes emit entered and exited, and a
 * left press gives it the focus while a release inside emits clicked. A key goes first to
 * OnKeyDown, then out as keyPressed, then to the nearest ControlKeyRouter, and only then to
 * QFrame.
 */
#include "FocusPanel.h"

#include "ControlKeys.h"
#include "ScreenStyle.h"

#include <QFocusEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QStyleHints>

TFocusPanel::TFocusPanel(const QString& caption, QWidget* parent)
    : QFrame(parent), label_(new QLabel(caption, this)) {
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(2);
    setFocusPolicy(Qt::TabFocus); // the left button gives the focus (mousePressEvent)
    // A panel is a tab stop on every platform, not only where Tab visits all controls.
    QGuiApplication::styleHints()->setTabFocusBehavior(Qt::TabFocusAllControls);
    auto* lay = new QHBoxLayout(this);
    lay->setContentsMargins(4, 2, 4, 2);
    lay->addWidget(label_);
    label_->setAlignment(Qt::AlignCenter);
    label_->setFont(ScreenStyle::font(13, true));
    ScreenStyle::setBackground(this, ScreenStyle::bodyColour());
}

QString TFocusPanel::caption() const {
    return label_->text();
}
void TFocusPanel::setCaption(const QString& text) {
    label_->setText(text);
}

void TFocusPanel::setColour(const QColor& background) {
    ScreenStyle::setBackground(this, background);
}
QColor TFocusPanel::colour() const {
    return palette().color(QPalette::Window);
}

void TFocusPanel::focusInEvent(QFocusEvent* e) {
    // Window activation and popups move the focus without the user entering the panel, so they
    // emit nothing; exited follows the same rule.
    QFrame::focusInEvent(e);
    if (e->reason() != Qt::ActiveWindowFocusReason && e->reason() != Qt::PopupFocusReason)
        emit entered();
}

void TFocusPanel::focusOutEvent(QFocusEvent* e) {
    QFrame::focusOutEvent(e);
    if (e->reason() != Qt::ActiveWindowFocusReason && e->reason() != Qt::PopupFocusReason)
        emit exited();
}

void TFocusPanel::mousePressEvent(QMouseEvent* e) {
    // Needed because the focus policy is TabFocus only; other buttons do not give the focus.
    if (e->button() == Qt::LeftButton)
        setFocus(Qt::MouseFocusReason);
    QFrame::mousePressEvent(e);
}

void TFocusPanel::mouseReleaseEvent(QMouseEvent* e) {
    // A release outside the panel, after dragging away, gives no click.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        emit clicked();
    QFrame::mouseReleaseEvent(e);
}

void TFocusPanel::keyPressEvent(QKeyEvent* e) {
    // A key that the screen's handler consumes emits no keyPressed and never reaches the router.
    if (OnKeyDown && OnKeyDown(e))
        return;
    emit keyPressed(e->key());
    // A router that uses the key keeps it from QFrame's default handling.
    if (ControlKeyRouter* grid = ControlKeyRouter::of(this); grid && grid->controlKey(this, e))
        return;
    QFrame::keyPressEvent(e);
}
