#pragma once
#include <QObject>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

// The start of every program of the suite, so that each main.cpp only names its title and
// builds its data module and main window:
//
//   int main(int argc, char** argv) {
//       return RunProgram(argc, argv, QStringLiteral("Giro/Conto Finanziario"), [] {
//           ProgramParts p;
//           auto* dm = new TDmGiroContoFinanziario;
//           p.dataModule.reset(dm);
//           p.window = std::make_unique<TFrmGiroContoFinanziario>(dm);
//           return p;
//       });
//   }

// What a program is made of: its data module and its main window. The window goes first,
// then the data module it works on.
struct ProgramParts {
    std::unique_ptr<QObject> dataModule; // may stay empty
    std::unique_ptr<QWidget> window;
};

// Which steps of the start-up routine a program takes. The default is the full routine.
struct StartRules {
    bool needsMenu = true;    // step 1: ends quietly unless the suite's menu is running
    bool exclusive = true;    // steps 1 and 2: alone among its siblings and other instances
    bool titleAndHelp = true; // steps 3 and 4
    // After the build: true ends the program (0) without showing its window, for a program
    // that finds at start that it must not run here (it has told the user why).
    std::function<bool(QWidget* window)> refused;
};

// Creates the application object and runs the start-up routine:
// 1. guard: ends quietly (0) unless the suite's menu is running, or when a program with this
//    title (or a sibling it excludes) is running already;
// 2. lock: takes the program lock of `title`; when another instance took it at the same
//    moment, shows "Programma già esistente in memoria" and ends (0). A program that is not
//    exclusive still holds its lock, so the suite sees it running;
// 3. title: of the message boxes and of the application;
// 4. help: the suite's help file;
// 5. build, under the general error handler: an error while the parts are made is shown in the
//    standard error box and the program ends (1);
// then shows and activates the window and runs the event loop; returns its exit code. `build`
// runs once the application object exists, so it may read QCoreApplication::arguments().
int RunProgram(int& argc, char** argv, const QString& title,
               const std::function<ProgramParts()>& build, const StartRules& rules = {});
