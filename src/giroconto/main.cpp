/*
 * Starts Giro/Conto Finanziario: RunProgram receives the title and a factory that builds the data
 * module and then the window on it.
 */
#include "DmGiroContoFinanziario.h"
#include "FrmGiroContoFinanziario.h"

#include "ProgramStart.h"

int main(int argc, char** argv) {
    return RunProgram(argc, argv, QStringLiteral("Giro/Conto Finanziario"), [] {
        ProgramParts p;
        auto* dm = new TDmGiroContoFinanziario;
        p.dataModule.reset(dm);
        p.window = std::make_unique<TFrmGiroContoFinanziario>(dm);
        return p;
    });
}
