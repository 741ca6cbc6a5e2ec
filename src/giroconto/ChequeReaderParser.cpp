/*
 * Turns the cheque reader's raw characters into lines, then cuts the cheque number, ABI and CAB
 * out of a line by fixed positions. LineAssembler keeps the partial line and a skipping flag
 * between feed calls, so one reading may arrive over several deliveries. ParseLine works on one
 * finished line and keeps no state.
 */
#include "ChequeReaderParser.h"

namespace ChequeReaderParser {

namespace {
bool allDigits(const QString& s, int width) {
    if (s.size() != width)
        return false;
    for (const QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}
} // namespace

ChequeCodes ParseLine(const QString& line) {
    ChequeCodes c;
    if (line.size() > kMaxLineLength) {
        c.error =
            QStringLiteral("Lettura non riuscita: il lettore ha inviato una riga troppo lunga.");
        return c;
    }
    QString l = line;
    if (l.size() >= 2 && l.at(1) == QLatin1Char('A'))
        l.remove(0, 1);
    // A line shorter than 22 characters makes mid return short codes, and allDigits refuses any
    // that fall short of their width.
    const QString numero = l.mid(1, 10), abi = l.mid(13, 4), cab = l.mid(17, 5);
    if (!allDigits(numero, 10) || !allDigits(abi, 4) || !allDigits(cab, 5)) {
        c.error =
            QStringLiteral("Lettura non riuscita: numero dell'assegno, ABI o CAB non leggibili.");
        return c;
    }
    c.valid = true;
    c.numeroAssegno = numero;
    c.abi = abi;
    c.cab = cab;
    return c;
}

QStringList LineAssembler::feed(const QByteArray& chars, bool stopAfterFirst) {
    QStringList lines;
    for (const char ch : chars) {
        if (ch == '\r' || ch == '\n')
            continue;
        if (ch == 'E') {
            // While skipping, an "E" only ends the skip, so the tail of an over-long line never
            // comes out as a second line.
            if (skipping_) {
                skipping_ = false;
                continue;
            }
            lines.append(buffer_);
            buffer_.clear();
            if (stopAfterFirst)
                break;
            continue;
        }
        if (skipping_)
            continue;
        buffer_.append(QChar::fromLatin1(ch));
        // The line is cut at 257 characters, one past kMaxLineLength.
        if (buffer_.size() > kMaxLineLength) {
            lines.append(buffer_);
            buffer_.clear();
            skipping_ = true;
            if (stopAfterFirst)
                break;
        }
    }
    return lines;
}

} // namespace ChequeReaderParser
