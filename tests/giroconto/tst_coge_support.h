#pragma once
// Helpers of the accounting-link GUI tests: keys to the focused widget and answers to the
// modal windows that open on top of a running one.
#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QtTest>
#include <functional>

namespace cogetest {

inline QWidget* focused() { return QApplication::focusWidget(); }
inline QString focusName() { return focused() ? focused()->objectName() : QStringLiteral("<none>"); }
inline void press(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::keyClick(focused(), Qt::Key(key), mods);
}
inline void type(const QString& text) { QTest::keyClicks(focused(), text); }

// Runs `step` as soon as a modal window other than `below` is the active modal one.
inline void whenModal(QWidget* below, std::function<void(QWidget*)> step) {
    auto* timer = new QTimer;
    timer->setInterval(10);
    QPointer<QWidget> under(below);
    QObject::connect(timer, &QTimer::timeout, [timer, under, step] {
        QWidget* m = QApplication::activeModalWidget();
        if (!m || m == under.data())
            return;
        timer->stop();
        timer->deleteLater();
        // the keys go to the focused widget: wait until the new window has taken the focus
        for (int i = 0; i < 300 && QApplication::activeWindow() != m; ++i)
            QTest::qWait(10);
        step(m);
    });
    timer->start();
}

// Waits until `w` is the active window again (after a list on top of it closed).
inline bool backTo(QWidget* w) {
    for (int i = 0; i < 300 && QApplication::activeWindow() != w; ++i)
        QTest::qWait(10);
    return QApplication::activeWindow() == w;
}

// Plays `script` inside the modal loop that `run` starts; a window the script left open is
// closed afterwards so the test cannot hang, and that counts as a failure.
inline bool playModal(QWidget* dialog, const std::function<void()>& script, const std::function<void()>& run) {
    bool leftOpen = false;
    QTimer::singleShot(0, [&] {
        if (!QTest::qWaitForWindowActive(dialog))
            dialog->activateWindow();
        script();
        if (dialog->isVisible()) {
            leftOpen = true;
            // close whatever is still open on top, then the dialog itself
            while (QWidget* m = QApplication::activeModalWidget()) {
                m->close();
                if (m == dialog)
                    break;
            }
            dialog->close();
        }
    });
    run();
    return !leftOpen;
}

} // namespace cogetest
