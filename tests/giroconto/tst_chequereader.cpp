// The cheque reader for real: the serial port opened on one end of a pseudo-terminal pair
// made by socat, reader lines written into the other end.
#include "tst_drawer_support.h"

#include "ChequeReader.h"
#include "FrmDSTdaGCF.h"

#include "foundation/MessageService.h"
#include "foundation/Settings.h"
#include "ui/DBEditN.h"
#include "ui/FocusDBEdit.h"

#include <QLabel>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <fcntl.h>
#include <unistd.h>

using namespace giro_test;

// socat joins two pseudo-terminals. The dialog opens portEnd_ through the settings, and the test
// writes the reader's bytes into deviceEnd_.
class TestChequeReader : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void readsLines();
    void escapeCancelsReadingAndItsCharacters();
    void portThatDoesNotExist();

private:
    void write(const QByteArray& bytes);
    QTemporaryDir dir_;
    QProcess socat_;
    QString portEnd_, deviceEnd_;
};

void TestChequeReader::initTestCase() {
    // Without socat every slot of the class is skipped.
    if (QStandardPaths::findExecutable(QStringLiteral("socat")).isEmpty())
        QSKIP("socat is not installed");
    portEnd_ = dir_.filePath(QStringLiteral("a"));
    deviceEnd_ = dir_.filePath(QStringLiteral("b"));
    // raw,echo=0 passes bytes unchanged and sends nothing back, and link= makes the two fixed
    // paths inside the temporary directory.
    socat_.start(QStringLiteral("socat"), {QStringLiteral("-d"), QStringLiteral("-d"),
                                           QStringLiteral("pty,raw,echo=0,link=") + portEnd_,
                                           QStringLiteral("pty,raw,echo=0,link=") + deviceEnd_});
    QVERIFY(socat_.waitForStarted());
    // The links appear only after socat has set up both ends, so this polls for them.
    QTRY_VERIFY(QFile::exists(portEnd_) && QFile::exists(deviceEnd_));
}

void TestChequeReader::cleanupTestCase() {
    // Only a started socat is stopped, which covers the case where initTestCase skipped.
    if (socat_.state() != QProcess::NotRunning) {
        socat_.terminate();
        socat_.waitForFinished();
    }
}

// What the reader sends, written into the device end.
void TestChequeReader::write(const QByteArray& bytes) {
    // The device end is reopened for each write. O_NOCTTY keeps the pty from becoming the test's
    // controlling terminal, and the whole buffer must go out in one write.
    const int fd = ::open(QFile::encodeName(deviceEnd_).constData(), O_RDWR | O_NOCTTY);
    QVERIFY(fd >= 0);
    QCOMPARE(::write(fd, bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size()));
    ::close(fd);
}

namespace {
// From a fresh row: amount, type, date; leaving the date starts a reading.
void startReading(const QString& euro) {
    // Empty keeps the proposed amount. Then Tab to the type box, Tab to the date (type B), "1",
    // and leaving the date starts a reading.
    QCOMPARE(focusName(), QStringLiteral("DBEditN5"));
    if (!euro.isEmpty())
        overtype(euro);
    key(Qt::Key_Tab);
    key(Qt::Key_Tab);
    type("1");
    key(Qt::Key_Tab);
}

struct Stored {
    QString numero, abi, cab, banca, filiale;
};
// A fresh table read after the dialog has closed, in table order.
QVector<Stored> storedCheques() {
    QVector<Stored> out;
    store::Table t(QStringLiteral("LedoraLocale"), QStringLiteral("AssegniTmp"));
    t.open();
    for (t.first(); !t.eof(); t.next())
        out.append({t["NumeroAssegno"].asString(), t["ABI"].asString(), t["CAB"].asString(),
                    t["Banca"].asString(), t["Filiale"].asString()});
    return out;
}
} // namespace

void TestChequeReader::readsLines() {
    // FlagLettore "SI" turns the reader on, and PortaCom 5 makes the dialog look up SerialDevice5,
    // which is pointed at the port end.
    Giro g({{"FlagLettore", "SI"}, {"PortaCom", 5}});
    Settings::setValue(QStringLiteral("SerialDevice5"), portEnd_);
    // Built directly rather than through runList, so the test can reach reader() and reading().
    TFrmDSTdaGCF dst(g.dm.get(), nullptr, g.entry.get());
    QString legend, prompt, abiAfterTyping, focusAfter;
    bool timerOn = false, hiddenAfter = false;
    whenModal("FrmDSTdaGCF", [&](QWidget*) {
        QVERIFY(dst.readerOn());
        startReading(QString()); // 10,00 proposed
        QVERIFY(dst.reading());
        QVERIFY(dst.reader()->isOpen());
        QCOMPARE(dst.reader()->deviceName(), portEnd_);
        QCOMPARE(focusName(), QStringLiteral("DBEditN2"));
        legend = dst.Legenda->text();
        prompt = dst.stAttenzione->text();
        timerOn = dst.Timer1->isActive();
        // Keys typed while reading leave the ABI box empty.
        type("12"); // the code boxes take no key while reading
        abiAfterTyping = dst.DBEditN2->text();

        // a normal line
        write("<0001234567<:30690160099E");
        QTRY_VERIFY(!dst.reading());
        focusAfter = focusName();
        hiddenAfter = !dst.stAttenzione->isVisible() && !dst.Timer1->isActive();
        // The port is closed after each reading, and the next startReading opens it again.
        QVERIFY(!dst.reader()->isOpen());

        // second character "A": shifted by one
        startReading("5");
        // The "A" in second place shifts the slices, giving 0000000042, 5034 and 11700.
        write("<A0000000042<:503411700E");
        QTRY_VERIFY(!dst.reading());

        // carriage returns and line feeds inside the line
        startReading("5");
        // With CR and LF removed this is "<0000000077<:103002800", which gives 0000000077, 1030
        // and 02800.
        write("<00000\r\n00077<:10\r3002800\nE");
        QTRY_VERIFY(!dst.reading());

        // one line over several writes
        startReading("5");
        for (const char* part : {"<000", "0000088", "<:30", "6901", "600", "E"}) {
            write(part);
            // The pauses make the parts likely to arrive as separate reads, which the dialog must
            // join into one line.
            QTest::qWait(20);
        }
        QTRY_VERIFY(!dst.reading());
        key(Qt::Key_F2);
    });
    // The residual of 10 is proposed for the first cheque; the later ones are typed as 5.
    dst.Execute(10);

    QCOMPARE(legend, QStringLiteral("Lettura in corso (ESC = Annulla lettura)"));
    QCOMPARE(prompt, QStringLiteral("Inserire documento nel Lettore!"));
    QVERIFY(timerOn);
    QCOMPARE(abiAfterTyping, QString());
    QCOMPARE(focusAfter, QStringLiteral("DBEditN5"));
    QVERIFY(hiddenAfter);
    const QVector<Stored> s = storedCheques();
    QCOMPARE(s.size(), 4);
    QCOMPARE(s[0].numero, QStringLiteral("0001234567"));
    QCOMPARE(s[0].abi, QStringLiteral("3069"));
    QCOMPARE(s[0].cab, QStringLiteral("01600"));
    QCOMPARE(s[0].banca, QStringLiteral("INTESA SANPAOLO"));
    QCOMPARE(s[0].filiale, QStringLiteral("MILANO AG. 16"));
    QCOMPARE(s[1].numero, QStringLiteral("0000000042"));
    QCOMPARE(s[1].abi, QStringLiteral("5034"));
    QCOMPARE(s[1].cab, QStringLiteral("11700"));
    QCOMPARE(s[1].filiale, QStringLiteral("VERONA CENTRO"));
    QCOMPARE(s[2].numero, QStringLiteral("0000000077"));
    QCOMPARE(s[2].abi, QStringLiteral("1030"));
    QCOMPARE(s[2].cab, QStringLiteral("02800"));
    QCOMPARE(s[3].numero, QStringLiteral("0000000088"));
    QCOMPARE(s[3].abi, QStringLiteral("3069"));
    QCOMPARE(s[3].cab, QStringLiteral("01600"));
}

// ESC cancels the reading only; what had arrived does not stand in front of the next line.
void TestChequeReader::escapeCancelsReadingAndItsCharacters() {
    Giro g({{"FlagLettore", "SI"}, {"PortaCom", 5}});
    Settings::setValue(QStringLiteral("SerialDevice5"), portEnd_);
    TFrmDSTdaGCF dst(g.dm.get(), nullptr, g.entry.get());
    QString legend, typed;
    bool stillOpen = false, portOpen = true, shown = true;
    whenModal("FrmDSTdaGCF", [&](QWidget* w) {
        startReading(QString());
        write("<99999");
        // Polls until the partial "<99999" sits in the reader's buffer before cancelling.
        QTRY_COMPARE(dst.reader()->pendingText(), QStringLiteral("<99999"));
        // ESC during a reading closes only the reading: the dialog stays open, the port closes,
        // the prompt and timer stop, and the legend returns to the ABI's.
        key(Qt::Key_Escape);
        stillOpen = w->isVisible();
        portOpen = dst.reader()->isOpen();
        shown = dst.stAttenzione->isVisible() || dst.Timer1->isActive();
        legend = dst.Legenda->text();
        QVERIFY(!dst.reading());
        // Typing by hand reaches the ABI box again once the reading is off.
        type("50"); // typing by hand works again
        typed = dst.DBEditN2->text();
        // back to the date and forward again: a new reading
        key(Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(focusName(), QStringLiteral("DBDateEdit1"));
        key(Qt::Key_Tab);
        QVERIFY(dst.reading());
        QVERIFY(dst.reader()->pendingText().isEmpty());
        write("<0000000011<:306901600E");
        QTRY_VERIFY(!dst.reading());
        key(Qt::Key_F2);
    });
    dst.Execute(10);
    QVERIFY(stillOpen);
    QVERIFY(!portOpen);
    QVERIFY(!shown);
    QCOMPARE(legend, QStringLiteral("ABI della Banca trassata"));
    QCOMPARE(typed, QStringLiteral("50"));
    const QVector<Stored> s = storedCheques();
    // Only one row is stored, with the read codes: the partial line never became a cheque, and the
    // "50" typed by hand was replaced.
    QCOMPARE(s.size(), 1);
    QCOMPARE(s[0].numero, QStringLiteral("0000000011"));
    QCOMPARE(s[0].abi, QStringLiteral("3069"));
    QCOMPARE(s[0].cab, QStringLiteral("01600"));
}

// The port cannot be opened: the error is shown, the dialog stays reading until ESC.
void TestChequeReader::portThatDoesNotExist() {
    // PortaCom 7 points at a path inside the temporary directory that is never created.
    Giro g({{"FlagLettore", "SI"}, {"PortaCom", 7}});
    Settings::setValue(QStringLiteral("SerialDevice7"),
                       dir_.filePath(QStringLiteral("missing-tty")));
    // The recorder collects messages so the error is counted here instead of being shown.
    ScopedMessageRecorder rec;
    TFrmDSTdaGCF dst(g.dm.get(), nullptr, g.entry.get());
    bool readingAfterError = false, blinking = true, readingAfterEsc = true;
    QString prompt, abi;
    whenModal("FrmDSTdaGCF", [&](QWidget*) {
        startReading(QString());
        // After the error the dialog is still reading and shows the prompt, but the timer is not
        // blinking and typed keys are still ignored.
        readingAfterError = dst.reading();
        blinking = dst.Timer1->isActive();
        prompt = dst.stAttenzione->text();
        type("12");
        abi = dst.DBEditN2->text();
        key(Qt::Key_Escape);
        readingAfterEsc = dst.reading();
        key(Qt::Key_F2);
    });
    dst.Execute(10);
    // Exactly one message is recorded, an error with non-empty text.
    QCOMPARE(rec.recorder.records.size(), 1);
    QCOMPARE(rec.recorder.records[0].kind, MsgKind::Error);
    QVERIFY(!rec.recorder.records[0].text.isEmpty());
    QVERIFY(readingAfterError);
    QVERIFY(!blinking);
    QCOMPARE(prompt, QStringLiteral("Inserire documento nel Lettore!"));
    QCOMPARE(abi, QString());
    QVERIFY(!readingAfterEsc);
}

QTEST_MAIN(TestChequeReader)
#include "tst_chequereader.moc"
