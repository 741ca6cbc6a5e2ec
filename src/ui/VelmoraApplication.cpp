#include "VelmoraApplication.h"

#include "ErrorHandler.h"
#include "SystemServices.h"

#include <QLibraryInfo>
#include <QPointer>
#include <QStyleHints>
#include <QTranslator>

VelmoraApplication::VelmoraApplication(int& argc, char** argv) : QApplication(argc, argv) {
    InstallSystemServices();
    LoadQtTranslations();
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

bool VelmoraApplication::LoadQtTranslations() {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return false;
    static QPointer<QTranslator> installed; // goes with the application that owns it
    if (installed)
        return true;
    auto* qt = new QTranslator(app);
    if (!qt->load(QStringLiteral("qtbase_it"),
                  QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete qt;
        return false;
    }
    QCoreApplication::installTranslator(qt);
    installed = qt;
    return true;
}
