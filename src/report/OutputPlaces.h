#pragma once
#include "Output.h"

namespace report {

// Where the suite's report files may go: never in the folder of an alias of the workstation's
// registry (Ledora, LedoraLocale, LedoraStorico...) nor in its configuration folder, and the
// PDF folder of the settings (PdfDir) is the one folder created when missing.
OutputRules suiteOutputRules();

} // namespace report
