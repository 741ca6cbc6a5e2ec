#include "DmGiroContoFinanziario.h"
#include "FrmGiroContoFinanziario.h"

#include "ErrorHandler.h"
#include "Help.h"
#include "VelmoraApplication.h"

#include "foundation/NemboLib.h"
#include "foundation/StartupGuard.h"
#include "store/StoreError.h"

#include <memory>

int main(int argc, char** argv) {
    VelmoraApplication app(argc, argv);
    const QString title = QStringLiteral("Giro/Conto Finanziario");

    // Start-up guard: the menu must run, and neither another instance nor a sibling.
    if (!MenuIsLoaded() || OtherProgramRunning(title))
        return 0;
    ProgramLock lock(title);
    if (!lock.acquire()) { // started at the same moment as another instance
        ShowStartError(QStringLiteral("Programma già esistente in memoria"));
        return 0;
    }

    SetApplicationTitle(title);
    QApplication::setApplicationName(title);
    Help::setHelpFile(Help::helpFile());

    std::unique_ptr<TDmGiroContoFinanziario> dm;
    std::unique_ptr<TFrmGiroContoFinanziario> window;
    const bool ok = ErrorHandler::guard([&] {
        dm = std::make_unique<TDmGiroContoFinanziario>();
        window = std::make_unique<TFrmGiroContoFinanziario>(dm.get());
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
