#include "VelmoraApplication.h"

#include "ErrorHandler.h"
#include "SystemServices.h"

#include <QStyleHints>

VelmoraApplication::VelmoraApplication(int& argc, char** argv) : QApplication(argc, argv) {
    InstallSystemServices();
    // The screens are driven by the keyboard alone: Tab visits every control.
    styleHints()->setTabFocusBehavior(Qt::TabFocusAllControls);
}

bool VelmoraApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        ErrorHandler::show(e);
    }
    return false;
}
