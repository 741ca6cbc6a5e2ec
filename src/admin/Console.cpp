/*
 * Streams for the tool's output and errors, each made once on first use, and the check that a
 * --cassa text names a desk.
 */
#include "Console.h"

#include "foundation/CashDesk.h"

#include <QString>
#include <cstdio>

namespace Console {

QTextStream& out() {
    static QTextStream s(stdout);
    return s;
}

QTextStream& err() {
    static QTextStream s(stderr);
    return s;
}

bool validDesk(int cassa) {
    return CashDesk::exists(cassa);
}

bool parseDesk(const QString& text, int* cassa, QString* error) {
    bool ok = false;
    *cassa = text.toInt(&ok);
    // A text that is not a number (toInt gives 0) and a number naming no desk both fall through to
    // the message; *cassa has been overwritten either way.
    if (ok && validDesk(*cassa))
        return true;
    *error = QStringLiteral("Cassa non valida: \"%1\". Le casse sono 1, 2, 3, 4 e 9.").arg(text);
    return false;
}

} // namespace Console
