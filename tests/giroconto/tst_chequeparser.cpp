// The cheque reader's line parser and line assembler, on fixed lines and on random bytes.
#include "ChequeReaderParser.h"

#include <QRandomGenerator>
#include <QtTest>

using namespace ChequeReaderParser;

// Checks ParseLine on fixed lines, LineAssembler on chunked input, and both on random bytes.
class TestChequeParser : public QObject {
    Q_OBJECT
private slots:
    void parseLine_data();
    void parseLine();
    void assembler_data();
    void assembler();
    void assemblerCapsTheBuffer();
    void assemblerStopsAfterFirstLine();
    void randomBytes();
};

void TestChequeParser::parseLine_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("numero"); // empty: a failed reading
    QTest::addColumn<QString>("abi");
    QTest::addColumn<QString>("cab");
    // one leading character, ten digits, two further, four ABI, five CAB, trailing ones
    QTest::newRow("normal") << "X0001234567..030690160099"
                            << "0001234567"
                            << "0306"
                            << "90160";
    QTest::newRow("leading zeros") << "=0000000042ab0306901600zz"
                                   << "0000000042"
                                   << "0306"
                                   << "90160";
    // This line has 21 characters, so the CAB is cut short and the reading fails.
    QTest::newRow("exact 22") << "<1234567890<:30690160"
                              << ""
                              << ""
                              << "";
    // These 22 characters are the fewest that give a reading.
    QTest::newRow("exact 22 with CAB") << "<1234567890<:306901600"
                                       << "1234567890"
                                       << "3069"
                                       << "01600";
    // An "A" in second place drops the first character, so the slices are taken one further on.
    QTest::newRow("second A shifts") << "<A1234567890<:306901600"
                                     << "1234567890"
                                     << "3069"
                                     << "01600";
    // An "A" in first place is just the leading character: position 1 is '1', so there is no
    // shift.
    QTest::newRow("A only first") << "A123456789012306901600"
                                  << "1234567890"
                                  << "3069"
                                  << "01600";
    // anything but digits where the codes are is a failed reading, never a cheque
    QTest::newRow("short") << "<12345"
                           << ""
                           << ""
                           << "";
    QTest::newRow("cut in ABI") << "<1234567890<:30"
                                << ""
                                << ""
                                << "";
    QTest::newRow("single A") << "A"
                              << ""
                              << ""
                              << "";
    QTest::newRow("just A twice") << "AA"
                                  << ""
                                  << ""
                                  << "";
    QTest::newRow("empty") << ""
                           << ""
                           << ""
                           << "";
    QTest::newRow("control byte in number") << QString::fromLatin1("<12345\x01"
                                                                   "7890<:306901600")
                                            << ""
                                            << ""
                                            << "";
    QTest::newRow("high byte in ABI") << QString::fromLatin1("<1234567890<:30\xff"
                                                             "901600")
                                      << ""
                                      << ""
                                      << "";
    QTest::newRow("letter in CAB") << "<1234567890<:30690160X"
                                   << ""
                                   << ""
                                   << "";
    QTest::newRow("blank in number") << "<12345 7890<:306901600"
                                     << ""
                                     << ""
                                     << "";
    // A line of 322 characters is refused while the 25 of "normal" pass, so there is an upper
    // limit on length as well.
    QTest::newRow("too long") << "<1234567890<:306901600" + QString(300, QLatin1Char('0')) << ""
                              << ""
                              << "";
}

// A reading is valid exactly when an expected number is given. Its error text is empty exactly
// when it is valid, and a failed reading leaves all three codes empty.
void TestChequeParser::parseLine() {
    QFETCH(QString, line);
    QFETCH(QString, numero);
    const ChequeCodes c = ParseLine(line);
    QCOMPARE(c.valid, !numero.isEmpty());
    QCOMPARE(c.error.isEmpty(), c.valid);
    QTEST(c.numeroAssegno, "numero");
    QTEST(c.abi, "abi");
    QTEST(c.cab, "cab");
}

// 'E' ends a line and CR and LF are dropped wherever they fall. Chunks are joined across feeds,
// and whatever follows the last 'E' waits in the buffer. "\r\nE" therefore gives one empty line.
void TestChequeParser::assembler_data() {
    QTest::addColumn<QList<QByteArray>>("chunks");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("pending");
    QTest::newRow("one line") << QList<QByteArray>{"<0001234567<:03069016000E"}
                              << QStringList{"<0001234567<:03069016000"} << "";
    QTest::newRow("CR LF inside") << QList<QByteArray>{"<00012\r\n34567<:0306\r9016000\nE"}
                                  << QStringList{"<0001234567<:03069016000"} << "";
    QTest::newRow("split writes") << QList<QByteArray>{"<000", "1234567<", ":0306", "9016000E"}
                                  << QStringList{"<0001234567<:03069016000"} << "";
    QTest::newRow("two lines and rest")
        << QList<QByteArray>{"abcEdefEgh"} << QStringList{"abc", "def"} << "gh";
    QTest::newRow("no terminator")
        << QList<QByteArray>{"12345", "678"} << QStringList{} << "12345678";
    QTest::newRow("empty line") << QList<QByteArray>{"\r\nE"} << QStringList{""} << "";
}

// Each feed returns only the lines its chunk completes, so the results are concatenated. Clear
// must leave the buffer empty.
void TestChequeParser::assembler() {
    QFETCH(QList<QByteArray>, chunks);
    LineAssembler a;
    QStringList got;
    for (const QByteArray& c : chunks)
        got += a.feed(c);
    QTEST(got, "lines");
    QTEST(a.buffer(), "pending");
    a.clear();
    QVERIFY(a.buffer().isEmpty());
}

// A reader that never sends its end mark: the buffer stays small, and the over-long line
// comes out as a failed reading at once; what follows up to its end mark is dropped.
void TestChequeParser::assemblerCapsTheBuffer() {
    LineAssembler a;
    QStringList lines;
    // This feeds 40000 × 256 = 10,240,000 bytes with no 'E', and the buffer is checked against
    // kMaxLineLength after every chunk.
    for (int i = 0; i < 40000; ++i) {
        lines += a.feed(QByteArray(256, '7'));
        QVERIFY(a.buffer().size() <= kMaxLineLength);
    }
    // At least one over-long line was let out, and each of them is a failed reading.
    QVERIFY(!lines.isEmpty());
    for (const QString& l : lines)
        QVERIFY(!ParseLine(l).valid);
    // "123" is what is left of the over-long line up to its 'E', so it is dropped. The line after
    // it comes out whole.
    QCOMPARE(a.feed("123E<0001234567<:03069016000E"), QStringList{"<0001234567<:03069016000"});
}

void TestChequeParser::assemblerStopsAfterFirstLine() {
    LineAssembler a;
    // With true, feed returns only the first completed line and discards everything after it, "gh"
    // included.
    QCOMPARE(a.feed("abcEdefEgh", true), QStringList{"abc"});
    QVERIFY(a.buffer().isEmpty()); // what followed the first line is dropped
}

// Any byte string: no crash, codes never longer than their widths and always cut from
// the (possibly shifted) line at their fixed positions.
void TestChequeParser::randomBytes() {
    // A fixed seed makes every run, and any failure, use the same bytes.
    QRandomGenerator rng(20011211);
    // The explicit length of 19 is needed because the literal holds a NUL byte, at which the const
    // char* constructor alone would stop.
    const QByteArray alphabet("0123456789AE\r\n<:=\x00\xff", 19);
    for (int i = 0; i < 200000; ++i) {
        const int len = int(rng.bounded(40));
        QByteArray bytes(len, '\0');
        for (int k = 0; k < len; ++k)
            bytes[k] = (k % 3 == 0) ? char(rng.bounded(256))
                                    : alphabet.at(int(rng.bounded(alphabet.size())));

        LineAssembler a;
        const QStringList lines = a.feed(bytes);
        int kept = 0;
        for (const QString& l : lines) {
            // No line holds a terminator or a CR or LF, and the assembler never adds bytes, so the
            // lines and buffer together fit in the input.
            QVERIFY(!l.contains(QLatin1Char('E')) && !l.contains(QLatin1Char('\r')) &&
                    !l.contains(QLatin1Char('\n')));
            kept += int(l.size());
        }
        QVERIFY(kept + a.buffer().size() <= len);

        const QString line = QString::fromLatin1(bytes);
        const ChequeCodes c = ParseLine(line);
        // Mirrors the parser's shift: an "A" at position 1 drops the first character before
        // slicing.
        const QString shifted =
            (line.size() >= 2 && line.at(1) == QLatin1Char('A')) ? line.mid(1) : line;
        static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
        // A valid reading must equal the fixed slices and be digits only. An invalid one must
        // leave every code empty.
        if (c.valid) {
            QCOMPARE(c.numeroAssegno, shifted.mid(1, 10));
            QCOMPARE(c.abi, shifted.mid(13, 4));
            QCOMPARE(c.cab, shifted.mid(17, 5));
            QVERIFY(digits.match(c.numeroAssegno + c.abi + c.cab).hasMatch());
        } else {
            QVERIFY(c.numeroAssegno.isEmpty() && c.abi.isEmpty() && c.cab.isEmpty());
        }
    }
}

QTEST_GUILESS_MAIN(TestChequeParser)
#include "tst_chequeparser.moc"
