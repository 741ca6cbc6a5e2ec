#include "ChequeReaderParser.h"

namespace ChequeReaderParser {

ChequeCodes ParseLine(const QString& line) {
    QString l = line;
    if (l.size() >= 2 && l.at(1) == QLatin1Char('A'))
        l.remove(0, 1);
    ChequeCodes c;
    // mid() stops at the end of the text: a short line gives short or empty codes.
    c.numeroAssegno = l.mid(1, 10);
    c.abi = l.mid(13, 4);
    c.cab = l.mid(17, 5);
    return c;
}

QStringList LineAssembler::feed(const QByteArray& chars, bool stopAfterFirst) {
    QStringList lines;
    for (const char ch : chars) {
        if (ch == '\r' || ch == '\n')
            continue;
        if (ch == 'E') {
            lines.append(buffer_);
            buffer_.clear();
            if (stopAfterFirst)
                break;
            continue;
        }
        buffer_.append(QChar::fromLatin1(ch));
    }
    return lines;
}

} // namespace ChequeReaderParser
