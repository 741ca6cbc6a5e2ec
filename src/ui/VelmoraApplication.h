#pragma once
#include <QApplication>
#include <QList>
#include <QPointer>

// The programs' application object. An error of the table store that escapes an event
// handler is shown in the standard error box and the program goes on. When a window of the
// program closes and no window is left active (without a window manager nobody activates
// one), the window active before it takes the keyboard back, with the control that had its
// focus: the keys that follow are not lost.
class VelmoraApplication : public QApplication {
    Q_OBJECT
public:
    VelmoraApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;

    // Qt's own texts (the print dialog, the standard buttons of message and file dialogs) in
    // Italian whatever the system's language, as the suite is Italian: installs Qt's Italian
    // translation into the running application. False when it is not installed (the texts
    // stay English). Every program does it at start; a test with its own application object
    // may call it.
    static bool LoadQtTranslations();

private:
    void keepKeyboard();
    QList<QPointer<QWidget>> activated_; // windows in the order they were last activated
};
