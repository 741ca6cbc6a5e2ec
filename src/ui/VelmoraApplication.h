#pragma once
#include <QApplication>

// The programs' application object. An error of the table store that escapes an event
// handler is shown in the standard error box and the program goes on.
class VelmoraApplication : public QApplication {
    Q_OBJECT
public:
    VelmoraApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};
