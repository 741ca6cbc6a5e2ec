/*
 * Starts the general menu from its own executable's folder. When the menu's lock is held
 * elsewhere, it reports the error and exits with 0 without showing the window.
 */
#include "MenuWindow.h"
#include "VelmoraApplication.h"
#include "foundation/NemboLib.h"

int main(int argc, char** argv) {
    VelmoraApplication app(argc, argv);
    SetApplicationTitle(QString::fromUtf8(MenuWindow::kTitle)); // the caption of its questions
    MenuWindow w(QCoreApplication::applicationDirPath());
    if (!w.ownsLock()) {
        ShowStartError(QStringLiteral("Programma già esistente in memoria"));
        return 0;
    }
    w.show();
    return app.exec();
}
