#include "ProgramStart.h"

#include "ErrorHandler.h"
#include "Help.h"
#include "VelmoraApplication.h"

#include "foundation/NemboLib.h"
#include "foundation/StartupGuard.h"

int RunProgram(int& argc, char** argv, const QString& title,
               const std::function<ProgramParts()>& build) {
    VelmoraApplication app(argc, argv);

    // the menu must run, and neither another instance nor a sibling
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

    ProgramParts parts;
    if (!ErrorHandler::guard([&] { parts = build(); }) || !parts.window)
        return 1;
    parts.window->show();
    parts.window->activateWindow();
    const int rc = app.exec();
    parts.window.reset();
    parts.dataModule.reset();
    return rc;
}
