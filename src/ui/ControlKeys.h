#pragma once

class QKeyEvent;
class QWidget;

// A container that takes the keys of the controls it holds, after the screen's own handler.
// A control asks the container it sits in without knowing what kind of container it is.
class ControlKeyRouter {
public:
    // The nearest router among the control's parents within its window, or nullptr.
    static ControlKeyRouter* of(const QWidget* control);

    // Key path of a control of the container; true when the key was used.
    virtual bool controlKey(QWidget* from, QKeyEvent* e) = 0;

protected:
    ControlKeyRouter() = default;
    ControlKeyRouter(const ControlKeyRouter&) = default;
    ControlKeyRouter& operator=(const ControlKeyRouter&) = default;
    ~ControlKeyRouter() = default;
};
