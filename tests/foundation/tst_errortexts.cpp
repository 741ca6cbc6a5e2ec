// The library's and the system's errors as the user reads them: Italian first, the library's
// own words kept in parentheses, a full disk named as such, and never a bare "No error" or
// "Success".
#include "ZipError.h"

#include "store/SystemError.h"

#include <QtTest>

#include <cerrno>
#include <zip.h>

// Checks the Italian texts produced from libzip error codes and from errno values, each compared
// in full.
class ErrorTextsTest : public QObject {
    Q_OBJECT
private slots:
    void zipErrors_data();
    void zipErrors();
    void zipErrorRecord();
    void systemErrors_data();
    void systemErrors();
};

// Each row pairs a libzip code and an errno with the exact text the user must see. In every row
// with a code the library's own words come last in parentheses, and ENOSPC turns the Italian part
// into "disco pieno".
void ErrorTextsTest::zipErrors_data() {
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("sys");
    QTest::addColumn<QString>("text"); // exactly
    QTest::newRow("not a zip archive")
        << ZIP_ER_NOZIP << 0 << "il file non è un archivio zip (Not a zip archive)";
    QTest::newRow("file already exists")
        << ZIP_ER_EXISTS << 0 << "il file esiste già (File already exists)";
    QTest::newRow("full disk while writing")
        << ZIP_ER_WRITE << ENOSPC << "disco pieno (Write error: No space left on device)";
    QTest::newRow("full disk while closing")
        << ZIP_ER_CLOSE << ENOSPC
        << "disco pieno (Closing zip archive failed: No space left on device)";
    QTest::newRow("file that cannot be opened")
        << ZIP_ER_OPEN << ENOENT
        << "impossibile aprire il file: file o cartella inesistente (Can't open file: No such "
           "file or directory)";
    QTest::newRow("write refused") << ZIP_ER_WRITE << EACCES
                                   << "errore di scrittura: accesso negato (Write error: "
                                      "Permission denied)";
    QTest::newRow("archive cut short")
        << ZIP_ER_EOF << 0
        << "il file finisce prima del previsto (archivio troncato) (Premature "
           "end of file)";
    QTest::newRow("damaged archive")
        << ZIP_ER_INCONS << 0 << "archivio zip incoerente o danneggiato (Zip archive inconsistent)";
    // Even when libzip reports no error, a full disk is still named, with only the system's words
    // kept in parentheses.
    QTest::newRow("no error, but the disk was full")
        << ZIP_ER_OK << ENOSPC << "disco pieno (No space left on device)";
    // With no libzip code and no errno, the generic archiver text is shown instead of libzip's "No
    // error".
    QTest::newRow("no error at all") << ZIP_ER_OK << 0 << "errore sconosciuto dell'archiviatore";
}

void ErrorTextsTest::zipErrors() {
    QFETCH(int, code);
    QFETCH(int, sys);
    QFETCH(QString, text);
    const QString shown = zipErrorText(code, sys);
    QCOMPARE(shown, text);
    // Guards every row, not only the last one, against libzip's bare "No error" text reaching the
    // user.
    QVERIFY(!shown.contains(QLatin1String("No error")));
}

// What libzip itself leaves in its error record when an archive will not open.
void ErrorTextsTest::zipErrorRecord() {
    QTemporaryDir tmp;
    const QString notZip = tmp.filePath(QStringLiteral("non-zip.zip"));
    QFile f(notZip);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The file holds 512 bytes of 'x' and no zip signature, so opening it must fail with
    // ZIP_ER_NOZIP.
    f.write(QByteArray(512, 'x'));
    f.close();
    zip_error_t error;
    zip_error_init(&error);
    // Start 0 and length -1 cover the whole file, so libzip reads all 512 bytes.
    zip_source_t* src =
        zip_source_file_create(QFile::encodeName(notZip).constData(), 0, -1, &error);
    QVERIFY(src);
    zip_t* za = zip_open_from_source(src, ZIP_RDONLY, &error);
    // The open must fail so that the error record is filled by libzip itself rather than by the
    // test.
    QVERIFY(!za);
    zip_source_free(src);
    QCOMPARE(zipErrorText(&error),
             QStringLiteral("il file non è un archivio zip (Not a zip archive)"));
    zip_error_fini(&error);
    // A null record falls back to the same generic text that ZIP_ER_OK with errno 0 gives.
    QCOMPARE(zipErrorText(nullptr), QStringLiteral("errore sconosciuto dell'archiviatore"));
}

void ErrorTextsTest::systemErrors_data() {
    QTest::addColumn<int>("err");
    QTest::addColumn<QString>("text");
    QTest::newRow("full disk") << ENOSPC << "disco pieno (No space left on device)";
    QTest::newRow("not a folder") << ENOTDIR << "non è una cartella (Not a directory)";
    QTest::newRow("read-only disk") << EROFS << "disco in sola lettura (Read-only file system)";
    QTest::newRow("access refused") << EACCES << "accesso negato (Permission denied)";
    // errno 0 gives a shorter generic text than the zip case, with no word about the archiver.
    QTest::newRow("no error") << 0 << "errore sconosciuto";
}

void ErrorTextsTest::systemErrors() {
    QFETCH(int, err);
    QFETCH(QString, text);
    QCOMPARE(store::systemErrorText(err), text);
}

QTEST_GUILESS_MAIN(ErrorTextsTest)
#include "tst_errortexts.moc"
