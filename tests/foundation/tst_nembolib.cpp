// The shared routines: dates typed in part, rounding, texts, message boxes, printers,
// the history period, Italian formats and the settable clock.
#include "Fixture.h"

#include "Clock.h"
#include "MessageService.h"
#include "NemboLib.h"

#include <QtTest>

// Checks the shared date, rounding, text, message, printer, history and format routines against a
// clock pinned to a known moment.
class NemboLibTest : public QObject {
    Q_OBJECT
private slots:
    // Pins the clock to 11/12/2001 14:05:33, so dates typed in part are completed against a known
    // day.
    void init();
    void cleanup();
    void completeDate_data();
    void completeDate();
    void roundTo2_data();
    void roundTo2();
    void compensationDescription_data();
    void compensationDescription();
    void messageBoxes();
    void listPrinters();
    void registrationPeriodText();
    void italianFormats_data();
    void italianFormats();
    void datesAndClock();
};

void NemboLibTest::init() {
    Clock::setNow(QDateTime(QDate(2001, 12, 11), QTime(14, 5, 33)));
}

// Clears the pinned clock and VELMORA_TODAY, so no test's day carries over to the next one.
void NemboLibTest::cleanup() {
    Clock::setNow(QDateTime());
    qunsetenv("VELMORA_TODAY");
}

// An invalid expected date means CompleteDate must show "Data non valida" once and return today.
void NemboLibTest::completeDate_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QDate>("expected"); // invalid: "Data non valida" and today
    // on 11/12/2001
    QTest::newRow("nothing: today") << "" << QDate(2001, 12, 11);
    QTest::newRow("1 digit") << "5" << QDate(2001, 12, 5);
    QTest::newRow("2 digits") << "15" << QDate(2001, 12, 15);
    // "153" reads as day 15 and month 3; the year stays 2001.
    QTest::newRow("3 digits") << "153" << QDate(2001, 3, 15);
    QTest::newRow("4 digits") << "15 03" << QDate(2001, 3, 15);
    // A partial year replaces the end of the current year: "9" gives 2009, "99" gives 2099 and
    // "999" gives 2999.
    QTest::newRow("5 digits") << "15 03 9" << QDate(2009, 3, 15);
    QTest::newRow("6 digits") << "15 03 99" << QDate(2099, 3, 15);
    QTest::newRow("7 digits") << "15 03 999" << QDate(2999, 3, 15);
    QTest::newRow("8 digits") << "15032001" << QDate(2001, 3, 15);
    QTest::newRow("9 digits, the ninth dropped") << "15 03 2001 1" << QDate(2001, 3, 15);
    QTest::newRow("10 digits, two dropped") << "15 03 2001 12" << QDate(2001, 3, 15);
    // Separators are removed before the digits are grouped. "1/2/01" becomes "1201", which is day
    // 12 and month 01, not 1 February.
    QTest::newRow("separators are dropped") << "1/2/01" << QDate(2001, 1, 12);
    QTest::newRow("typed with the full date") << "24/12/2001" << QDate(2001, 12, 24);
    // "50" follows the same rule as "99": 2001 becomes 2050, not 1950.
    QTest::newRow("two-digit year in this century") << "15 01 50" << QDate(2050, 1, 15);
    // Letters are dropped too, leaving only "3", which gives day 3.
    QTest::newRow("letters are ignored") << "3x" << QDate(2001, 12, 3);
    QTest::newRow("leap day") << "29 02 2000" << QDate(2000, 2, 29);
    QTest::newRow("day 32") << "32 01 01" << QDate();
    QTest::newRow("month 13") << "10 13" << QDate();
    QTest::newRow("day 0") << "0" << QDate();
    QTest::newRow("30 February") << "30 02" << QDate();
    QTest::newRow("29 February of a common year") << "29 02 2001" << QDate();
    // Eleven digits are too many, while nine or ten have their extra digits dropped.
    QTest::newRow("more than ten digits") << "15 03 2001 123" << QDate();
}

void NemboLibTest::completeDate() {
    QFETCH(QString, typed);
    QFETCH(QDate, expected);
    // The recorder captures message boxes instead of showing them, so the test can count and read
    // them.
    ScopedMessageRecorder rec;
    const QDate got = CompleteDate(typed);
    if (expected.isValid()) {
        QCOMPARE(got, expected);
        QVERIFY(rec.recorder.records.isEmpty());
    } else {
        // On an invalid date, CompleteDate returns today, which is the day pinned in init.
        QCOMPARE(got, QDate(2001, 12, 11));
        QCOMPARE(rec.recorder.records.size(), 1);
        QCOMPARE(rec.recorder.records[0].kind, MsgKind::Plain);
        QCOMPARE(rec.recorder.records[0].text, QStringLiteral("Data non valida"));
    }
}

// Each row gives a value and its expected result rounded to two decimals.
void NemboLibTest::roundTo2_data() {
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("expected");
    // halves that binary floating point holds exactly
    QTest::newRow("half up") << 0.125 << 0.13;
    QTest::newRow("half away from zero") << -0.125 << -0.13;
    QTest::newRow("three eighths") << 0.375 << 0.38;
    QTest::newRow("below the half") << 2.344 << 2.34;
    QTest::newRow("tiny") << 0.004 << 0.0;
    QTest::newRow("large, no grouping in the way") << 1000000000.125 << 1000000000.13;
    QTest::newRow("already two decimals") << 1936.27 << 1936.27;
    // 1000000 / 1936.27 is about 516.4569, which rounds to 516.46.
    QTest::newRow("lire to euro") << 1000000.0 / 1936.27 << 516.46;
}

void NemboLibTest::roundTo2() {
    QFETCH(double, x);
    QFETCH(double, expected);
    QCOMPARE(RoundTo2(x), expected);
}

// The text is padded or cut to 21 characters and "(Acc/Add)" is appended, always giving 30
// characters. An empty text gives 21 spaces, and 25 characters are cut to 21.
void NemboLibTest::compensationDescription_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("empty") << "" << QString(21, ' ') + "(Acc/Add)";
    QTest::newRow("20 characters") << "ABCDEFGHIJKLMNOPQRST"
                                   << "ABCDEFGHIJKLMNOPQRST (Acc/Add)";
    QTest::newRow("21 characters") << "ABCDEFGHIJKLMNOPQRSTU"
                                   << "ABCDEFGHIJKLMNOPQRSTU(Acc/Add)";
    QTest::newRow("25 characters") << "ABCDEFGHIJKLMNOPQRSTUVWXY"
                                   << "ABCDEFGHIJKLMNOPQRSTU(Acc/Add)";
    QTest::newRow("short") << "GIRO"
                           << "GIRO                 (Acc/Add)";
}

void NemboLibTest::compensationDescription() {
    QFETCH(QString, text);
    QFETCH(QString, expected);
    const QString got = CompensationDescription(text);
    QCOMPARE(got, expected);
    QCOMPARE(got.size(), 30);
}

void NemboLibTest::messageBoxes() {
    SetApplicationTitle(QStringLiteral("Chiusura"));
    ScopedMessageRecorder rec;
    // Answers are taken in order: the first AskYesNo gets false and the second gets true.
    rec.recorder.answers = {false, true};
    ShowWarning(QStringLiteral("Codice inesistente!"));
    ShowInformation(QStringLiteral("Operazione terminata"));
    QCOMPARE(AskYesNo(QStringLiteral("Confermi?")), false);
    QCOMPARE(AskYesNo(QStringLiteral("Sicuro?")), true);
    ShowStartError(QStringLiteral("Il menu VelMORA non è stato caricato!"));
    const QVector<MessageRecord>& r = rec.recorder.records;
    QCOMPARE(r.size(), 5);
    QCOMPARE(r[0].kind, MsgKind::Warning);
    QCOMPARE(r[0].caption, QStringLiteral("Attenzione"));
    QCOMPARE(r[0].text, QStringLiteral("Codice inesistente!"));
    QCOMPARE(r[1].kind, MsgKind::Information);
    QCOMPARE(r[1].caption, QStringLiteral("Informazione"));
    QCOMPARE(r[2].kind, MsgKind::Question);
    // A question is captioned with the application title set above, while warnings and information
    // carry fixed captions.
    QCOMPARE(r[2].caption, QStringLiteral("Chiusura"));
    QCOMPARE(r[3].text, QStringLiteral("Sicuro?"));
    QCOMPARE(r[4].kind, MsgKind::StartError);
    QCOMPARE(r[4].caption, QStringLiteral("Errore apertura programma"));
    // Resets the title so later tests see no caption left over from this one.
    SetApplicationTitle(QString());
}

void NemboLibTest::listPrinters() {
    // no print system known, or no printer in it: the PDF file is offered, so a closing
    // never stalls
    static PrinterList system;
    for (bool installed : {false, true}) {
        // With no source, or with a source that lists no printers, the list is replaced by the PDF
        // printer alone.
        SetPrinterSource(installed ? +[] { return system; } : nullptr);
        QStringList printers{QStringLiteral("left over")};
        QStringList defaultIndex{QStringLiteral("3")};
        ListPrinters(printers, defaultIndex);
        QCOMPARE(printers, QStringList{QString::fromLatin1(kPdfPrinterName)});
        // In those two cases the default index is left exactly as the caller passed it.
        QCOMPARE(defaultIndex, QStringList{QStringLiteral("3")});
    }
    // the system's order; the default's position, its name taken up to the first comma
    system = {{QStringLiteral("Ufficio"), QStringLiteral("Cassa"), QStringLiteral("Sala")},
              QStringLiteral("Cassa,winspool,Ne01:")};
    QStringList printers, defaultIndex;
    ListPrinters(printers, defaultIndex);
    QCOMPARE(printers, system.names);
    QCOMPARE(defaultIndex, QStringList{QStringLiteral("1")});
    // a default that is not among the names leaves the index as it was
    system.defaultName = QStringLiteral("Altrove");
    defaultIndex = QStringList{QStringLiteral("2")};
    ListPrinters(printers, defaultIndex);
    QCOMPARE(defaultIndex, QStringList{QStringLiteral("2")});
    // Clears the printer source so later tests see no printers.
    SetPrinterSource(nullptr);
}

void NemboLibTest::registrationPeriodText() {
    Fixture fx;
    // An empty history gives the frame with both dates blank.
    QCOMPARE(RegistrationPeriodText(QStringLiteral("LedoraStorico")),
             QStringLiteral("(Reg. dal  al )"));
    // Four rows, one date repeated, each with a new registration number of count plus one.
    for (const QDate& d :
         {QDate(2000, 3, 9), QDate(1999, 11, 30), QDate(2000, 3, 9), QDate(2000, 1, 15)})
        Fixture::addRow(
            QStringLiteral("LedoraStorico"), QStringLiteral("Movimenti"),
            {{"Cassa", 1},
             {"NumeroRegistrazione",
              Fixture::count(QStringLiteral("LedoraStorico"), QStringLiteral("Movimenti")) + 1},
             {"DataRegistrazione", d}});
    // The earliest and the latest date are shown, whatever the order in which the rows were added.
    QCOMPARE(RegistrationPeriodText(QStringLiteral("LedoraStorico")),
             QStringLiteral("(Reg. dal 30/11/1999 al 09/03/2000)"));
    // the current archives are another alias
    QCOMPARE(RegistrationPeriodText(QStringLiteral("Ledora")), QStringLiteral("(Reg. dal  al )"));
}

// Each row gives a format pattern, a value and the Italian text expected from FormatFloat.
void NemboLibTest::italianFormats_data() {
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("euro") << "#,##0.00" << 1234567.5 << "1.234.567,50";
    QTest::newRow("euro small") << "#,##0.00" << 0.5 << "0,50";
    QTest::newRow("euro negative") << "#,##0.00" << -1936.27 << "-1.936,27";
    QTest::newRow("lire") << "#,###" << 3750000.0 << "3.750.000";
    // "#,###" shows zero as an empty string, while "#,##0" would keep a digit.
    QTest::newRow("lire zero shows nothing") << "#,###" << 0.0 << "";
    // 999.5 rounds up to 1000 before grouping, giving "1.000".
    QTest::newRow("lire rounds") << "#,##0" << 999.5 << "1.000";
    QTest::newRow("no grouping") << "##0.00" << 1234.567 << "1234,57";
    QTest::newRow("registration number") << "00000" << 42.0 << "00042";
}

void NemboLibTest::italianFormats() {
    QFETCH(QString, pattern);
    QFETCH(double, value);
    QFETCH(QString, expected);
    QCOMPARE(FormatFloat(pattern, value), expected);
}

void NemboLibTest::datesAndClock() {
    QCOMPARE(ShortDate(QDate(2001, 12, 11)), QStringLiteral("11/12/2001"));
    QCOMPARE(ShortDate(QDate(2001, 1, 5)), QStringLiteral("05/01/2001"));
    QCOMPARE(LongDate(QDate(2001, 12, 11)), QString::fromUtf8("martedì 11 dicembre 2001"));
    QCOMPARE(Clock::today(), QDate(2001, 12, 11));
    QCOMPARE(Clock::now().time(), QTime(14, 5, 33));
    // a whole program's day comes from the environment
    Clock::setNow(QDateTime());
    qputenv("VELMORA_TODAY", "2002-01-31");
    // Both the ISO form and dd/MM/yyyy are accepted.
    QCOMPARE(Clock::today(), QDate(2002, 1, 31));
    qputenv("VELMORA_TODAY", "28/02/2002");
    QCOMPARE(Clock::today(), QDate(2002, 2, 28));
    // CompleteDate completes "3" against the day from the environment, giving 3 February 2002.
    QCOMPARE(CompleteDate(QStringLiteral("3")), QDate(2002, 2, 3));
    qputenv("VELMORA_TODAY", "2002-03-01T08:30:00");
    QCOMPARE(Clock::now(), QDateTime(QDate(2002, 3, 1), QTime(8, 30)));
    qunsetenv("VELMORA_TODAY");
    // With neither a pinned clock nor the variable set, today is the system's own date.
    QCOMPARE(Clock::today(), QDate::currentDate());
}

QTEST_MAIN(NemboLibTest)
#include "tst_nembolib.moc"
