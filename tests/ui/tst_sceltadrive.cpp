/*
 * Tests TFrmSceltaDrive, the dialog that picks a drive and a folder. The drive list comes from a
 * replaceable provider, and init installs one with three drives over temporary folders. The cases
 * read Drive and Directory after selecting drives or sending keys. Cleanup restores the platform
 * provider and checks that no window was left visible. A drive with an empty path counts as having
 * no disk.
 */
#include "CommandButton.h"
#include "FrmSceltaDrive.h"
#include "GuiTest.h"

#include "foundation/MessageService.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <algorithm>

using guitest::answerModal;

class SceltaDriveTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void looks();
    void startsOnDriveA_data();
    void startsOnDriveA();
    void driveWithoutDiskGoesBackToC();
    void keyboardChoosesAFolder();
    void escapeCancels();
    void platformDrives();

private:
    // Builds the folder tree on each call (mkpath accepts existing folders) and returns drives a,
    // c and e; a has an empty path unless diskInA.
    QVector<TFrmSceltaDrive::Unita> drives(bool diskInA);
    // Lives as long as the test object, so the paths stay valid across cases.
    QTemporaryDir tmp_;
};

QVector<TFrmSceltaDrive::Unita> SceltaDriveTest::drives(bool diskInA) {
    QDir(tmp_.path()).mkpath(QStringLiteral("floppy"));
    QDir(tmp_.path()).mkpath(QStringLiteral("home/archivi/cassa2"));
    QDir(tmp_.path()).mkpath(QStringLiteral("home/documenti"));
    QDir(tmp_.path()).mkpath(QStringLiteral("chiavetta"));
    return {{"a", diskInA ? tmp_.filePath("floppy") : QString(), "Dischetto"},
            {"c", tmp_.filePath("home"), "Cartella personale"},
            {"e", tmp_.filePath("chiavetta"), "CHIAVETTA"}};
}

void SceltaDriveTest::init() {
    // QtTest calls init before each case; the default has no disk in A.
    TFrmSceltaDrive::setDriveProvider([this] { return drives(false); });
}

void SceltaDriveTest::cleanup() {
    // An empty provider brings back the platform list.
    TFrmSceltaDrive::setDriveProvider({});
    // A visible top-level window here means a case left its dialog open.
    QVERIFY(QApplication::topLevelWidgets().isEmpty() ||
            std::none_of(QApplication::topLevelWidgets().cbegin(),
                         QApplication::topLevelWidgets().cend(),
                         [](QWidget* w) { return w->isVisible(); }));
}

void SceltaDriveTest::looks() {
    TFrmSceltaDrive d;
    QCOMPARE(d.windowTitle(), QString("Scelta Destinazione "));
    QCOMPARE(d.size(), QSize(423, 322));
    QCOMPARE(d.palette().color(QPalette::Window), QColor(0, 64, 128));
    QCOMPARE(d.lbMessaggio->text(),
             QString("Selezionare la directory di destinazione\ndegli archivi e premere OK"));
    QCOMPARE(d.lbMessaggio->palette().color(QPalette::WindowText), QColor(Qt::yellow));
    QCOMPARE(d.lbMessaggio->font().pixelSize(), 15);
    QVERIFY(d.lbMessaggio->font().bold());
    QVERIFY(d.lbMessaggio->alignment() & Qt::AlignHCenter);
    // No close button in the title bar.
    QVERIFY(!(d.windowFlags() & Qt::WindowCloseButtonHint));
    QCOMPARE(d.btAnnulla->text(), QString("&Annulla"));
    QCOMPARE(d.btOk->text(), QString("&Ok"));
    for (const char* name : {"cbdr", "dl", "btAnnulla", "btOk"})
        QVERIFY2(d.findChild<QWidget*>(name), name);
    d.setMessaggio("Selezionare la directory\nda cui prelevare gli archivi");
    QCOMPARE(d.messaggio(), QString("Selezionare la directory\nda cui prelevare gli archivi"));
}

void SceltaDriveTest::startsOnDriveA_data() {
    QTest::addColumn<bool>("disk");
    QTest::addColumn<QString>("drive");
    QTest::newRow("a disk in A") << true << "a";
    QTest::newRow("no disk in A: C") << false << "c";
}

void SceltaDriveTest::startsOnDriveA() {
    QFETCH(bool, disk);
    QFETCH(QString, drive);
    // Replaces init's provider for this case only.
    TFrmSceltaDrive::setDriveProvider([this, disk] { return drives(disk); });
    ScopedMessageRecorder rec;
    TFrmSceltaDrive d;
    // With a disk the dialog opens on a and the floppy folder; without one it falls back to c and
    // home.
    QCOMPARE(d.Drive(), drive);
    QCOMPARE(d.cbdr->currentData().toString(), drive);
    QCOMPARE(d.Directory(), drive == "a" ? tmp_.filePath("floppy") : tmp_.filePath("home"));
    // Falling back to c when the dialog opens is silent, unlike selectDrive in the next case.
    QVERIFY(rec.recorder.records.isEmpty()); // no message when the dialog opens
    QCOMPARE(TFrmSceltaDrive::IsFloppy(d.Drive()), disk);
}

void SceltaDriveTest::driveWithoutDiskGoesBackToC() {
    ScopedMessageRecorder rec;
    TFrmSceltaDrive d;
    // A drive with a path is accepted; a without a disk is refused with one message, and the
    // dialog goes back to c and home.
    QVERIFY(d.selectDrive("e"));
    QCOMPARE(d.Directory(), tmp_.filePath("chiavetta"));
    QVERIFY(!d.selectDrive("a"));
    QCOMPARE(rec.recorder.texts(),
             QStringList{"Inserire un dischetto nel drive prima di selezionarlo."});
    QCOMPARE(d.Drive(), QString("c"));
    QCOMPARE(d.cbdr->currentData().toString(), QString("c"));
    QCOMPARE(d.Directory(), tmp_.filePath("home"));
}

void SceltaDriveTest::keyboardChoosesAFolder() {
    TFrmSceltaDrive d;
    int result = -1;
    // Runs inside exec's event loop; a failing check returns from the lambda early.
    auto drive = [&] {
        QTRY_VERIFY(d.isActiveWindow());
        QCOMPARE(QApplication::focusWidget(), d.cbdr);
        // Down on the drive list picks the next drive, Up comes back to C
        QTest::keyClick(d.cbdr, Qt::Key_Down);
        QCOMPARE(d.Drive(), QString("e"));
        QTest::keyClick(d.cbdr, Qt::Key_Up);
        QCOMPARE(d.Drive(), QString("c"));
        QTest::keyClick(d.cbdr, Qt::Key_Return); // Enter goes on to the folder list
        QCOMPARE(QApplication::focusWidget(), d.dl);
        // the root, then archivi and documenti: open archivi, then cassa2
        QTest::keyClick(d.dl, Qt::Key_Down);
        QTest::keyClick(d.dl, Qt::Key_Return);
        QCOMPARE(d.Directory(), tmp_.filePath("home/archivi"));
        // Inside archivi the list has three entries, and one Down reaches cassa2.
        QCOMPARE(d.dl->count(), 3);
        QTest::keyClick(d.dl, Qt::Key_Down);
        QTest::keyClick(d.dl, Qt::Key_Return);
        QCOMPARE(d.Directory(), tmp_.filePath("home/archivi/cassa2"));
        // The tab order is cbdr, dl, btAnnulla, btOk, so two Tabs from the folder list reach Ok.
        QTest::keyClick(d.dl, Qt::Key_Tab);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), d.btOk);
        QTest::keyClick(d.btOk, Qt::Key_Return);
    };
    QTimer::singleShot(0, &d, [&] {
        drive();
        if (d.isVisible()) // a failed step leaves the dialog up: close it
            d.reject();
    });
    result = d.exec();
    QCOMPARE(result, int(QDialog::Accepted));
    QCOMPARE(d.Directory(), tmp_.filePath("home/archivi/cassa2"));
    QCOMPARE(d.Drive(), QString("c"));
}

void SceltaDriveTest::escapeCancels() {
    TFrmSceltaDrive d;
    // answerModal presses the keys once the dialog is modal; the same dialog is then run a second
    // time.
    answerModal({Qt::Key_Escape});
    QCOMPARE(d.exec(), int(QDialog::Rejected));
    // From the drive list, the two Tabs pass the folder list and reach Annulla.
    answerModal({Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Return}); // to "&Annulla"
    QCOMPARE(d.exec(), int(QDialog::Rejected));
}

void SceltaDriveTest::platformDrives() {
    // Without a provider the machine's real drives are listed.
    TFrmSceltaDrive::setDriveProvider({});
    const auto list = TFrmSceltaDrive::DrivePiattaforma();
    QVERIFY(!list.isEmpty());
    bool home = false;
    QStringList letters;
    for (const auto& d : list) {
        // c must be the home folder, letters must be unique (removeDuplicates returns how many it
        // removed), and a floppy letter needs its device file.
        letters << d.lettera;
        if (d.lettera == "c")
            home = d.percorso == QDir::homePath();
        if (TFrmSceltaDrive::IsFloppy(d.lettera))
            QVERIFY(QFileInfo::exists(d.lettera == "a" ? "/dev/fd0" : "/dev/fd1"));
    }
    QVERIFY(home);
    QCOMPARE(letters.removeDuplicates(), 0);
    TFrmSceltaDrive d;
    // The combo has one entry per drive.
    QCOMPARE(d.cbdr->count(), list.size());
    QVERIFY(!d.Directory().isEmpty());
}

QTEST_MAIN(SceltaDriveTest)
#include "tst_sceltadrive.moc"
