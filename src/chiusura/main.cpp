#include "DmChiusura.h"
#include "FrmChiusura.h"

#include "ErrorHandler.h"
#include "Help.h"
#include "VelmoraApplication.h"

#include "foundation/NemboLib.h"
#include "foundation/StartupGuard.h"

#include <memory>

int main(int argc, char** argv) {
    VelmoraApplication app(argc, argv);
    const QString title = QStringLiteral("Chiusura");

    // Start-up guard: neither another instance nor a sibling of the suite (the giro entry
    // above all: no registration is posted while the day closes).
    if (OtherProgramRunning(title))
        return 0;
    ProgramLock lock(title);
    if (!lock.acquire()) { // started at the same moment as another instance
        ShowStartError(QStringLiteral("Programma già esistente in memoria"));
        return 0;
    }

    SetApplicationTitle(title);
    QApplication::setApplicationName(title);
    Help::setHelpFile(Help::helpFile());

    std::unique_ptr<TdmChiusura> dm;
    std::unique_ptr<TFrmChiusura> window;
    const bool ok = ErrorHandler::guard([&] {
        dm = std::make_unique<TdmChiusura>();
        window = std::make_unique<TFrmChiusura>(dm.get());
    });
    if (!ok)
        return 1;
    window->show();
    window->activateWindow();
    const int rc = app.exec();
    window.reset();
    dm.reset();
    return rc;
}
