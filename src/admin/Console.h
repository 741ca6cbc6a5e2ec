#pragma once
#include <QString>
#include <QTextStream>

// The tool's output: results on standard output, errors on standard error.
namespace Console {
QTextStream& out();
QTextStream& err();

// The desks of an agency: 1, 2, 3, 4 and 9.
bool validDesk(int cassa);
// The desk of a --cassa argument; false with the Italian message in *error when the text is
// not one of them.
bool parseDesk(const QString& text, int* cassa, QString* error);
} // namespace Console
