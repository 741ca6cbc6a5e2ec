// When a window of the program closes, the window active before it takes the keyboard back
// with the control that had its focus, also when nobody else (a window manager) activates it:
// dialogs and message boxes opened without a parent, and with one.
#include "VelmoraApplication.h"

#include <QDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest>

class KeyboardBackTest : public QObject {
    Q_OBJECT
private slots:
    void focusBackAfterAWindowCloses_data();
    void focusBackAfterAWindowCloses();
};

void KeyboardBackTest::focusBackAfterAWindowCloses_data() {
    QTest::addColumn<bool>("withParent");
    QTest::addColumn<bool>("messageBox");
    QTest::newRow("dialog without a parent") << false << false;
    QTest::newRow("message box without a parent") << false << true;
    QTest::newRow("dialog of the window") << true << false;
    QTest::newRow("message box of the window") << true << true;
}

void KeyboardBackTest::focusBackAfterAWindowCloses() {
    QFETCH(bool, withParent);
    QFETCH(bool, messageBox);
    QWidget main;
    auto* layout = new QVBoxLayout(&main);
    auto* first = new QLineEdit(&main);
    auto* second = new QLineEdit(&main);
    second->setObjectName(QStringLiteral("second"));
    layout->addWidget(first);
    layout->addWidget(second);
    main.show();
    main.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&main));
    second->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), second);

    QWidget* parent = withParent ? &main : nullptr;
    if (messageBox) {
        QMessageBox box(QMessageBox::Information, QStringLiteral("Prova"), QStringLiteral("?"),
                        QMessageBox::Ok, parent);
        QTimer::singleShot(50, &box, &QDialog::accept);
        box.exec();
    } else {
        QDialog dlg(parent);
        auto* field = new QLineEdit(&dlg);
        (new QVBoxLayout(&dlg))->addWidget(field);
        QTimer::singleShot(50, &dlg, &QDialog::accept);
        dlg.exec();
    }
    QTRY_COMPARE(QApplication::activeWindow(), &main);
    QTRY_COMPARE(QApplication::focusWidget(), second);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("AB"));
    QCOMPARE(second->text(), QStringLiteral("AB"));
}

int main(int argc, char** argv) {
    VelmoraApplication app(argc, argv);
    KeyboardBackTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_keyboardback.moc"
