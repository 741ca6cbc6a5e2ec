#include "MenuWindow.h"
#include "VelmoraApplication.h"
#include "foundation/NemboLib.h"
#include "foundation/StartupGuard.h"

int main(int argc, char** argv) {
    VelmoraApplication app(argc, argv);
    ProgramLock lock(QString::fromUtf8(MenuWindow::kTitle));
    if (!lock.acquire()) {
        ShowStartError(QStringLiteral("Programma già esistente in memoria"));
        return 0;
    }
    MenuWindow w(QCoreApplication::applicationDirPath());
    w.show();
    return app.exec();
}
