#include "DmChiusura.h"
#include "FrmChiusura.h"

#include "ProgramStart.h"

int main(int argc, char** argv) {
    // Neither another instance nor a sibling of the suite (the giro entry above all: no
    // registration is posted while the day closes); the menu need not run.
    StartRules rules;
    rules.needsMenu = false;
    return RunProgram(
        argc, argv, QStringLiteral("Chiusura"),
        [] {
            ProgramParts p;
            auto* dm = new TdmChiusura;
            p.dataModule.reset(dm);
            p.window = std::make_unique<TFrmChiusura>(dm);
            return p;
        },
        rules);
}
