#include "DmFusione.h"
#include "FrmFusione.h"

#include "ProgramStart.h"

#include "foundation/NemboLib.h"

int main(int argc, char** argv) {
    // Only the main desk merges: elsewhere the window has warned and the program ends. The
    // merge itself holds the agency's lock while it runs.
    StartRules rules;
    rules.needsMenu = false;
    rules.exclusive = false;
    rules.titleAndHelp = false;
    rules.refused = [](QWidget* w) { return static_cast<TFrmFusione*>(w)->AvvioRifiutato(); };
    // the caption of its message boxes (not the program file's name)
    SetApplicationTitle(TFrmFusione::kTitolo);
    return RunProgram(
        argc, argv, TFrmFusione::kTitolo,
        [] {
            ProgramParts p;
            auto* dm = new TDmFusione;
            p.dataModule.reset(dm); // deleted after the window
            p.window = std::make_unique<TFrmFusione>(dm);
            return p;
        },
        rules);
}
