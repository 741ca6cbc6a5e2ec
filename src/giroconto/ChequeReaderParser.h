#pragma once
#include <QString>
#include <QStringList>

// The cheque reader's line format and the assembling of lines from received characters.
// Both are pure: no port, no table, no widget.
namespace ChequeReaderParser {

// The longest line a reader sends is a few dozen characters; the assembler keeps at most
// this many, and a longer line is a failed reading.
constexpr int kMaxLineLength = 256;

// Codes cut from one reader line.
struct ChequeCodes {
    bool valid = false;    // the three codes are complete and all digits
    QString error;         // why the reading failed, for the user
    QString numeroAssegno; // 10 digits from position 2
    QString abi;           // 4 digits from position 14
    QString cab;           // 5 digits from position 18
};

// Cuts the codes from a line (terminator already removed). When the second character is
// "A" the first character is dropped before cutting. A line too short, too long, or with
// anything but digits in the codes is a failed reading: valid is false, the codes are empty
// and error tells the user what happened.
ChequeCodes ParseLine(const QString& line);

// Collects received characters into lines: carriage return and line feed are skipped,
// "E" ends a line, every other character is kept. A line that grows past kMaxLineLength
// is handed on at once as it stands (longer than any reading, so ParseLine refuses it) and
// the characters up to its "E" are dropped.
class LineAssembler {
public:
    // Handles the characters in turn. Returns the lines completed by an "E" (or cut for
    // length); with stopAfterFirst the characters after the first completed line are dropped.
    QStringList feed(const QByteArray& chars, bool stopAfterFirst = false);
    void clear() {
        buffer_.clear();
        skipping_ = false;
    }
    const QString& buffer() const { return buffer_; }

private:
    QString buffer_;
    bool skipping_ = false; // the rest of an over-long line
};

} // namespace ChequeReaderParser
