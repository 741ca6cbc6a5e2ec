// cassa-admin fondi DIR: the merge from the command line, on the main desk only, with the merge
// program's texts and an exit code that says whether everything was merged; hostile exports
// and folder names refused with the reason, nothing changed in Ledora or in the configuration.
#include "AdminRun.h"
#include "Fixture.h"
#include "MergeSupport.h"

#include "store/AgencyLock.h"
#include "store/AliasRegistry.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QProcess>
#include <QSysInfo>
#include <QtTest>

using namespace merge_test;

namespace {

// The registration date of every row these tests write; the expected messages show it in
// day/month/year form through reg2 below.
const QDate kDay(2001, 12, 11);

// A fingerprint of every file under a folder, hidden ones and subfolders included: names and
// contents.
QByteArray treeHash(const QString& dir) {
    // The paths are collected and sorted before hashing because QDirIterator gives no fixed order,
    // and two scans of an unchanged tree must give the same fingerprint.
    QStringList files;
    // Hidden and system entries are included so that any stray file a failed run leaves beside the
    // tables also changes the fingerprint.
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    files.sort();
    QCryptographicHash h(QCryptographicHash::Sha256);
    for (const QString& f : files) {
        QFile file(f);
        // An unreadable file ends the scan with a text naming it instead of a hash, so a failing
        // comparison shows which file could not be read.
        if (!file.open(QIODevice::ReadOnly))
            return "illeggibile: " + f.toUtf8();
        // The path relative to the folder is hashed, not the absolute one, so the result depends
        // only on what lies inside; the NUL byte after it keeps a name from running into the
        // content hash that follows.
        h.addData(QDir(dir).relativeFilePath(f).toUtf8());
        h.addData(QByteArrayView("\0", 1));
        // Each file enters as the fixed-size SHA-256 of its contents, so adding, removing,
        // renaming or editing any file changes the final result.
        h.addData(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256));
    }
    // Hex text, so that QCOMPARE prints both values readably when they differ.
    return h.result().toHex();
}

// What a hostile export holds, or how its folder is named.
enum class Ostile {
    // Each value selects one branch of the switch in hostileExportRefused and one data row. The
    // last two change only the folder name passed to cassa-admin; every other value tampers with
    // one table of the export.
    RigheSenzaRegistrazione,
    RegistrazioneSenzaRighe,
    CassaVuota,
    NumeroVuoto,
    RigheDellaCassaUno,
    RigaDiUnAltraCassa,
    DataTestualeNellaChiave,
    DataInesistente,
    AnnoDiTreCifre,
    DataNumerica,
    ImportoTesto,
    Importo1e308,
    ImportoInfinito,
    TestoInUnCampoIntero,
    DecimaliInUnCampoIntero,
    BooleanoDue,
    OraInesistente,
    TestoTroppoLungo,
    DatiBinari,
    CogeSenzaRegistrazione,
    NomeConSpazioFinale,
    NomeConACapo
};

} // namespace

// Each slot runs cassa-admin as a separate process through runAdmin, then checks its exit code,
// its standard output and error texts, and the archives afterwards.
class TstFondi : public QObject {
    Q_OBJECT
private slots:
    // Every slot calls runAdmin, so the whole class is skipped when the program binary is absent.
    void initTestCase() {
        if (!QFile::exists(programPath("cassa-admin")))
            QSKIP("cassa-admin is not built");
    }
    void mergesOnTheMainDesk();
    void refusedDirectoryAppendsNothing();
    void accountingOnWithoutCoge();
    void onlyOnTheMainDesk();
    void notWhileAnotherOperationRuns();
    void hostileExportRefused_data();
    void hostileExportRefused();
    void folderNameTakenExactly();
    void wrongUsage();
};

// Two registrations of desk 2 are merged into the fixture's Ledora, which must then equal the
// export table by table, with no "Fusione" alias left registered.
void TstFondi::mergesOnTheMainDesk() {
    Fixture fx;
    Export ex;
    ex.addRegistration(2, 1, kDay, 20);
    ex.addRegistration(2, 2, kDay, 30);
    const AdminRun r = runAdmin({"fondi", ex.path()});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QCOMPARE(r.out.split('\n').first(), QStringLiteral("Fusione effettuta!"));
    // Coge is left out because an Export made without withCoge has no Coge table.
    for (const char* t : {"Movimenti", "Colonne", "Finanziario", "Titoli", "Assegni"})
        QCOMPARE(dump(fx.ledora(), t), dump(ex.path(), t));
    QVERIFY(!store::AliasRegistry::exists("Fusione"));

    // the same export again: refused, nothing appended
    const auto once = archives(fx.ledora());
    const AdminRun again = runAdmin({"fondi", ex.path()});
    QCOMPARE(again.code, 1);
    QCOMPARE(again.err.split('\n').first(),
             QStringLiteral("In questa directory non ci sono archivi da fondere!"));
    QCOMPARE(archives(fx.ledora()), once);
    QVERIFY(!store::AliasRegistry::exists("Fusione"));
}

void TstFondi::refusedDirectoryAppendsNothing() {
    Fixture fx;
    Export ex;
    ex.addRegistration(2, 1, kDay, 20);
    // Removing Movimenti's files leaves an incomplete export; the refusal must name the missing
    // table, print nothing on standard output and leave Ledora as it was.
    store::TableFiles::remove(ex.path(), "Movimenti");
    const auto before = archives(fx.ledora());
    const AdminRun r = runAdmin({"fondi", ex.path()});
    QCOMPARE(r.code, 1);
    QCOMPARE(r.err.split('\n').first(),
             QStringLiteral("In questa directory non ci sono archivi da fondere!"));
    QVERIFY(r.err.contains("Movimenti"));
    QVERIFY(r.out.isEmpty());
    QCOMPARE(archives(fx.ledora()), before);
}

void TstFondi::accountingOnWithoutCoge() {
    Fixture fx;
    // The header asks for accounting while the export has no Coge table. Exit code 3 comes with
    // the refusal text, yet the other tables are merged: one registration reaches Movimenti and
    // Assegni, none reaches Coge.
    Fixture::setHeader({{"FlagCoge", "SI"}});
    Export ex;
    ex.addRegistration(2, 1, kDay, 20);
    const AdminRun r = runAdmin({"fondi", ex.path()});
    QCOMPARE(r.code, 3);
    QCOMPARE(r.err.split('\n').first(),
             QStringLiteral("In questa directory non ci sono archivi da fondere!"));
    QCOMPARE(count(fx.ledora(), "Movimenti"), 1);
    QCOMPARE(count(fx.ledora(), "Assegni"), 1);
    QCOMPARE(count(fx.ledora(), "Coge"), 0);
}

void TstFondi::onlyOnTheMainDesk() {
    // A fixture built with 2, whose run reports desk '2' as operative; the whole error output is
    // compared exactly, and nothing may be appended or registered.
    Fixture fx(2);
    Export ex;
    ex.addRegistration(3, 1, kDay, 20);
    const AdminRun r = runAdmin({"fondi", ex.path()});
    QCOMPARE(r.code, 1);
    QCOMPARE(r.err,
             QStringLiteral(
                 "Attenzione!!! N.ro Cassa Operativa '2' !!!\nLa fusione con le casse secondarie è "
                 "possibile solo se è operativa la Cassa Principale '1' !!!\n"));
    QCOMPARE(count(fx.ledora(), "Movimenti"), 0);
    QVERIFY(!store::AliasRegistry::exists("Fusione"));
}

void TstFondi::notWhileAnotherOperationRuns() {
    Fixture fx;
    Export ex;
    ex.addRegistration(2, 1, kDay, 20);
    // a closing under way on a workstation (this process, for cassa-admin another one)
    store::AgencyLock closing(QStringLiteral("chiusura della cassa 1"),
                              store::AgencyLock::Scope::Desk, 1);
    const AdminRun r = runAdmin({"fondi", ex.path()});
    QCOMPARE(r.code, 1);
    // Both processes run on this machine, so the message must name this host as the workstation
    // holding the lock.
    QVERIFY2(r.err.startsWith("«fusione» non è possibile ora: è in corso «chiusura della cassa 1» "
                              "sulla postazione " +
                              QSysInfo::machineHostName()),
             qPrintable(r.err));
    // Even this refusal ends with the line saying that no row was appended.
    QVERIFY(r.err.endsWith("Nessuna riga accodata.\n"));
    QVERIFY(r.out.isEmpty());
    QCOMPARE(count(fx.ledora(), "Movimenti"), 0);
}

void TstFondi::hostileExportRefused_data() {
    QTest::addColumn<Ostile>("ostile");
    // Each row pairs one tampering with fragments that must all appear in the second error line:
    // first the table, desk and key of the offending row, then the reason.
    QTest::addColumn<QStringList>("detto"); // what the message must say
    // The key text of registration 2 as the messages print it; rows on registration 1, or with a
    // broken key, spell their own key.
    const QString reg2 = "NumeroRegistrazione 2, DataRegistrazione 11/12/2001";
    QTest::newRow("lines without their registration")
        << Ostile::RigheSenzaRegistrazione
        << QStringList{"Tabella Colonne, riga con Cassa 2, " + reg2,
                       "la riga non ha la sua registrazione in Movimenti (campi Cassa, "
                       "NumeroRegistrazione, DataRegistrazione)."};
    QTest::newRow("a registration without lines")
        << Ostile::RegistrazioneSenzaRighe
        << QStringList{"Tabella Movimenti, riga con Cassa 2, " + reg2 +
                       ": la registrazione non ha righe (in Colonne, Finanziario, Titoli, "
                       "Assegni)."};
    // A NULL key field is printed as "(vuoto)", and the key shown stops at the registration
    // number.
    QTest::newRow("NULL desk")
        << Ostile::CassaVuota
        << QStringList{"Tabella Finanziario, riga con Cassa (vuoto), NumeroRegistrazione 1",
                       "il campo Cassa è vuoto, ma fa parte della chiave."};
    QTest::newRow("NULL registration number")
        << Ostile::NumeroVuoto
        << QStringList{"Tabella Titoli, riga con Cassa 2, NumeroRegistrazione (vuoto)",
                       "il campo NumeroRegistrazione è vuoto, ma fa parte della chiave."};
    QTest::newRow("rows numbered as desk 1")
        << Ostile::RigheDellaCassaUno
        << QStringList{"Tabella Movimenti, riga con Cassa 1, NumeroRegistrazione 1",
                       "il campo Cassa vale 1, ma si fondono solo le registrazioni di una cassa "
                       "secondaria (2 o 3)."};
    QTest::newRow("one line of desk 3 in desk 2's export")
        << Ostile::RigaDiUnAltraCassa
        << QStringList{"Tabella Assegni, riga con Cassa 3, " + reg2,
                       "il campo Cassa vale 3, ma le righe da fondere sono della cassa 2."};
    // A key date that cannot be read is quoted in «» inside the key itself, and the reason names
    // the accepted form.
    QTest::newRow("text date 31/02/2026 in the key")
        << Ostile::DataTestualeNellaChiave
        << QStringList{"Tabella Movimenti, riga con Cassa 2, NumeroRegistrazione 2, "
                       "DataRegistrazione «31/02/2026»: il campo DataRegistrazione contiene "
                       "«31/02/2026», che non è una data valida (aaaa-mm-gg, con l'anno di "
                       "quattro cifre)."};
    QTest::newRow("2026-02-31, no day of the calendar")
        << Ostile::DataInesistente
        << QStringList{"Tabella Finanziario, riga con Cassa 2, " + reg2,
                       "il campo DataValuta contiene «2026-02-31», che non è una data valida"};
    QTest::newRow("year 0999") << Ostile::AnnoDiTreCifre
                               << QStringList{"Tabella Assegni, riga con Cassa 2, " + reg2,
                                              "il campo DataAssegno contiene «0999-12-31»"};
    QTest::newRow("a date held as a number")
        << Ostile::DataNumerica
        << QStringList{"Tabella Colonne, riga con Cassa 2, NumeroRegistrazione 2, "
                       "DataRegistrazione 20011211",
                       "il campo DataRegistrazione contiene il numero 20011211 invece di una "
                       "data."};
    QTest::newRow("'testo' in an amount")
        << Ostile::ImportoTesto
        << QStringList{"Tabella Colonne, riga con Cassa 2, " + reg2,
                       "il campo ColonnaEntrata contiene il testo «testo» invece di un numero."};
    // 1e308 is far beyond the field's bound of ten thousand billion either way, and the message
    // gives both limits.
    QTest::newRow("1e308 in an amount")
        << Ostile::Importo1e308
        << QStringList{"Tabella Finanziario, riga con Cassa 2, " + reg2,
                       "il campo ContanteEuro vale 1e+308, fuori dai limiti del campo (da "
                       "-10.000.000.000.000 a 10.000.000.000.000)."};
    // The SQL literal 9e999 overflows to infinity when stored, which the message prints as inf.
    QTest::newRow("infinite total")
        << Ostile::ImportoInfinito
        << QStringList{"Tabella Movimenti, riga con Cassa 2, " + reg2,
                       "il campo TotaleOperazione vale inf: non è un numero finito."};
    QTest::newRow("text in an integer field")
        << Ostile::TestoInUnCampoIntero
        << QStringList{"Tabella Finanziario, riga con Cassa 2, NumeroRegistrazione 1",
                       "il campo Ragioneria contiene il testo «uno» invece di un numero."};
    QTest::newRow("decimals in the registration number")
        << Ostile::DecimaliInUnCampoIntero
        << QStringList{"Tabella Movimenti, riga con Cassa 2, NumeroRegistrazione 2.5",
                       "il campo NumeroRegistrazione contiene 2.5 invece di un numero intero."};
    QTest::newRow("boolean 2") << Ostile::BooleanoDue
                               << QStringList{"Tabella Movimenti, riga con Cassa 2, " + reg2,
                                              "il campo Storno vale 2 invece di 0 (falso) o 1 "
                                              "(vero)."};
    QTest::newRow("time 25:61:00")
        << Ostile::OraInesistente
        << QStringList{"Tabella Movimenti, riga con Cassa 2, NumeroRegistrazione 1",
                       "il campo OraOperazione contiene «25:61:00», che non è un'ora valida "
                       "(hh:mm:ss)."};
    // Thirteen characters in an eight-character field; the message gives both lengths.
    QTest::newRow("text longer than its field")
        << Ostile::TestoTroppoLungo
        << QStringList{"Tabella Colonne, riga con Cassa 2, " + reg2,
                       "il campo Polizza è lungo 13 caratteri, oltre i 8 che il campo ammette."};
    QTest::newRow("binary data in an amount")
        << Ostile::DatiBinari
        << QStringList{"Tabella Assegni, riga con Cassa 2, " + reg2,
                       "il campo ImportoEuro contiene dati binari"};
    QTest::newRow("accounting row without its registration")
        << Ostile::CogeSenzaRegistrazione
        << QStringList{"Tabella Coge, riga con Cassa 2, NumeroRegistrazione 9",
                       "la riga non ha la sua registrazione in Movimenti"};
    QTest::newRow("folder name with a trailing blank")
        << Ostile::NomeConSpazioFinale << QStringList{" » non esiste."};
    QTest::newRow("folder name with a newline")
        << Ostile::NomeConACapo << QStringList{"\\nseconda» non esiste."};
}

// Ledora gets desk 1's own registration, then an export of two registrations is built and one
// tampering applied. Ledora, the alias registry's folder and the export are fingerprinted, and
// after the refused run all three must be unchanged.
void TstFondi::hostileExportRefused() {
    QFETCH(Ostile, ostile);
    QFETCH(QStringList, detto);
    Fixture fx;
    // The Coge table is made and checked only for the accounting case, so FlagCoge is switched on
    // there alone.
    const bool coge = ostile == Ostile::CogeSenzaRegistrazione;
    if (coge)
        Fixture::setHeader({{"FlagCoge", "SI"}});
    // Ledora is not empty before the run, so its fingerprint covers rows already present as well
    // as empty tables.
    addRegistration(fx.ledora(), 1, 1, kDay, 10); // the main desk's own day
    Export ex(coge);
    // For RigheDellaCassaUno the whole export belongs to desk 1; its switch branch does nothing
    // more.
    const int cassa = ostile == Ostile::RigheDellaCassaUno ? 1 : 2;
    ex.addRegistration(cassa, 1, kDay, 20);
    ex.addRegistration(cassa, 2, kDay, 30);
    const QString d = ex.path();
    QString folder = d;
    // Most cases spoil registration 2 only, leaving registration 1 sound, so the whole export must
    // be refused for a single bad registration.
    const QString two = " Where NumeroRegistrazione = 2";
    switch (ostile) {
    case Ostile::RigheSenzaRegistrazione:
        tamper(d, "Movimenti", "Delete From Movimenti" + two);
        break;
    case Ostile::RegistrazioneSenzaRighe:
        for (const char* t : {"Colonne", "Finanziario", "Titoli", "Assegni"})
            tamper(d, t, QString("Delete From %1").arg(t) + two);
        break;
    case Ostile::CassaVuota:
        tamper(d, "Finanziario",
               "Update Finanziario Set Cassa = Null Where NumeroRegistrazione = 1");
        break;
    case Ostile::NumeroVuoto:
        tamper(d, "Titoli", "Update Titoli Set NumeroRegistrazione = Null" + two);
        break;
    case Ostile::RigheDellaCassaUno:
        break;
    case Ostile::RigaDiUnAltraCassa:
        tamper(d, "Assegni", "Update Assegni Set Cassa = 3" + two);
        break;
    case Ostile::DataTestualeNellaChiave:
        tamper(d, "Movimenti", "Update Movimenti Set DataRegistrazione = '31/02/2026'" + two);
        break;
    case Ostile::DataInesistente:
        tamper(d, "Finanziario", "Update Finanziario Set DataValuta = '2026-02-31'" + two);
        break;
    case Ostile::AnnoDiTreCifre:
        tamper(d, "Assegni", "Update Assegni Set DataAssegno = '0999-12-31'" + two);
        break;
    case Ostile::DataNumerica:
        tamper(d, "Colonne", "Update Colonne Set DataRegistrazione = 20011211" + two);
        break;
    case Ostile::ImportoTesto:
        tamper(d, "Colonne", "Update Colonne Set ColonnaEntrata = 'testo'" + two);
        break;
    case Ostile::Importo1e308:
        tamper(d, "Finanziario", "Update Finanziario Set ContanteEuro = 1e308" + two);
        break;
    case Ostile::ImportoInfinito:
        tamper(d, "Movimenti", "Update Movimenti Set TotaleOperazione = 9e999" + two);
        break;
    case Ostile::TestoInUnCampoIntero:
        tamper(d, "Finanziario",
               "Update Finanziario Set Ragioneria = 'uno' Where NumeroRegistrazione = 1");
        break;
    case Ostile::DecimaliInUnCampoIntero:
        tamper(d, "Movimenti", "Update Movimenti Set NumeroRegistrazione = 2.5" + two);
        break;
    case Ostile::BooleanoDue:
        tamper(d, "Movimenti", "Update Movimenti Set Storno = 2" + two);
        break;
    case Ostile::OraInesistente:
        tamper(d, "Movimenti",
               "Update Movimenti Set OraOperazione = '25:61:00' Where NumeroRegistrazione = 1");
        break;
    case Ostile::TestoTroppoLungo:
        tamper(d, "Colonne", "Update Colonne Set Polizza = '1234567890123'" + two);
        break;
    case Ostile::DatiBinari:
        tamper(d, "Assegni", "Update Assegni Set ImportoEuro = x'00ff'" + two);
        break;
    case Ostile::CogeSenzaRegistrazione:
        // Only the second accounting row of registration 2 moves to number 9, a registration that
        // Movimenti does not hold.
        tamper(d, "Coge",
               "Update Coge Set NumeroRegistrazione = 9 Where Riga = 2" +
                   QString(" And NumeroRegistrazione = 2"));
        break;
    case Ostile::NomeConSpazioFinale:
        folder = d + ' '; // the folder without the blank exists and is sound
        break;
    case Ostile::NomeConACapo:
        // The export's path with a newline and more text appended; no such folder exists.
        folder = d + "\nseconda";
        break;
    }
    // The agency lock's file is made by the first operation ever run on the archives and is
    // left empty by each one: here it exists, as in any archive used once.
    { store::AgencyLock once(QStringLiteral("fusione")); }
    // The connections this process opened through tamper and the other helpers are closed before
    // the fingerprints are taken and cassa-admin opens the same files.
    store::Connection::closeAll();
    const QByteArray ledora = treeHash(fx.ledora());
    const QByteArray config = treeHash(store::AliasRegistry::configDir());
    const QByteArray exported = treeHash(d);

    // The possibly altered name is passed, not d, so the two name cases test the path exactly as
    // given.
    const AdminRun r = runAdmin({"fondi", folder});
    QCOMPARE(r.code, 1);
    QVERIFY(r.out.isEmpty());
    // value() returns an empty string past the end, so output with too few lines fails the
    // comparisons instead of indexing out of range.
    const QStringList lines = r.err.split('\n');
    QCOMPARE(lines.value(0), QStringLiteral("In questa directory non ci sono archivi da fondere!"));
    for (const QString& part : detto)
        QVERIFY2(lines.value(1).contains(part), qPrintable(r.err));
    QCOMPARE(lines.value(2), QStringLiteral("Nessuna riga accodata."));
    QCOMPARE(treeHash(fx.ledora()), ledora);
    QCOMPARE(treeHash(store::AliasRegistry::configDir()), config);
    // The export too must be untouched: a refused merge changes nothing in the folder it reads.
    QCOMPARE(treeHash(d), exported);
}

// A trailing blank is part of a folder's name: "cassa " is merged, not "cassa".
void TstFondi::folderNameTakenExactly() {
    // Two sound folders differ only by a trailing blank and hold different registrations. Merging
    // the blank one must bring its rows alone, so Ledora's first Movimenti row must be desk 3's
    // number 7.
    Fixture fx;
    QTemporaryDir parent;
    const QString plain = parent.path() + "/cassa", blank = plain + ' ';
    for (const QString& dir : {plain, blank}) {
        QVERIFY(QDir().mkpath(dir));
        // Coge is skipped, as in an Export made without withCoge.
        for (const QString& t : archiveTables())
            if (t != QLatin1String("Coge"))
                store::TableFiles::create(dir, store::Schema::table(t));
    }
    addRegistration(plain, 2, 1, kDay, 20);
    addRegistration(blank, 3, 7, kDay, 70);
    const AdminRun r = runAdmin({"fondi", blank});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    for (const char* t : {"Movimenti", "Colonne", "Finanziario", "Titoli", "Assegni"})
        QCOMPARE(dump(fx.ledora(), t), dump(blank, t));
    // dump lists rows in key order, and this registration is the only one merged, so it comes
    // first.
    QVERIFY(dump(fx.ledora(), "Movimenti").first().startsWith("Cassa=3|NumeroRegistrazione=7|"));
}

// A missing or an extra argument gives exit code 2, apart from refusal (1) and partial merge (3).
void TstFondi::wrongUsage() {
    Fixture fx;
    QCOMPARE(runAdmin({"fondi"}).code, 2);
    QCOMPARE(runAdmin({"fondi", "a", "b"}).code, 2);
}

QTEST_MAIN(TstFondi)
#include "tst_fondi.moc"
