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

class SystemServicesTest : public QObject {
    Q_OBJECT
private slots:
    void printersOfThePrintSystem();
    void boxesAreTheDefault();
};

void SystemServicesTest::printersOfThePrintSystem() {
    InstallSystemServices();
    const QStringList system = QPrinterInfo::availablePrinterNames();
    const QString def = QPrinterInfo::defaultPrinterName();
    QStringList printers, defaultIndex{QStringLiteral("0")};
    ListPrinters(printers, defaultIndex);
    if (system.isEmpty()) {
        QCOMPARE(printers, QStringList{QString::fromLatin1(kPdfPrinterName)});
    } else {
        QCOMPARE(printers, system);
        QCOMPARE(defaultIndex[0], QString::number(def.isEmpty() ? 0 : int(system.indexOf(def))));
    }
}

void SystemServicesTest::boxesAreTheDefault() {
    InstallSystemServices();
    QString seen;
    guitest::ModalDriver driver([](QWidget* w) { return qobject_cast<QMessageBox*>(w) != nullptr; },
                                [&](QWidget* w) {
                                    auto* box = static_cast<QMessageBox*>(w);
                                    seen = box->windowTitle() + '|' + box->text();
                                    box->button(QMessageBox::No)->click();
                                });
    SetApplicationTitle(QStringLiteral("Prova"));
    QVERIFY(!AskYesNo(QStringLiteral("Sicuro?")));
    QCOMPARE(seen, QStringLiteral("Prova|Sicuro?"));
    SetApplicationTitle(QString());
}

QTEST_MAIN(SystemServicesTest)
#include "tst_systemservices.moc"
