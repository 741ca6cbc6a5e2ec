#include "DmFusione.h"
#include "FrmFusione.h"

#include "ErrorHandler.h"
#include "VelmoraApplication.h"

#include "foundation/StartupGuard.h"

#include <memory>

int main(int argc, char** argv) {
    VelmoraApplication app(argc, argv);
    // Held while the program runs, so the command-line merge does not use the alias meanwhile.
    ProgramLock lock(TFrmFusione::kTitolo);
    lock.acquire();

    std::unique_ptr<TDmFusione> dm;
    std::unique_ptr<TFrmFusione> window;
    const bool ok = ErrorHandler::guard([&] {
        dm = std::make_unique<TDmFusione>();
        window = std::make_unique<TFrmFusione>(dm.get());
    });
    if (!ok)
        return 1;
    if (window->AvvioRifiutato())
        return 0;
    window->show();
    window->activateWindow();
    const int rc = app.exec();
    window.reset();
    dm.reset(); // deletes the alias Fusione
    return rc;
}
