// cassa-admin backup and stampa chiusura: the day's archive of the closing's first step and
// the day's closing reports in a PDF, with the archives left byte for byte as they were.
#include "AdminRun.h"
#include "Fixture.h"

#include "store/Connection.h"
#include "store/Query.h"

#include <QCryptographicHash>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

namespace {

// L is the alias every transaction and Fixture row here addresses; kDay is the working day, the
// same one the commands below pass as 11/12/2001 and the one that puts "Giorno11" in the archive
// name.
const QString L = QStringLiteral("Ledora");
const QDate kDay(2001, 12, 11);

// One registration of 40.0: a SOSP column line and a matching financial line, written in one
// transaction over both tables so they are committed together.
void fillDay() {
    store::Transaction tx(L, {"Colonne", "Finanziario"});
    Fixture::addRow(L, "Colonne",
                    {{"Cassa", 1},
                     {"NumeroRegistrazione", 1},
                     {"DataRegistrazione", kDay},
                     {"Colonna", "SOSP"},
                     {"ColonnaEntrata", 40.0}});
    Fixture::addRow(L, "Finanziario",
                    {{"Cassa", 1},
                     {"NumeroRegistrazione", 1},
                     {"DataRegistrazione", kDay},
                     {"ABICAB", "306901600"},
                     {"NumeroCC", "000000012345"},
                     {"ContanteEuro", 40.0}});
    tx.commit();
}

} // namespace

class AdminTest : public QObject {
    Q_OBJECT
private slots:
    void backup();
    void stampaChiusura();
    void argomentiSbagliati_data();
    void argomentiSbagliati();
};

void AdminTest::backup() {
    Fixture fx(4, kDay);
    AdminRun r = runAdmin({"backup"});
    QCOMPARE(r.code, 0);
    // Without --cassa the archive is named after the Fixture's desk, 4, and the day of kDay.
    const QString zip = fx.root() + "/BackUp/SalvataggiCassa4Giorno11.zip";
    QVERIFY2(QFile::exists(zip), qPrintable(r.out + r.err));
    QVERIFY(r.out.contains("Movimenti.db"));
    // --cassa overrides the Fixture's desk, so a second archive is written for desk 2.
    r = runAdmin({"backup", "--cassa", "2"});
    QCOMPARE(r.code, 0);
    QVERIFY(QFile::exists(fx.root() + "/BackUp/SalvataggiCassa2Giorno11.zip"));
    // A DirBackUp folder that does not exist makes the backup fail with exit code 1, unlike the
    // code 2 that argomentiSbagliati expects for wrong arguments.
    Fixture::setHeader({{"DirBackUp", "/nessuna/cartella"}});
    r = runAdmin({"backup"});
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.startsWith("Salvataggio archivi non riuscito"), qPrintable(r.err));
}

void AdminTest::stampaChiusura() {
    Fixture fx(1, kDay);
    fx.loadReferenceData();
    fillDay();
    // The test's own connections are closed before the hash, so the Ledora folder is hashed as it
    // stands on disk.
    store::Connection::closeAll();
    const QByteArray before = folderHash(fx.ledora());
    const QString pdf = fx.root() + "/chiusura.pdf";
    const AdminRun r =
        runAdmin({"stampa", "chiusura", "--cassa", "1", "--data", "11/12/2001", "--pdf", pdf});
    QCOMPARE(r.code, 0);
    QVERIFY2(r.out.contains("pagine scritte in"), qPrintable(r.out + r.err));
    // Printing the closing must leave every file of the Ledora folder byte for byte as it was.
    QCOMPARE(folderHash(fx.ledora()), before);
    // Only the PDF's text checks need pdftotext; by the time the test is skipped, the exit code
    // and the unchanged archives have already been checked.
    const QString pdftotext = QStandardPaths::findExecutable("pdftotext");
    if (pdftotext.isEmpty())
        QSKIP("pdftotext non installato (pacchetto poppler-utils)");
    QProcess p;
    p.start(pdftotext, {"-layout", pdf, "-"});
    QVERIFY(p.waitForFinished(30000));
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    // The carried-over balances are dated the day after kDay, 12/12/2001.
    for (const char* s : {"CON RIPRESA SALDI AL 12/12/2001", "RIEPILOGO DELLE BANCHE",
                          "PROSPETTO DISPONIBILITA' DELLA CASSA 1 IN DATA 11/12/2001",
                          "RIEPILOGO IMPEGNI", "Disponibilità di AGENZIA GENERALE"})
        QVERIFY2(text.contains(QString::fromUtf8(s)), s);
}

void AdminTest::argomentiSbagliati_data() {
    QTest::addColumn<QStringList>("args");
    // Each row is a command line the tool must refuse: one with no --pdf, desks 5 and 7, and 31
    // February.
    QTest::newRow("no pdf") << QStringList{"stampa", "chiusura", "--cassa",
                                           "1",      "--data",   "11/12/2001"};
    QTest::newRow("bad desk") << QStringList{"stampa", "chiusura",   "--cassa", "5",
                                             "--data", "11/12/2001", "--pdf",   "x.pdf"};
    QTest::newRow("bad date") << QStringList{"stampa", "chiusura",   "--cassa", "1",
                                             "--data", "31/02/2001", "--pdf",   "x.pdf"};
    QTest::newRow("backup: bad desk") << QStringList{"backup", "--cassa", "7"};
}

void AdminTest::argomentiSbagliati() {
    QFETCH(QStringList, args);
    Fixture fx(1, kDay);
    const AdminRun r = runAdmin(args);
    // Every refused command line ends with exit code 2 and the usage text on standard error.
    QCOMPARE(r.code, 2);
    QVERIFY(r.err.contains("Uso: cassa-admin"));
}

QTEST_MAIN(AdminTest)
#include "tst_admin.moc"
