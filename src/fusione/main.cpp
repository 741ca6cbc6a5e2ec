#include "DmFusione.h"
#include "FrmFusione.h"

#include "ProgramStart.h"

int main(int argc, char** argv) {
    // Holds its lock while it runs, so the command-line merge does not use the alias
    // meanwhile. Only the main desk merges: elsewhere the window has warned and the program
    // ends.
    StartRules rules;
    rules.needsMenu = false;
    rules.exclusive = false;
    rules.titleAndHelp = false;
    rules.refused = [](QWidget* w) { return static_cast<TFrmFusione*>(w)->AvvioRifiutato(); };
    return RunProgram(
        argc, argv, TFrmFusione::kTitolo,
        [] {
            ProgramParts p;
            auto* dm = new TDmFusione;
            p.dataModule.reset(dm); // deleted after the window: it drops the alias Fusione
            p.window = std::make_unique<TFrmFusione>(dm);
            return p;
        },
        rules);
}
