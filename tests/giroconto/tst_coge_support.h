#pragma once
// Helpers of the accounting-link GUI tests: keys to the focused widget and answers to the
// modal windows that open on top of a running one.
#include "GuiTest.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QtTest>
#include <functional>

namespace cogetest {

using guitest::focused;
using guitest::focusName;
using guitest::type;
inline void press(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    guitest::key(key, mods);
}

// Runs `step` as soon as a modal window other than `below` is the active modal one.
inline void whenModal(QWidget* below, std::function<void(QWidget*)> step) {
    QPointer<QWidget> under(below);
    // the keys go to the focused widget: the step waits until the new window has the focus
    guitest::whenModal([under](QWidget* m) { return m != under.data(); }, std::move(step),
                       guitest::ModalDriver::Ready);
}

// Waits until `w` is the active window again (after a list on top of it closed).
inline bool backTo(QWidget* w) {
    return guitest::waitActive(w);
}

// Plays `script` inside the modal loop that `run` starts; a window the script left open is
// closed afterwards so the test cannot hang, and that counts as a failure.
inline bool playModal(QWidget* dialog, const std::function<void()>& script,
                      const std::function<void()>& run) {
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
