#pragma once
#include <QApplication>
#include <QPointer>
#include <QWidget>

namespace report {

// Gives the keyboard back when a window opened on top closes: the window that was active is
// activated again and the control that had the focus gets it back. Without a window manager
// nobody else does it, and the keys that follow would be lost.
class FocusBack {
public:
    FocusBack() : window_(QApplication::activeWindow()), field_(QApplication::focusWidget()) {
        if (!window_ && field_)
            window_ = field_->window();
    }
    ~FocusBack() {
        if (!window_ || !window_->isVisible())
            return;
        window_->activateWindow();
        QApplication::setActiveWindow(window_);
        if (field_ && field_->isVisible() && field_->isEnabled() && field_->window() == window_)
            field_->setFocus(Qt::ActiveWindowFocusReason);
    }
    FocusBack(const FocusBack&) = delete;
    FocusBack& operator=(const FocusBack&) = delete;

private:
    QPointer<QWidget> window_;
    QPointer<QWidget> field_;
};

} // namespace report
