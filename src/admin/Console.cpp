#include "Console.h"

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

} // namespace Console
