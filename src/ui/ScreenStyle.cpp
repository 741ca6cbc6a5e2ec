/*
 * Provides the suite's fonts and background and label styling, and keeps one application-wide
 * focus frame over the focused control. showFocusFrames connects once to
 * QApplication::focusChanged, and every change goes through followFocus. followFocus asks
 * takesFocusFrame whether the new focus widget gets the frame, creates the single FocusFrame the
 * first time one is needed, and tells it to follow that widget or hide. The frame reparents itself
 * to the target's parent and tracks the target through an event filter on it.
 */
#include "ScreenStyle.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPalette>
#include <QPointer>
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
    // Without auto-fill the palette's Window colour is not painted, so the colour change alone
    // would not show.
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

namespace {

// Drawn over the focused control, as its sibling just above it: a frame two pixels wide along
// the control's edge; it takes no input.
class FocusFrame : public QWidget {
public:
    FocusFrame() {
        setObjectName(QStringLiteral("FocusFrame"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

    // Switching targets moves the event filter from the old widget to the new one. A null target
    // hides the frame and leaves no filter installed.
    void follow(QWidget* target) {
        if (target == target_)
            return;
        if (target_)
            target_->removeEventFilter(this);
        target_ = target;
        if (!target_) {
            hide();
            return;
        }
        target_->installEventFilter(this);
        place();
    }
    QWidget* target() const { return target_; }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (watched == target_) {
            switch (e->type()) {
            case QEvent::Move:
            case QEvent::Resize:
            case QEvent::Show:
            case QEvent::Hide:
            case QEvent::ZOrderChange:
            // Each of these can change where the target sits or whether it shows, so the frame is
            // placed again. The event is never consumed.
            case QEvent::ParentChange:
                place();
                break;
            default:
                break;
            }
        }
        return false;
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        QPen pen(focusFrameColour(), 2);
        pen.setJoinStyle(Qt::MiterJoin);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        // A 2 px pen is centred on its path, so insetting the rectangle by one pixel keeps the
        // whole stroke inside the widget.
        p.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
    }

private:
    void place() {
        QWidget* parent = target_ ? target_->parentWidget() : nullptr;
        // A target with no parent widget, or a hidden target, leaves no sibling position to draw
        // in, so the frame hides.
        if (!parent || !target_->isVisible()) {
            hide();
            return;
        }
        if (parentWidget() != parent)
            setParent(parent);
        setGeometry(target_->geometry());
        show();
        // raise() puts the frame above the target among the parent's children, so it paints over
        // the control's edge.
        raise();
    }

    QPointer<QWidget> target_;
};

QPointer<FocusFrame>& frame() {
    // The QPointer becomes null when the frame is deleted with its parent, and followFocus then
    // creates a new frame at the next framed focus.
    static QPointer<FocusFrame> f;
    return f;
}

void followFocus(QWidget* now) {
    if (!now)
        return; // the application lost the activation: the frame stays where it was
    if (now->window()->windowType() == Qt::Popup)
        return; // the list of a drop-down list is open: the frame stays on the list's box
    const bool framed = takesFocusFrame(now);
    // When no frame exists yet and the new focus widget takes none, nothing is created.
    if (!framed && !frame())
        return;
    if (!frame())
        frame() = new FocusFrame;
    frame()->follow(framed ? now : nullptr);
}

} // namespace

bool takesFocusFrame(const QWidget* w) {
    if (!w || w->focusPolicy() == Qt::NoFocus)
        return false;
    if (qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QComboBox*>(w) ||
        qobject_cast<const QAbstractItemView*>(w) || qobject_cast<const QAbstractSpinBox*>(w))
        return true;
    // the suite's edit fields show the focus by their colours; a plain box that takes typing
    // (not the edit part of a drop-down list or of a spin box) shows the frame
    if (const auto* e = qobject_cast<const QLineEdit*>(w))
        return !w->inherits("BaseEdit") && !e->isReadOnly() &&
               !qobject_cast<const QComboBox*>(w->parentWidget()) &&
               !qobject_cast<const QAbstractSpinBox*>(w->parentWidget());
    return false;
}

void showFocusFrames() {
    static QPointer<QApplication> watched;
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    // Watching the same application again would connect focusChanged twice. The QPointer lets a
    // later QApplication be watched once the old one is gone.
    if (!app || watched == app)
        return;
    watched = app;
    QObject::connect(app, &QApplication::focusChanged, app,
                     [](QWidget*, QWidget* now) { followFocus(now); });
    // The widget that already had the focus before the connection gets its frame at once.
    followFocus(QApplication::focusWidget());
}

QWidget* focusFrame() {
    FocusFrame* f = frame();
    return f && f->target() && f->isVisible() ? f : nullptr;
}

} // namespace ScreenStyle
