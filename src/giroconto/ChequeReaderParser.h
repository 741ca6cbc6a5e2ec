#pragma once
#include <QString>
#include <QStringList>

// The cheque reader's line format and the assembling of lines from received characters.
// Both are pure: no port, no table, no widget.
namespace ChequeReaderParser {

// Codes cut from one reader line.
struct ChequeCodes {
    QString numeroAssegno; // 10 characters from position 2
    QString abi;           // 4 characters from position 14
    QString cab;           // 5 characters from position 18
};

// Cuts the codes from a line (terminator already removed). When the second character is
// "A" the first character is dropped before cutting. A short line gives short or empty codes.
ChequeCodes ParseLine(const QString& line);

// Collects received characters into lines: carriage return and line feed are skipped,
// "E" ends a line, every other character is kept.
class LineAssembler {
public:
    // Handles the characters in turn. Returns the lines completed by an "E"; with
    // stopAfterFirst the characters after the first completed line are dropped.
    QStringList feed(const QByteArray& chars, bool stopAfterFirst = false);
    void clear() { buffer_.clear(); }
    const QString& buffer() const { return buffer_; }

private:
    QString buffer_;
};

} // namespace ChequeReaderParser
