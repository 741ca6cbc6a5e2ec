#pragma once
// What the window tests share: keys to the focused widget, and the driver that answers a modal
// dialog from a timer polling the event loop the dialog runs.
#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QtTest>

#include <functional>

namespace guitest {

// The objectName of the test's main window, where the focus goes back when nothing has it.
inline QString& homeWindow() {
    static QString name;
    return name;
}

// The focused widget. Offscreen, a window whose modal child closed is not activated again
// by a window manager: when nothing has the focus, the active modal dialog, else the home
// window (or the only visible window), is activated, as the user's click would.
inline QWidget* focused() {
    if (!QApplication::focusWidget()) {
        QWidget* top = QApplication::activeModalWidget();
        if (!top) {
            QWidgetList windows;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->isVisible() && w->windowType() == Qt::Window)
                    windows << w;
            for (QWidget* w : windows)
                if (!homeWindow().isEmpty() && w->objectName() == homeWindow())
                    top = w;
            if (!top && windows.size() == 1)
                top = windows.first();
        }
        if (top)
            QApplication::setActiveWindow(top);
    }
    return QApplication::focusWidget();
}
inline QString focusName() {
    return focused() ? focused()->objectName() : QStringLiteral("<none>");
}

inline void key(int k, Qt::KeyboardModifiers m = Qt::NoModifier) {
    QWidget* w = focused();
    QVERIFY2(w, "no widget has the focus");
    QTest::keyClick(w, Qt::Key(k), m);
}

inline void type(const QString& text) {
    QWidget* w = focused();
    QVERIFY2(w, "no widget has the focus");
    QTest::keyClicks(w, text);
}

// Selects the focused box's text and types over it.
inline void overtype(const QString& text) {
    QWidget* w = focused();
    QVERIFY2(w, "no widget has the focus");
    QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(w, Qt::Key_Backspace);
    QTest::keyClicks(focused(), text);
}

// Waits until `w` is the active window (after a window on top of it closed, or as it opens).
inline bool waitActive(QWidget* w, int ms = 3000) {
    for (int i = 0; i < ms / 10 && QApplication::activeWindow() != w; ++i)
        QTest::qWait(10);
    return QApplication::activeWindow() == w;
}

// Runs `script` once on the first visible active modal widget that `match` accepts, polling
// every 10 ms from the event loop that the modal dialog runs. Lives on the stack of a test (it
// stops with its scope) or, through whenModal, on its own until it has run.
class ModalDriver : public QObject {
public:
    using Match = std::function<bool(QWidget*)>;
    using Script = std::function<void(QWidget*)>;

    ModalDriver(Match match, Script script, bool deleteWhenDone = false)
        : match_(std::move(match)), script_(std::move(script)), deleteWhenDone_(deleteWhenDone) {
        timer_.setInterval(10);
        connect(&timer_, &QTimer::timeout, this, &ModalDriver::poll);
        timer_.start();
    }
    bool ran() const { return ran_; }

private:
    void poll() {
        QWidget* w = QApplication::activeModalWidget();
        if (!w || !w->isVisible() || !match_(w))
            return;
        timer_.stop();
        ran_ = true;
        script_(w);
        if (deleteWhenDone_)
            deleteLater();
    }
    Match match_;
    Script script_;
    bool deleteWhenDone_;
    bool ran_ = false;
    QTimer timer_;
};

// A driver that lives until it has run.
inline void whenModal(ModalDriver::Match match, ModalDriver::Script script) {
    new ModalDriver(std::move(match), std::move(script), true);
}

// Closes `dialog` if a script left it open (a failed check leaves a script early): the test
// must not hang on it.
inline void closeIfOpen(QWidget* dialog) {
    QPointer<QWidget> guard(dialog);
    if (guard && guard->isVisible()) {
        if (auto* d = qobject_cast<QDialog*>(guard.data()))
            d->done(QDialog::Rejected);
        else
            guard->close();
    }
}

} // namespace guitest
