/*
 * Builds output rules that refuse each guarded store folder under its label and let the PdfDir
 * setting's folder be created.
 */
#include "OutputPlaces.h"

#include "foundation/Settings.h"
#include "store/Paths.h"

namespace report {

OutputRules suiteOutputRules() {
    OutputRules rules;
    for (const store::Paths::Guarded& g : store::Paths::guardedFolders())
        rules.refused.push_back({g.folder, g.label});
    rules.creatable = Settings::value(QStringLiteral("PdfDir"));
    return rules;
}

} // namespace report
