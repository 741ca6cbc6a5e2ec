#include "Console.h"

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
    return cassa == 1 || cassa == 2 || cassa == 3 || cassa == 4 || cassa == 9;
}

bool parseDesk(const QString& text, int* cassa, QString* error) {
    bool ok = false;
    *cassa = text.toInt(&ok);
    if (ok && validDesk(*cassa))
        return true;
    *error = QStringLiteral("Cassa non valida: \"%1\". Le casse sono 1, 2, 3, 4 e 9.").arg(text);
    return false;
}

} // namespace Console
