#pragma once
#include <QString>

namespace store {

// The operating system's error `err` (an errno value) in Italian, with the system's own
// words in parentheses: "disco pieno (No space left on device)". 0 gives "errore
// sconosciuto", never the system's "Success".
QString systemErrorText(int err);
// The Italian name alone ("disco pieno"), for a text that adds the system's words itself.
QString systemErrorName(int err);

} // namespace store
