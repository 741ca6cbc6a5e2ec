#pragma once
#include <QTextStream>

// The tool's output: results on standard output, errors on standard error.
namespace Console {
QTextStream& out();
QTextStream& err();
} // namespace Console
