#pragma once
// What the window tests share: keys to the focused widget, and the driver that answers a modal
// dialog from a timer polling the event loop the dialog runs.
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QKeyCombination>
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

// A key to the focused widget. Alt+letter accelerators ("&Ok") are shortcuts of the window:
// the key goes through it, and a button pressed by its accelerator clicks when it is released,
// 100 ms later, so the key waits for that click.
inline void key(int k, Qt::KeyboardModifiers m = Qt::NoModifier) {
    QWidget* w = focused();
    QVERIFY2(w, "no widget has the focus");
    if (m & Qt::AltModifier) {
        QTest::keyClick(w->window()->windowHandle(), Qt::Key(k), m);
        QTest::qWait(200);
    } else
        QTest::keyClick(w, Qt::Key(k), m);
}
inline void key(QKeyCombination k) {
    key(int(k.key()), k.keyboardModifiers());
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

// Runs `script` on the first visible active modal widget that `match` accepts, polling every
// 10 ms from the event loop that the modal dialog runs. Lives on the stack of a test (it stops
// with its scope) or, through whenModal, on its own until it has run.
class ModalDriver : public QObject {
public:
    using Match = std::function<bool(QWidget*)>;
    using Script = std::function<void(QWidget*)>;
    enum Option {
        // the script runs once the dialog is the active window and a widget has the focus, as
        // the keys it sends go to the focused widget (after 5 s it runs anyway, and its checks
        // tell what is wrong)
        Ready = 0x1,
        // the dialog is made the active window first, as a click on it would: implies Ready
        Activate = 0x2 | Ready,
        // a dialog the script left open is closed (rejected) afterwards
        CloseAfter = 0x4,
        // the script runs on every dialog that matches, for as long as the driver lives
        Every = 0x8,
    };
    Q_DECLARE_FLAGS(Options, Option)

    ModalDriver(Match match, Script script, Options options = {}, bool deleteWhenDone = false)
        : match_(std::move(match)), script_(std::move(script)), options_(options),
          deleteWhenDone_(deleteWhenDone) {
        timer_.setInterval(10);
        connect(&timer_, &QTimer::timeout, this, &ModalDriver::poll);
        timer_.start();
    }
    bool ran() const { return runs_ > 0; }
    int runs() const { return runs_; }

private:
    void poll() {
        QWidget* w = QApplication::activeModalWidget();
        if (!w || !w->isVisible() || !match_(w))
            return;
        if (options_.testFlag(Ready) && !ready(w))
            return;
        if (!options_.testFlag(Every))
            timer_.stop();
        ++runs_;
        waitingFor_ = nullptr;
        QPointer<QWidget> guard(w);
        script_(w);
        if (options_.testFlag(CloseAfter))
            closeIfOpen(guard);
        if (deleteWhenDone_ && !options_.testFlag(Every))
            deleteLater();
    }
    bool ready(QWidget* w) {
        if (waitingFor_ != w) {
            waitingFor_ = w;
            waitStart_.start();
            if (options_.testFlag(Activate))
                QApplication::setActiveWindow(w);
        }
        if (w->isActiveWindow() && QApplication::focusWidget())
            return true;
        if (waitStart_.elapsed() < 5000)
            return false;
        qWarning("the dialog %s did not become active with a focused widget",
                 qPrintable(w->objectName()));
        return true;
    }
    Match match_;
    Script script_;
    Options options_;
    bool deleteWhenDone_;
    int runs_ = 0;
    QPointer<QWidget> waitingFor_;
    QElapsedTimer waitStart_;
    QTimer timer_;
};
Q_DECLARE_OPERATORS_FOR_FLAGS(ModalDriver::Options)

// The dialogs a driver answers: by objectName, or by class.
inline ModalDriver::Match named(const QString& name) {
    return [name](QWidget* w) { return w->objectName() == name; };
}
template <class T> ModalDriver::Match isA() {
    return [](QWidget* w) { return qobject_cast<T*>(w) != nullptr; };
}
inline ModalDriver::Match anyDialog() {
    return [](QWidget*) { return true; };
}

// A driver that lives until it has run.
inline void whenModal(ModalDriver::Match match, ModalDriver::Script script,
                      ModalDriver::Options options = {}) {
    new ModalDriver(std::move(match), std::move(script), options, true);
}

// The user at the keyboard of the next modal dialog named `name`: it is made active, `script`
// runs with its keys, and the dialog is closed if the script left it open.
inline void whenModal(const QString& name, ModalDriver::Script script) {
    whenModal(named(name), std::move(script), ModalDriver::Activate | ModalDriver::CloseAfter);
}

// Once the next modal dialog is up and has the focus, sends `keys` to its focused widget.
inline void answerModal(const QList<int>& keys) {
    whenModal(
        anyDialog(),
        [keys](QWidget*) {
            for (int k : keys)
                key(k);
        },
        ModalDriver::Ready);
}

} // namespace guitest
