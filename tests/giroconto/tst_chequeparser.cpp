// The cheque reader's line parser and line assembler, on fixed lines and on random bytes.
#include "ChequeReaderParser.h"

#include <QRandomGenerator>
#include <QtTest>

using namespace ChequeReaderParser;

class TestChequeParser : public QObject {
    Q_OBJECT
private slots:
    void parseLine_data();
    void parseLine();
    void assembler_data();
    void assembler();
    void assemblerStopsAfterFirstLine();
    void randomBytes();
};

void TestChequeParser::parseLine_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("numero");
    QTest::addColumn<QString>("abi");
    QTest::addColumn<QString>("cab");
    // one leading character, ten digits, two further, four ABI, five CAB, trailing ones
    QTest::newRow("normal") << "X0001234567..030690160099" << "0001234567" << "0306" << "90160";
    QTest::newRow("leading zeros") << "=0000000042ab0306901600zz" << "0000000042" << "0306" << "90160";
    QTest::newRow("exact 22") << "<1234567890<:30690160" << "1234567890" << "3069" << "0160";
    QTest::newRow("second A shifts") << "<A1234567890<:306901600" << "1234567890" << "3069" << "01600";
    QTest::newRow("A only first") << "A12345678901230690160" << "1234567890" << "3069" << "0160";
    QTest::newRow("short") << "<12345" << "12345" << "" << "";
    QTest::newRow("cut in ABI") << "<1234567890<:30" << "1234567890" << "30" << "";
    QTest::newRow("single A") << "A" << "" << "" << "";
    QTest::newRow("just A twice") << "AA" << "" << "" << "";
    QTest::newRow("empty") << "" << "" << "" << "";
}

void TestChequeParser::parseLine() {
    QFETCH(QString, line);
    const ChequeCodes c = ParseLine(line);
    QTEST(c.numeroAssegno, "numero");
    QTEST(c.abi, "abi");
    QTEST(c.cab, "cab");
}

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
    QTest::newRow("two lines and rest") << QList<QByteArray>{"abcEdefEgh"} << QStringList{"abc", "def"} << "gh";
    QTest::newRow("no terminator") << QList<QByteArray>{"12345", "678"} << QStringList{} << "12345678";
    QTest::newRow("empty line") << QList<QByteArray>{"\r\nE"} << QStringList{""} << "";
}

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

void TestChequeParser::assemblerStopsAfterFirstLine() {
    LineAssembler a;
    QCOMPARE(a.feed("abcEdefEgh", true), QStringList{"abc"});
    QVERIFY(a.buffer().isEmpty()); // what followed the first line is dropped
}

// Any byte string: no crash, codes never longer than their widths and always cut from
// the (possibly shifted) line at their fixed positions.
void TestChequeParser::randomBytes() {
    QRandomGenerator rng(20011211);
    const QByteArray alphabet("0123456789AE\r\n<:=\x00\xff", 19);
    for (int i = 0; i < 200000; ++i) {
        const int len = int(rng.bounded(40));
        QByteArray bytes(len, '\0');
        for (int k = 0; k < len; ++k)
            bytes[k] = (k % 3 == 0) ? char(rng.bounded(256)) : alphabet.at(int(rng.bounded(alphabet.size())));

        LineAssembler a;
        const QStringList lines = a.feed(bytes);
        int kept = 0;
        for (const QString& l : lines) {
            QVERIFY(!l.contains(QLatin1Char('E')) && !l.contains(QLatin1Char('\r')) && !l.contains(QLatin1Char('\n')));
            kept += int(l.size());
        }
        QVERIFY(kept + a.buffer().size() <= len);

        const QString line = QString::fromLatin1(bytes);
        const ChequeCodes c = ParseLine(line);
        QVERIFY(c.numeroAssegno.size() <= 10 && c.abi.size() <= 4 && c.cab.size() <= 5);
        const QString shifted = (line.size() >= 2 && line.at(1) == QLatin1Char('A')) ? line.mid(1) : line;
        QCOMPARE(c.numeroAssegno, shifted.mid(1, 10));
        QCOMPARE(c.abi, shifted.mid(13, 4));
        QCOMPARE(c.cab, shifted.mid(17, 5));
    }
}

QTEST_GUILESS_MAIN(TestChequeParser)
#include "tst_chequeparser.moc"
