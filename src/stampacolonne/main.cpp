#include "DmStampaColonne.h"
#include "FrmStampaColonne.h"

#include "ProgramStart.h"

int main(int argc, char** argv) {
    // runs beside the other programs; it only holds its title, so the suite sees it running
    StartRules rules;
    rules.needsMenu = false;
    rules.exclusive = false;
    return RunProgram(
        argc, argv, QStringLiteral("Stampa colonne"),
        [&] {
            // "S" as the first parameter: the lines come from the history archives
            const bool history = argc > 1 && qstrcmp(argv[1], "S") == 0;
            ProgramParts p;
            auto* dm = new TDmStampaColonne(history);
            p.dataModule.reset(dm);
            p.window = std::make_unique<TFrmStampaColonne>(dm);
            return p;
        },
        rules);
}
