// The heading's picture is a JPEG decoded through Qt's JPEG image plugin.
#include "DmCoge.h"
#include "Fixture.h"
#include "FrmTrasferimentoCoge.h"

#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QtTest>

// Checks that Qt's JPEG image plugin is loaded and that the transfer dialog's heading decodes its
// resource picture at 32×32 pixels. It also checks the window title and the heading text.
class TstCogePicture : public QObject {
    Q_OBJECT
private slots:
    void jpegPluginIsPresent();
    void headingShowsThePicture();
};

void TstCogePicture::jpegPluginIsPresent() {
    QVERIFY(QImageReader::supportedImageFormats().contains("jpeg"));
}

void TstCogePicture::headingShowsThePicture() {
    Fixture fx;
    fx.loadReferenceData();
    TDmCoge dm;
    TFrmTrasferimentoCoge dlg(&dm); // also brings in the library's resources
    // Reads the resource named by kPicture directly, so a decoding failure shows up with the
    // reader's own error text.
    QImageReader reader(QString::fromLatin1(TFrmTrasferimentoCoge::kPicture));
    QCOMPARE(reader.format(), QByteArray("jpeg"));
    const QImage img = reader.read();
    QVERIFY2(!img.isNull(), qPrintable(reader.errorString()));
    // The decoded image and the label's pixmap must both be 32×32.
    QCOMPARE(img.size(), QSize(32, 32));
    auto* pic = dlg.findChild<QLabel*>("Picture");
    QVERIFY(pic);
    QCOMPARE(pic->pixmap().size(), QSize(32, 32));
    QCOMPARE(dlg.windowTitle(), QString("Aggancio Contabile"));
    auto* title = dlg.findChild<QLabel*>("lbTitolo");
    QVERIFY(title);
    QCOMPARE(title->text(), QString("AGGANCIO CONTABILE"));
}

QTEST_MAIN(TstCogePicture)
#include "tst_coge_picture.moc"
