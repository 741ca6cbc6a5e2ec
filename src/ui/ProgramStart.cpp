/*
 * Runs the start-up sequence shared by the suite's programs around a caller-supplied build
 * function. The application object comes first, then the guard checks, the program lock, title and
 * help, the guarded build, and last the event loop.
 */
#include "ProgramStart.h"

#include "ErrorHandler.h"
#include "Help.h"
#include "VelmoraApplication.h"

#include "foundation/NemboLib.h"
#include "foundation/StartupGuard.h"

int RunProgram(int& argc, char** argv, const QString& title,
               const std::function<ProgramParts()>& build, const StartRules& rules) {
    VelmoraApplication app(argc, argv);

    // the menu must run, and neither another instance nor a sibling
    if (rules.needsMenu && !MenuIsLoaded())
        return 0;
    if (rules.exclusive && OtherProgramRunning(title))
        return 0;
    ProgramLock lock(title);
    if (!lock.acquire() && rules.exclusive) { // started at the same moment as another instance
        ShowStartError(QStringLiteral("Programma già esistente in memoria"));
        return 0;
    }

    if (rules.titleAndHelp) {
        SetApplicationTitle(title);
        QApplication::setApplicationName(title);
        Help::setHelpFile(Help::helpFile());
    }

    ProgramParts parts;
    // A failure inside build is caught by ErrorHandler::guard and ends with 1. A build that leaves
    // the window empty ends with 1 as well.
    if (!ErrorHandler::guard([&] { parts = build(); }) || !parts.window)
        return 1;
    if (rules.refused && rules.refused(parts.window.get()))
        return 0;
    parts.window->show();
    parts.window->activateWindow();
    const int rc = app.exec();
    // The window is destroyed before the data module it works on, while the application object
    // still exists.
    parts.window.reset();
    parts.dataModule.reset();
    return rc;
}
