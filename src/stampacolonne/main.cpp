#include "DmStampaColonne.h"
#include "FrmStampaColonne.h"

#include "ErrorHandler.h"
#include "Help.h"
#include "VelmoraApplication.h"

#include "foundation/NemboLib.h"
#include "foundation/StartupGuard.h"

#include <memory>

int main(int argc, char** argv) {
    VelmoraApplication app(argc, argv);
    const QString title = QStringLiteral("Stampa colonne");
    // "S" as the first parameter: the lines come from the history archives
    const bool history = argc > 1 && qstrcmp(argv[1], "S") == 0;

    // the suite sees the program running while it holds its title
    ProgramLock lock(title);
    lock.acquire();
    SetApplicationTitle(title);
    QApplication::setApplicationName(title);
    Help::setHelpFile(Help::helpFile());

    std::unique_ptr<TDmStampaColonne> dm;
    std::unique_ptr<TFrmStampaColonne> window;
    const bool ok = ErrorHandler::guard([&] {
        dm = std::make_unique<TDmStampaColonne>(history);
        window = std::make_unique<TFrmStampaColonne>(dm.get());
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
