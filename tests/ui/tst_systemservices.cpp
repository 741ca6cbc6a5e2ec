// The window layer's services behind the foundation: the print system's printer list and the
// message boxes as the default message service.
#include "GuiTest.h"
#include "SystemServices.h"

#include "foundation/MessageService.h"
#include "foundation/NemboLib.h"

#include <QMessageBox>
#include <QPrinterInfo>
#include <QPushButton>
#include <QtTest>

// Qt Test runs each private slot below as its own test; the slot ending in _data supplies the rows
// for the slot of the same name without that suffix.
class SystemServicesTest : public QObject {
    Q_OBJECT
private slots:
    void printersOfThePrintSystem();
    void boxesAreTheDefault();
    void narrowBoxKeepsItsCaptionWhole_data();
    void narrowBoxKeepsItsCaptionWhole();
};

void SystemServicesTest::printersOfThePrintSystem() {
    InstallSystemServices();
    const QStringList system = QPrinterInfo::availablePrinterNames();
    const QString def = QPrinterInfo::defaultPrinterName();
    // defaultIndex starts as "0", so the check below also shows that ListPrinters writes into it
    // rather than leaving it as it was.
    QStringList printers, defaultIndex{QStringLiteral("0")};
    ListPrinters(printers, defaultIndex);
    // With no printers in the print system, the list falls back to the single PDF printer name.
    if (system.isEmpty()) {
        QCOMPARE(printers, QStringList{QString::fromLatin1(kPdfPrinterName)});
    } else {
        QCOMPARE(printers, system);
        // The expected index is 0 when there is no default name, and otherwise its position in the
        // system list, which is -1 if the name is not in that list.
        QCOMPARE(defaultIndex[0], QString::number(def.isEmpty() ? 0 : int(system.indexOf(def))));
    }
}

void SystemServicesTest::boxesAreTheDefault() {
    InstallSystemServices();
    QString seen;
    // The driver acts on any QMessageBox that shows up. Clicking No makes AskYesNo return false,
    // and the title and text are recorded first, for example "Prova|Sicuro?".
    guitest::ModalDriver driver([](QWidget* w) { return qobject_cast<QMessageBox*>(w) != nullptr; },
                                [&](QWidget* w) {
                                    auto* box = static_cast<QMessageBox*>(w);
                                    seen = box->windowTitle() + '|' + box->text();
                                    box->button(QMessageBox::No)->click();
                                });
    SetApplicationTitle(QStringLiteral("Prova"));
    QVERIFY(!AskYesNo(QStringLiteral("Sicuro?")));
    QCOMPARE(seen, QStringLiteral("Prova|Sicuro?"));
    // Clearing the title keeps it from leaking into later tests.
    SetApplicationTitle(QString());
}

void SystemServicesTest::narrowBoxKeepsItsCaptionWhole_data() {
    QTest::addColumn<int>("kind"); // 0 information, 1 plain, 2 question
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    // An empty title is enough here because the information box uses its own caption.
    QTest::newRow("information, short text") << 0 << ""
                                             << "Data non valida!";
    QTest::newRow("plain, the program's title") << 1 << "fusione"
                                                << "Fatto.";
    QTest::newRow("question, a long title") << 2 << "Chiusura Giornata di Cassa"
                                            << "Sì?";
}

// A box with a short text is still as wide as its caption needs in a window manager's title
// bar (the caption, and room for the bar's icon and buttons), so it is never cut.
void SystemServicesTest::narrowBoxKeepsItsCaptionWhole() {
    QFETCH(int, kind);
    QFETCH(QString, title);
    QFETCH(QString, text);
    InstallSystemServices();
    SetApplicationTitle(title);
    QString caption;
    int width = 0, need = 0;
    guitest::ModalDriver driver(guitest::isA<QMessageBox>(), [&](QWidget* w) {
        auto* box = static_cast<QMessageBox*>(w);
        caption = box->windowTitle();
        QFont bold = box->font();
        bold.setBold(true);
        // The width needed is the caption in a bold font plus 120 pixels for the title bar's icon
        // and buttons. A caption 200 pixels wide needs a box at least 320 wide.
        need = QFontMetrics(bold).horizontalAdvance(caption) + 120;
        width = box->width();
        // done(0) closes the modal box, so the call below returns.
        box->done(0);
    });
    if (kind == 0)
        ShowInformation(text);
    else if (kind == 1)
        ShowPlainMessage(text);
    else
        AskYesNo(text);
    SetApplicationTitle(QString());
    // Without this check, a box that never appeared would leave both width and need at 0, and the
    // width check would pass for nothing.
    QVERIFY(driver.ran());
    // Information boxes carry the fixed caption "Informazione", while the other kinds carry the
    // application title.
    QCOMPARE(caption, kind == 0 ? QStringLiteral("Informazione") : title);
    QVERIFY2(width >= need, qPrintable(QStringLiteral("%1 < %2").arg(width).arg(need)));
}

QTEST_MAIN(SystemServicesTest)
#include "tst_systemservices.moc"
