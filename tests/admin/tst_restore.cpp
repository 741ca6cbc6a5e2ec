// cassa-admin restore takes only a day archive of this suite: every hostile archive, and a
// Ledora folder holding other files, is refused with an Italian message before Ledora is
// touched, and Ledora and the configuration folder stay byte for byte as they were; a sound
// archive replaces the table files and the store's own files only.
#include "AdminRun.h"
#include "ArchiveKit.h"
#include "Fixture.h"
#include "TreeHash.h"

#include "store/AgencyLock.h"
#include "store/AliasRegistry.h"
#include "store/Aliases.h"
#include "store/Connection.h"
#include "store/Schema.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <sqlite3.h>
#include <sys/stat.h>
#include <zip.h>

namespace {

// Reads four bytes at `at` as a little-endian unsigned number: the bytes 50 4B 03 04 give
// 0x04034b50, the ZIP local file header signature.
quint32 le32(const QByteArray& b, int at) {
    return quint32(uchar(b[at])) | quint32(uchar(b[at + 1])) << 8 |
           quint32(uchar(b[at + 2])) << 16 | quint32(uchar(b[at + 3])) << 24;
}
// Reads two bytes at `at` as a little-endian number, as the ZIP headers store their name lengths;
// the uchar casts keep bytes above 0x7f from turning negative.
quint16 le16(const QByteArray& b, int at) {
    return quint16(uchar(b[at]) | uchar(b[at + 1]) << 8);
}

// Makes the archive declare `size` bytes for the entry `name`, in its local header and in the
// central directory alike (as a hand-made archive can).
void declareSize(const QString& zipPath, const QByteArray& name, quint32 size) {
    QFile f(zipPath);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QByteArray b = f.readAll();
    f.close();
    // Writes `size` into the four bytes at `at`, low byte first; 3u << 30 = 0xC0000000 becomes 00
    // 00 00 C0.
    auto put = [&](int at) {
        for (int k = 0; k < 4; ++k)
            b[at + k] = char((size >> (8 * k)) & 0xff);
    };
    // Counts the headers rewritten; the check at the end needs exactly one local header and one
    // central directory entry for the name.
    int patched = 0;
    // Scans every byte offset for a header signature, so the archive's layout needs no parsing; a
    // header counts only when the name stored after it equals `name`, so other entries keep their
    // sizes.
    for (int at = 0; at + 46 < b.size(); ++at) {
        const quint32 sig = le32(b, at);
        // Local file header: the name length sits at offset 26, the name starts at 30, and the
        // uncompressed size field is at 22.
        if (sig == 0x04034b50 && b.mid(at + 30, le16(b, at + 26)) == name) {
            put(at + 22);
            ++patched;
        } else if (sig == 0x02014b50 && b.mid(at + 46, le16(b, at + 28)) == name) {
            put(at + 24);
            ++patched;
        }
    }
    // Fewer or more than two matches means the entry is missing or its name appears elsewhere; the
    // file is then left as it was and the test fails.
    QCOMPARE(patched, 2);
    // Writes the whole patched archive back over the old file; Truncate drops any old bytes beyond
    // the new data.
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(b);
}

// Lists every entry in Ledora's parent folder, hidden ones included, sorted by name, so two lists
// can be compared to catch a work folder or a set-aside folder.
QStringList besideLedora(const Fixture& fx) {
    return QDir(QFileInfo(fx.ledora()).absolutePath())
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// Maps each *.db file name in `dir` to the SHA-256 of its bytes; keys are file names, so equal
// maps mean the same names with the same contents.
QMap<QString, QByteArray> tableFiles(const QString& dir) {
    QMap<QString, QByteArray> m;
    for (const QString& f : QDir(dir).entryList({QStringLiteral("*.db")}, QDir::Files)) {
        QFile file(QDir(dir).absoluteFilePath(f));
        file.open(QIODevice::ReadOnly);
        m.insert(f, QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256));
    }
    return m;
}

enum Case {
    Sound,
    Trigger,
    View,
    ExtraTable,
    OtherLayout,
    OtherTableInFile,
    UnknownTable,
    HeaderDesk77,
    HeaderTwoDigitYear,
    HeaderNegativeCounter,
    HeaderTwoRows,
    HeaderTextInNumber,
    WalFile,
    EvilScript,
    AliasesIni,
    NewlineName,
    BothSpellings,
    ZipBomb,
    ZipBombUnderLimit,
    LongerThanDeclared,
    SymlinkEntry,
    FolderEntry,
    NotAZip,
    ForeignFileInLedora,
};

} // namespace

class TstRestore : public QObject {
    Q_OBJECT
private slots:
    // Runs before every test function and data row, so no connection left open by an earlier case
    // keeps a table file open.
    void init() { store::Connection::closeAll(); }
    void hostileArchivesAreRefused_data();
    void hostileArchivesAreRefused();
    void onlyTablesAndStoreFilesAreExchanged();
    void fullDiskIsNamed();
};

void TstRestore::hostileArchivesAreRefused_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("message");
    QTest::newRow("trigger in Colonne.db") << int(Trigger) << "contiene il trigger «Svuota»";
    QTest::newRow("view in Movimenti.db") << int(View) << "contiene la vista «Tutti»";
    QTest::newRow("second table in Colonne.db") << int(ExtraTable) << "contiene la tabella «Ombra»";
    QTest::newRow("table file of another layout")
        << int(OtherLayout) << "la struttura della tabella non è quella di Colonne";
    QTest::newRow("Colonne.db holding Movimenti")
        << int(OtherTableInFile) << "contiene la tabella «Movimenti» invece di Colonne";
    QTest::newRow("table file of another name")
        << int(UnknownTable) << "«Pippo.db»: nome non ammesso";
    QTest::newRow("header with CassaOperativa 77")
        << int(HeaderDesk77) << "CassaOperativa: \"77\". Le casse sono 1, 2, 3, 4 e 9.";
    QTest::newRow("header date with a two-digit year")
        << int(HeaderTwoDigitYear) << "con l'anno di quattro cifre";
    QTest::newRow("header counter below zero")
        << int(HeaderNegativeCounter) << "Il contatore non può essere negativo";
    QTest::newRow("header with two rows") << int(HeaderTwoRows) << "ha 2 righe invece di una";
    QTest::newRow("header with text in a number")
        << int(HeaderTextInNumber) << "il campo ValoreEuro contiene il testo \"molti\"";
    QTest::newRow("table file in WAL mode") << int(WalFile)
                                            << "Movimenti.db: il file non è in "
                                               "modalità giornale di rollback";
    QTest::newRow("extra file evil.sh") << int(EvilScript) << "«evil.sh»: nome non ammesso";
    QTest::newRow("extra file aliases.ini") << int(AliasesIni) << "«aliases.ini»: nome non ammesso";
    QTest::newRow("name with a newline") << int(NewlineName) << "«evil\\n.db»: nome non ammesso";
    QTest::newRow("both spellings of one table")
        << int(BothSpellings) << "la tabella Colonne compare due volte";
    QTest::newRow("3 GiB entry from a small zip") << int(ZipBomb) << "oltre il limite";
    QTest::newRow("1 GiB entry from a small zip")
        << int(ZipBombUnderLimit) << "una compressione che nessun file di tabella raggiunge";
    QTest::newRow("entry longer than it declares")
        << int(LongerThanDeclared) << "«Movimenti.db»: la voce contiene più";
    QTest::newRow("symbolic link entry") << int(SymlinkEntry) << "è un collegamento simbolico";
    QTest::newRow("folder entry") << int(FolderEntry)
                                  << "«Colonne.db/»: nome non ammesso (è una "
                                     "cartella)";
    QTest::newRow("not a zip archive")
        << int(NotAZip) << "non si apre: non è un archivio zip (Not a zip archive)";
    QTest::newRow("Ledora holding a foreign file")
        << int(ForeignFileInLedora)
        << "contiene file che non sono tabelle della suite: appunti.txt";
}

void TstRestore::hostileArchivesAreRefused() {
    QFETCH(int, kind);
    QFETCH(QString, message);
    Fixture fx;
    fx.loadReferenceData();
    // Connections are closed before the table files are copied into the stage.
    store::Connection::closeAll();
    // the agency's lock files exist from the first operation on: made here, so that the
    // fingerprint shows the data alone
    { store::AgencyLock once(QStringLiteral("prova"), store::AgencyLock::Scope::Archive); }

    QTemporaryDir work;
    const QString stage = work.path() + QStringLiteral("/copia");
    QDir().mkpath(stage);
    // Copies only the *.db files of Ledora into the stage; each case below then spoils the copy or
    // adds to it, never the live folder, except ForeignFileInLedora.
    for (const QString& f : QDir(fx.ledora()).entryList({QStringLiteral("*.db")}, QDir::Files))
        QVERIFY(QFile::copy(fx.ledora() + '/' + f, stage + '/' + f));
    const QString colonne = stage + QStringLiteral("/Colonne.db");
    const QString movimenti = stage + QStringLiteral("/Movimenti.db");
    const QString header = stage + QStringLiteral("/IntestazioneAgenzia.db");
    QList<Extra> extras;
    // Anything not handled here (NotAZip and the three size cases) is packed from an unchanged
    // stage and spoiled after packing.
    switch (Case(kind)) {
    case Trigger:
        sql(colonne,
            "CREATE TRIGGER Svuota AFTER INSERT ON Colonne BEGIN DELETE FROM Colonne; END");
        break;
    case View:
        sql(movimenti, "CREATE VIEW Tutti AS SELECT * FROM Movimenti");
        break;
    case ExtraTable:
        sql(colonne, "CREATE TABLE Ombra (x)");
        break;
    case OtherLayout:
        QVERIFY(QFile::remove(colonne));
        // A fresh Colonne.db whose table has the right name but only two columns.
        sql(colonne, "CREATE TABLE \"Colonne\" (\"Cassa\" INTEGER, \"Colonna\" VARCHAR(40))");
        break;
    case OtherTableInFile:
        QVERIFY(QFile::remove(colonne));
        // Colonne.db becomes a byte copy of Movimenti.db, so the file of one name holds the other
        // table.
        QVERIFY(QFile::copy(movimenti, colonne));
        break;
    case UnknownTable:
        QVERIFY(QFile::copy(movimenti, stage + QStringLiteral("/Pippo.db")));
        break;
    case HeaderDesk77:
        sql(header, "UPDATE IntestazioneAgenzia SET CassaOperativa = 77");
        break;
    case HeaderTwoDigitYear:
        sql(header, "UPDATE IntestazioneAgenzia SET DataDiLavoro = '0001-12-11'");
        break;
    case HeaderNegativeCounter:
        sql(header, "UPDATE IntestazioneAgenzia SET NumRegCassa2 = -1");
        break;
    case HeaderTwoRows:
        // Duplicates the single header row, leaving 2 rows, the count the expected message names.
        sql(header, "INSERT INTO IntestazioneAgenzia SELECT * FROM IntestazioneAgenzia");
        break;
    case HeaderTextInNumber:
        sql(header, "UPDATE IntestazioneAgenzia SET ValoreEuro = 'molti'");
        break;
    case WalFile:
        sql(movimenti, "PRAGMA journal_mode=WAL");
        break;
    case EvilScript:
        extras << Extra{"evil.sh", "#!/bin/sh\nrm -rf ~\n"};
        break;
    case AliasesIni:
        extras << Extra{"aliases.ini", "[Ledora]\nPATH=/etc\n"};
        break;
    case NewlineName:
        extras << Extra{"evil\n.db", "x"};
        break;
    case BothSpellings:
        // The same table under an upper-case name, so the archive holds Colonne.db and COLONNE.DB.
        QVERIFY(QFile::copy(colonne, stage + QStringLiteral("/COLONNE.DB")));
        break;
    case SymlinkEntry:
        QVERIFY(QFile::remove(colonne));
        // The real Colonne.db is removed and replaced by a link entry whose target is /etc/passwd.
        extras << Extra{"Colonne.db", "/etc/passwd", Extra::Link};
        break;
    case FolderEntry:
        // A folder entry with the table's name, shown by the refusal as «Colonne.db/».
        extras << Extra{"Colonne.db", {}, Extra::Folder};
        QVERIFY(QFile::remove(colonne));
        break;
    // The stage is already copied, so the archive stays sound; the foreign file goes into the live
    // Ledora, and the refusal must leave it there.
    case ForeignFileInLedora: {
        QFile f(fx.ledora() + QStringLiteral("/appunti.txt"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("da non perdere\n");
        break;
    }
    default:
        break;
    }
    // The name has the shape of a day archive, so the refusal cannot rest on the file name alone.
    const QString zip = work.path() + QStringLiteral("/SalvataggiCassa1Giorno11.zip");
    if (kind == NotAZip) {
        QFile f(zip);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Starts with "PK" like a real archive but is not one; libzip's own reason is expected
        // inside the message.
        f.write("PK non sono un archivio");
    } else {
        pack(stage, zip, extras);
    }
    // Sizes are patched after packing: 3u << 30 declares 3221225472 bytes, over the limit; 1u <<
    // 30 declares 1073741824, under it but at a compression ratio no table file reaches.
    if (kind == ZipBomb)
        declareSize(zip, "Movimenti.db", 3u << 30);
    if (kind == ZipBombUnderLimit)
        declareSize(zip, "Movimenti.db", 1u << 30);
    // 1000 bytes is declared, so the entry unpacks to more data than it declares.
    if (kind == LongerThanDeclared)
        declareSize(zip, "Movimenti.db", 1000);
    // A failed QVERIFY inside declareSize or the cases above only leaves that helper, so the test
    // stops here.
    if (QTest::currentTestFailed())
        return;

    // Fingerprints are taken after the case's changes, so a foreign file in Ledora is part of what
    // must survive.
    const QByteArray ledoraBefore = treeHash(fx.ledora());
    const QByteArray configBefore = treeHash(store::AliasRegistry::configDir());
    const QStringList besideBefore = besideLedora(fx);
    const AdminRun r = runAdmin({QStringLiteral("restore"), zip});
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    QVERIFY2(r.err.startsWith(QStringLiteral("Ripristino rifiutato: ")), qPrintable(r.err));
    QVERIFY2(r.err.contains(QStringLiteral("Ledora non è stata modificata.")), qPrintable(r.err));
    // The message must not carry the "No error" text of an error string read after a call that
    // succeeded.
    QVERIFY2(!r.err.contains(QStringLiteral("No error")), qPrintable(r.err));
    QCOMPARE(treeHash(fx.ledora()), ledoraBefore);
    QCOMPARE(treeHash(store::AliasRegistry::configDir()), configBefore);
    QCOMPARE(besideLedora(fx), besideBefore); // no work folder, nothing set aside
    // After the refusal the live data must still pass the whole check.
    const AdminRun check = runAdmin({QStringLiteral("check")});
    QVERIFY2(check.code == 0, qPrintable(check.err.right(1500)));
}

// A sound archive: the table files of Ledora and a dead session's files go aside, the archive's
// files come in byte for byte, the agency's lock files stay, nothing is left beside Ledora.
void TstRestore::onlyTablesAndStoreFilesAreExchanged() {
    Fixture fx;
    fx.loadReferenceData();
    store::Connection::closeAll();
    QTemporaryDir work;
    const QString stage = work.path() + QStringLiteral("/copia");
    QDir().mkpath(stage);
    for (const QString& f : QDir(fx.ledora()).entryList({QStringLiteral("*.db")}, QDir::Files))
        QVERIFY(QFile::copy(fx.ledora() + '/' + f, stage + '/' + f));
    // the archive's day: one more registration, a table in another spelling
    sql(stage + QStringLiteral("/Movimenti.db"),
        "INSERT INTO Movimenti (Cassa, NumeroRegistrazione, DataRegistrazione, CausaleMastrino) "
        "VALUES (1, 1, '2001-12-11', 'GIRO')");
    sql(stage + QStringLiteral("/Colonne.db"),
        "INSERT INTO Colonne (Cassa, NumeroRegistrazione, DataRegistrazione, Colonna, Riga, "
        "ColonnaEntrata) VALUES (1, 1, '2001-12-11', 'CASS', 1, 15)");
    sql(stage + QStringLiteral("/IntestazioneAgenzia.db"),
        "UPDATE IntestazioneAgenzia SET NumRegCassa1 = 1");
    // Titoli travels in another spelling; the restore must accept it and bring it in under that
    // name.
    QVERIFY(
        QFile::rename(stage + QStringLiteral("/Titoli.db"), stage + QStringLiteral("/TITOLI.DB")));
    const QString zip = work.path() + QStringLiteral("/archivio.zip");
    pack(stage, zip);
    // Hashes of the files as archived, including the added registration and counter, to compare
    // with Ledora after the restore.
    const QMap<QString, QByteArray> archived = tableFiles(stage);
    const QMap<QString, QByteArray> old = tableFiles(fx.ledora());
    // what a session killed long ago left in the folder
    QFile dead(fx.ledora() + QStringLiteral("/.velmora-altrapostazione-99999-1.session"));
    QVERIFY(dead.open(QIODevice::WriteOnly));
    dead.close();

    const AdminRun r = runAdmin({QStringLiteral("restore"), zip});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QVERIFY2(r.out.contains(QStringLiteral("Ripristino completato")), qPrintable(r.out));
    // Ledora's table files now equal the archive's, name for name and byte for byte.
    QCOMPARE(tableFiles(fx.ledora()), archived);
    QStringList rest = QDir(fx.ledora()).entryList(QDir::Files | QDir::Hidden);
    QStringList locks;
    for (const QString& f : rest)
        if (store::AgencyLock::isLockFile(f))
            locks << f;
    QVERIFY(locks.contains(QStringLiteral(".agenzia-operazione.lock")));
    // Ledora holds only the archive's tables and the lock files; any other file left, such as the
    // session file, makes the count too large.
    QCOMPARE(rest.size(), archived.size() + locks.size());
    // beside Ledora: one dated folder with the old tables, no work folder
    QStringList aside;
    // Everything beside Ledora: no "Ripristino-" work folder may remain, and the set-aside folders
    // are collected.
    for (const QString& f : besideLedora(fx)) {
        QVERIFY2(!f.startsWith(QLatin1String("Ripristino-")), qPrintable(f));
        if (f.startsWith(QLatin1String("Ledora-prima-del-ripristino-")))
            aside << f;
    }
    QCOMPARE(aside.size(), 1);
    const QString keep = QFileInfo(fx.ledora()).absolutePath() + '/' + aside.first();
    // The set-aside folder holds exactly the tables Ledora had before the restore.
    QCOMPARE(tableFiles(keep), old);
    QVERIFY(r.out.contains(keep));
    const AdminRun check = runAdmin({QStringLiteral("check")});
    QVERIFY2(check.code == 0, qPrintable(check.err.right(1500)));
    // The counter set to 1 in the archive's header is now the live value.
    QCOMPARE(Fixture::header(QStringLiteral("NumRegCassa1")).toInt(), 1);
}

// Not room enough on the disk beside Ledora: refused before a byte is unpacked, "disco pieno".
// Needs a small file system of its own: a tmpfs in a mount namespace of this test.
void TstRestore::fullDiskIsNamed() {
    // Running `true` under unshare -m tells whether a private mount namespace can be made; without
    // one no tmpfs can be mounted and the test skips.
    if (QProcess::execute(QStringLiteral("unshare"),
                          {QStringLiteral("-m"), QStringLiteral("true")}) != 0)
        QSKIP("no mount namespace here (unshare -m): a small disk cannot be made");
    Fixture fx;
    fx.loadReferenceData();
    store::Connection::closeAll();
    QTemporaryDir work;
    const QString zip = work.path() + QStringLiteral("/archivio.zip");
    // The archive is packed from the live Ledora as it is, so the archive itself is sound and only
    // the disk space can fail.
    pack(fx.ledora(), zip);
    const QString small = work.path() + QStringLiteral("/piccolo");
    QDir().mkpath(small);
    // Ledora's new place inside the folder that the script mounts as a 4 MB tmpfs; cp -a creates
    // it there.
    const QString ledoraThere = small + QStringLiteral("/Ledora");
    const QString config = work.path() + QStringLiteral("/config");
    QDir().mkpath(config);
    {
        // The alias is written into a private configuration folder, then the variable is put back,
        // so this process keeps its own configuration.
        const QByteArray saved = qgetenv("VELMORA_CONFIG_DIR");
        qputenv("VELMORA_CONFIG_DIR", QFile::encodeName(config));
        store::AliasRegistry::add(store::kLedora, QStringLiteral("PARADOX"),
                                  {QStringLiteral("PATH=") + ledoraThere});
        qputenv("VELMORA_CONFIG_DIR", saved);
    }
    // a 4 MB disk holding a copy of Ledora; its files hashed before and after the restore
    const QString script = QStringLiteral(
        "set -e; mount -t tmpfs -o size=4m velmora-prova \"$1\"; cp -a \"$2\" \"$3\"; "
        "h() { (cd \"$3\" && find . -type f | sort | xargs sha256sum); }; before=$(h); "
        "set +e; VELMORA_CONFIG_DIR=\"$4\" \"$5\" restore \"$6\"; echo \"uscita=$?\"; "
        "if [ \"$(h)\" = \"$before\" ]; then echo ledora=uguale; else echo ledora=cambiata; fi; "
        "ls -A \"$1\"");
    QProcess p;
    // Merged channels put cassa-admin's error text into the same output as the script's echo
    // lines.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("unshare"),
            {QStringLiteral("-m"), QStringLiteral("sh"), QStringLiteral("-c"), script,
             QStringLiteral("sh"), small, fx.ledora(), ledoraThere, config,
             programPath(QStringLiteral("cassa-admin")), zip});
    // Waits up to 60 seconds for the mount, copy and restore in the namespace.
    QVERIFY(p.waitForFinished(60000));
    const QString out = QString::fromUtf8(p.readAll());
    QVERIFY2(out.contains(QStringLiteral("uscita=1")), qPrintable(out));
    QVERIFY2(out.contains(QStringLiteral("disco pieno")), qPrintable(out));
    QVERIFY2(out.contains(QStringLiteral("Ledora non è stata modificata")), qPrintable(out));
    QVERIFY2(out.contains(QStringLiteral("ledora=uguale")), qPrintable(out));
    // The mount point's listing shows no work folder left behind.
    QVERIFY2(!out.contains(QStringLiteral("Ripristino-")), qPrintable(out));
}

// Runs the tests without any GUI application object.
QTEST_GUILESS_MAIN(TstRestore)
#include "tst_restore.moc"
