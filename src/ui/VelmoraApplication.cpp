/*
 * The application object records, in order, which top-level windows and dialogs were last
 * activated. When one of them hides, it gives the keyboard to the modal widget or the newest
 * visible window, after the current events have run. Every event delivery is wrapped, so a
 * std::exception thrown by a handler is shown and swallowed. The constructor installs the system
 * services and Qt's Italian translation before any window exists.
 */
#include "VelmoraApplication.h"

#include "ErrorHandler.h"
#include "SystemServices.h"

#include <QLibraryInfo>
#include <QPointer>
#include <QStyleHints>
#include <QTimer>
#include <QTranslator>
#include <QWidget>

VelmoraApplication::VelmoraApplication(int& argc, char** argv) : QApplication(argc, argv) {
    InstallSystemServices();
    LoadQtTranslations();
    // The screens are driven by the keyboard alone: Tab visits every control.
    styleHints()->setTabFocusBehavior(Qt::TabFocusAllControls);
}

bool VelmoraApplication::notify(QObject* receiver, QEvent* event) {
    const QEvent::Type type = event->type();
    if ((type == QEvent::WindowActivate || type == QEvent::Hide) && receiver->isWidgetType()) {
        auto* w = static_cast<QWidget*>(receiver);
        // Only plain windows and dialogs count; popups, tool windows and child widgets are
        // ignored.
        if (w->isWindow() && (w->windowType() == Qt::Window || w->windowType() == Qt::Dialog)) {
            if (type == QEvent::WindowActivate) {
                // Removing and then appending moves w to the end without duplicates. Removing
                // nullptr drops entries whose window was destroyed.
                activated_.removeAll(w);
                activated_.removeAll(nullptr);
                activated_.append(w);
            } else {
                // The zero-delay timer runs keepKeyboard only after the Hide has finished and Qt
                // has had the chance to activate another window.
                QTimer::singleShot(0, this, &VelmoraApplication::keepKeyboard);
            }
        }
    }
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        ErrorHandler::show(e);
    }
    // After a handled exception the event counts as not handled.
    return false;
}

void VelmoraApplication::keepKeyboard() {
    // If some window is already active, nothing is changed.
    if (activeWindow())
        return;
    QWidget* target = activeModalWidget();
    // The list is scanned newest first and only when there is no modal widget; minimized or hidden
    // windows are skipped.
    for (auto it = activated_.crbegin(); !target && it != activated_.crend(); ++it)
        if (*it && (*it)->isVisible() && !(*it)->isMinimized())
            target = *it;
    if (!target)
        return;
    target->activateWindow();
    setActiveWindow(target);
    if (QWidget* field = target->focusWidget(); field && field->isVisible() && field->isEnabled())
        field->setFocus(Qt::ActiveWindowFocusReason);
}

bool VelmoraApplication::LoadQtTranslations() {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return false;
    // The translator is a child of the application, so when that application is destroyed the
    // pointer becomes null and a new application loads its own. A second call in the same
    // application returns true without loading again.
    static QPointer<QTranslator> installed; // goes with the application that owns it
    if (installed)
        return true;
    auto* qt = new QTranslator(app);
    if (!qt->load(QStringLiteral("qtbase_it"),
                  QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        // A failed load deletes the translator and installs nothing.
        delete qt;
        return false;
    }
    QCoreApplication::installTranslator(qt);
    installed = qt;
    return true;
}
