// The closing's work on the archive files, without windows: the day's zip archive (its name,
// its entries, a backup taken while another process posts, a backup killed midway that leaves
// the previous archive as it was) and a secondary desk's export
// (destination missing, a copy that fails, a destination among the suite's own folders, the
// success path).
#include "ClosingArchives.h"
#include "DmChiusura.h"
#include "Fixture.h"
#include "FolderTree.h"

#include "store/AliasRegistry.h"
#include "store/Connection.h"
#include "store/Query.h"
#include "store/Snapshot.h"
#include "store/StoreError.h"
#include "store/Table.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <QtTest>

#include <csignal>
#include <cstdio>

namespace {

const QString L = QStringLiteral("Ledora");
const QDate kDay(2001, 12, 11);

// Runs a command; its standard output, or a failed check when it does not end with 0.
QString run(const QString& program, const QStringList& args, int* rc = nullptr) {
    QProcess p;
    p.start(program, args);
    p.waitForFinished(60000);
    if (rc)
        *rc = p.exitCode();
    return QString::fromLocal8Bit(p.readAllStandardOutput() + p.readAllStandardError());
}

// One registration: a Movimenti row, three column lines, two financial lines.
void postRegistration(int numero, const QDate& day) {
    store::Transaction tx(L, {"Movimenti", "Colonne", "Finanziario"});
    Fixture::addRow(L, "Movimenti",
                    {{"Cassa", 1},
                     {"NumeroRegistrazione", numero},
                     {"DataRegistrazione", day},
                     {"CausaleMastrino", "GIRO"},
                     {"TotaleOperazione", 3.0}});
    for (const char* c : {"AGEN", "CASS", "SOSP"})
        Fixture::addRow(L, "Colonne",
                        {{"Cassa", 1},
                         {"NumeroRegistrazione", numero},
                         {"DataRegistrazione", day},
                         {"Colonna", c},
                         {"ColonnaEntrata", 1.0},
                         {"CausaleMastrino", "GIRO"}});
    for (const char* abicab : {"000000001", "306901600"})
        Fixture::addRow(L, "Finanziario",
                        {{"Cassa", 1},
                         {"NumeroRegistrazione", numero},
                         {"DataRegistrazione", day},
                         {"ABICAB", abicab},
                         {"NumeroCC", "000000012345"},
                         {"ContanteEuro", 1.0}});
    tx.commit();
}

void fillArchives(bool withCoge, int first = 1) {
    store::Transaction tx(L, {"Movimenti", "Colonne", "Finanziario", "Titoli", "Assegni", "Coge"});
    for (int n = first; n < first + 3; ++n) {
        const QVariantMap key{
            {"Cassa", 2}, {"NumeroRegistrazione", n}, {"DataRegistrazione", kDay}};
        Fixture::addRow(L, "Movimenti", key);
        Fixture::addRow(L, "Colonne", key);
        Fixture::addRow(L, "Colonne", key);
        Fixture::addRow(L, "Finanziario", key);
        Fixture::addRow(L, "Titoli", key);
        Fixture::addRow(L, "Assegni", key);
        if (withCoge)
            Fixture::addRow(L, "Coge", key);
    }
    tx.commit();
}

int countIn(const QString& dir, const QString& table) {
    store::Table t;
    t.setDirectory(dir);
    t.setTableName(table);
    t.open();
    const int n = t.recordCount();
    t.close();
    return n;
}

QStringList filesIn(const QString& dir) {
    return QDir(dir).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// The registrations of an archive folder that are not whole: a Movimenti row without its three
// column lines and two financial lines, or lines without their Movimenti row.
QStringList brokenRegistrations(const QString& dir) {
    QStringList broken;
    auto counts = [&](const QString& table) {
        store::Query q;
        q.setDirectory(dir);
        q.setSQL(
            QStringLiteral(
                "Select NumeroRegistrazione, Count(*) as N From %1 Group By NumeroRegistrazione")
                .arg(table));
        q.open();
        QHash<int, int> out;
        for (q.first(); !q.eof(); q.next())
            out.insert(q[QStringLiteral("NumeroRegistrazione")].asInteger(),
                       q[QStringLiteral("N")].asInteger());
        q.close();
        return out;
    };
    const QHash<int, int> mov = counts(QStringLiteral("Movimenti"));
    const QHash<int, int> col = counts(QStringLiteral("Colonne"));
    const QHash<int, int> fin = counts(QStringLiteral("Finanziario"));
    for (auto it = mov.cbegin(); it != mov.cend(); ++it)
        if (col.value(it.key()) != 3 || fin.value(it.key()) != 2)
            broken << QStringLiteral("%1: %2 colonne, %3 righe finanziarie")
                          .arg(it.key())
                          .arg(col.value(it.key()))
                          .arg(fin.value(it.key()));
    for (auto it = col.cbegin(); it != col.cend(); ++it)
        if (!mov.contains(it.key()))
            broken << QStringLiteral("%1: colonne senza movimento").arg(it.key());
    for (auto it = fin.cbegin(); it != fin.cend(); ++it)
        if (!mov.contains(it.key()))
            broken << QStringLiteral("%1: righe finanziarie senza movimento").arg(it.key());
    return broken;
}

} // namespace

class ArchiviTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void nomeArchivio_data();
    void nomeArchivio();
    void archivioDelGiorno();
    void archivioSostituito();
    void archivioLettoDaAltri_data();
    void archivioLettoDaAltri();
    void archivioTabellaMancante();
    void archivioNonRiuscito_data();
    void archivioNonRiuscito();
    void archivioDuranteLeRegistrazioni();
    void archivioPrecedenteDopoUnaFineBrusca();
    void esportazioneCoge_data();
    void esportazioneCoge();
    void esportazioneSenzaDestinazione();
    void esportazioneCopiaFallita();
    void esportazioneRifiutata_data();
    void esportazioneRifiutata();
    void dueSalvataggiInsieme();

private:
    QString unzip_;
};

void ArchiviTest::initTestCase() {
    unzip_ = QStandardPaths::findExecutable(QStringLiteral("unzip"));
    if (unzip_.isEmpty())
        QSKIP("unzip non installato (pacchetto unzip)");
}

void ArchiviTest::nomeArchivio_data() {
    QTest::addColumn<int>("cassa");
    QTest::addColumn<QDate>("data");
    QTest::addColumn<QString>("nome");
    QTest::newRow("desk 1 on the 7th") << 1 << QDate(2001, 12, 7) << "SalvataggiCassa1Giorno07.zip";
    QTest::newRow("desk 2 on the 31st")
        << 2 << QDate(2001, 12, 31) << "SalvataggiCassa2Giorno31.zip";
    QTest::newRow("desk 1 on the 31st")
        << 1 << QDate(2001, 12, 31) << "SalvataggiCassa1Giorno31.zip";
}

void ArchiviTest::nomeArchivio() {
    QFETCH(int, cassa);
    QFETCH(QDate, data);
    QFETCH(QString, nome);
    QCOMPARE(ClosingArchives::NomeArchivio(cassa, data), nome);
}

void ArchiviTest::archivioDelGiorno() {
    Fixture fx(1, kDay);
    fx.loadReferenceData();
    postRegistration(1, kDay);
    // things in the archive folder that are no table of it
    const QDir ledora(fx.ledora());
    for (const char* f : {".nascosto.db", "note.txt", "Orfano.db-journal", "Movimenti.db.bak"}) {
        QFile file(ledora.absoluteFilePath(QString::fromLatin1(f)));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("x");
    }
    ledora.mkdir(QStringLiteral("sottocartella"));
    QVERIFY(QFile::copy(ledora.absoluteFilePath("Gruppi.db"),
                        ledora.absoluteFilePath("sottocartella/Gruppi.db")));
    // an SQLite file of the store's own (a connection's main file) holds no table of its name
    QVERIFY(
        QFile::copy(ledora.absoluteFilePath("Gruppi.db"), ledora.absoluteFilePath("4242-1.db")));
    const QStringList tables = store::Snapshot::tableFiles(fx.ledora());
    QVERIFY2(tables.size() > 10, "more tables than SQLite attaches to one connection");
    QVERIFY(tables.contains("Movimenti.db"));
    QVERIFY(tables.contains("IntestazioneAgenzia.db"));

    int progress = 0;
    const auto esito = ClosingArchives::SalvataggioArchivi(1, kDay, [&] { ++progress; });
    QVERIFY2(esito.riuscito, qPrintable(esito.errore));
    QCOMPARE(esito.archivio,
             QDir(fx.root()).absoluteFilePath("BackUp/SalvataggiCassa1Giorno11.zip"));
    QVERIFY(progress > 0);

    // flat entries, every table file and nothing else, deflated at the highest level
    const QString listing = run(unzip_, {"-Z1", esito.archivio});
    QStringList entries = listing.split('\n', Qt::SkipEmptyParts);
    entries.sort();
    QCOMPARE(entries, tables);
    QCOMPARE(esito.voci, tables);
    const QString verbose = run(unzip_, {"-v", esito.archivio});
    QCOMPARE(verbose.count(QStringLiteral("Defl:X")), tables.size());
    int rc = -1;
    const QString test = run(unzip_, {"-t", esito.archivio}, &rc);
    QCOMPARE(rc, 0);
    QVERIFY2(test.contains("No errors detected"), qPrintable(test));

    // the unpacked tables are the archive's
    const QString out = fx.root() + "/scompattato";
    QDir().mkpath(out);
    run(unzip_, {"-q", esito.archivio, "-d", out}, &rc);
    QCOMPARE(rc, 0);
    QCOMPARE(countIn(out, "Colonne"), 3);
    QCOMPARE(countIn(out, "DsColonne"), 3);
    QVERIFY(brokenRegistrations(out).isEmpty());
}

void ArchiviTest::archivioSostituito() {
    Fixture fx(2, QDate(2001, 12, 31));
    const QString path = QDir(fx.root()).absoluteFilePath("BackUp/SalvataggiCassa2Giorno31.zip");
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("archivio del mese scorso");
    old.close();
    const auto esito = ClosingArchives::SalvataggioArchivi(2, QDate(2001, 12, 31));
    QVERIFY2(esito.riuscito, qPrintable(esito.errore));
    QCOMPARE(esito.archivio, path);
    int rc = -1;
    run(unzip_, {"-t", path}, &rc);
    QCOMPARE(rc, 0);
}

// The tables are deflated apart and put into the archive as they are: the archive is still a
// plain zip for the common readers, each of which checks every entry, and what they unpack is
// the tables byte for byte.
void ArchiviTest::archivioLettoDaAltri_data() {
    QTest::addColumn<QString>("programma");
    QTest::addColumn<QString>("pacchetto");
    QTest::addColumn<QStringList>("prova");      // the reader's own check; ARCHIVIO: the archive
    QTest::addColumn<QStringList>("estrazione"); // DEST stands for the folder to unpack into
    QTest::newRow("unzip") << "unzip"
                           << "unzip" << QStringList{"-t", "ARCHIVIO"}
                           << QStringList{"-q", "ARCHIVIO", "-d", "DEST"};
    const QString python = QStringLiteral("import sys, zipfile\n"
                                          "z = zipfile.ZipFile(sys.argv[1])\n"
                                          "bad = z.testzip()\n"
                                          "if bad: sys.exit('entry ' + bad)\n"
                                          "if len(sys.argv) > 2: z.extractall(sys.argv[2])\n");
    QTest::newRow("python zipfile") << "python3"
                                    << "python3" << QStringList{"-c", python, "ARCHIVIO"}
                                    << QStringList{"-c", python, "ARCHIVIO", "DEST"};
    QTest::newRow("7z") << "7z"
                        << "p7zip-full" << QStringList{"t", "ARCHIVIO"}
                        << QStringList{"x", "-y", "-oDEST", "ARCHIVIO"};
    QTest::newRow("bsdtar") << "bsdtar"
                            << "libarchive-tools" << QStringList{"-tf", "ARCHIVIO"}
                            << QStringList{"-xf", "ARCHIVIO", "-C", "DEST"};
}

void ArchiviTest::archivioLettoDaAltri() {
    QFETCH(QString, programma);
    QFETCH(QString, pacchetto);
    QFETCH(QStringList, prova);
    QFETCH(QStringList, estrazione);
    const QString exe = QStandardPaths::findExecutable(programma);
    if (exe.isEmpty())
        QSKIP(qPrintable(
            QStringLiteral("%1 non installato (pacchetto %2)").arg(programma, pacchetto)));
    Fixture fx(1, kDay);
    fx.loadReferenceData();
    for (int n = 1; n <= 40; ++n)
        postRegistration(n, kDay);
    store::Connection::closeAll();
    const auto esito = ClosingArchives::SalvataggioArchivi(1, kDay);
    QVERIFY2(esito.riuscito, qPrintable(esito.errore));
    const QString out = fx.root() + "/estratto";
    QVERIFY(QDir().mkpath(out));
    auto fill = [&](QStringList args) {
        for (QString& a : args)
            a.replace("ARCHIVIO", esito.archivio).replace("DEST", out);
        return args;
    };
    int rc = -1;
    const QString tested = run(exe, fill(prova), &rc);
    QVERIFY2(rc == 0, qPrintable(tested));
    const QString unpacked = run(exe, fill(estrazione), &rc);
    QVERIFY2(rc == 0, qPrintable(unpacked));
    // nothing wrote to the tables since the backup: the unpacked ones hold their rows
    QCOMPARE(filesIn(out), esito.voci);
    for (const QString& t : esito.voci) {
        const QString table = QFileInfo(t).completeBaseName();
        QVERIFY2(countIn(out, table) == Fixture::count(L, table), qPrintable(table));
    }
    QCOMPARE(countIn(out, "Colonne"), 3 * 40);
    QVERIFY(brokenRegistrations(out).isEmpty());
}

// A table that cannot be read while the tables are deflated: the archiver names it, no archive
// is written and nothing of the work is left beside it.
void ArchiviTest::archivioTabellaMancante() {
    Fixture fx(1, kDay);
    const QString dest = fx.root() + "/salvataggi";
    QVERIFY(QDir().mkpath(dest));
    QString errore;
    QVERIFY(!ClosingArchives::ScriviZip(dest + "/a.zip", fx.ledora(),
                                        {"Gruppi.db", "Sparita.db", "Movimenti.db"}, {}, &errore));
    QVERIFY2(errore.startsWith("Sparita.db: "), qPrintable(errore));
    QVERIFY2(errore.contains("file o cartella inesistente"), qPrintable(errore));
    QCOMPARE(QDir(dest).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList());
}

void ArchiviTest::archivioNonRiuscito_data() {
    QTest::addColumn<QString>("dirBackUp");
    QTest::addColumn<QString>("words");
    QTest::newRow("missing folder") << "/nessuna/cartella/salvataggi"
                                    << "non esiste";
    QTest::newRow("no folder named") << ""
                                     << "DirBackUp";
    QTest::newRow("a file, not a folder") << "FILE"
                                          << "non è una cartella";
    QTest::newRow("a system folder") << "/etc"
                                     << "cartella del sistema";
    QTest::newRow("the Ledora folder") << "LEDORA"
                                       << "dell'alias Ledora";
    QTest::newRow("a relative path") << "BackUp"
                                     << "percorso assoluto";
}

void ArchiviTest::archivioNonRiuscito() {
    QFETCH(QString, dirBackUp);
    QFETCH(QString, words);
    Fixture fx(1, kDay);
    if (dirBackUp == "FILE") {
        dirBackUp = fx.root() + "/unfile";
        QFile f(dirBackUp);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    if (dirBackUp == "LEDORA")
        dirBackUp = fx.ledora();
    // set straight into the header, as before the rules of header set held
    Fixture::setHeader({{"DirBackUp", dirBackUp}});
    store::Connection::closeAll();
    const TreeSnapshot prima({fx.ledora()}, {".velmora-*"});
    const QStringList inEtc = QDir("/etc").entryList(QDir::AllEntries | QDir::Hidden);
    const auto esito = ClosingArchives::SalvataggioArchivi(1, kDay);
    QVERIFY(!esito.riuscito);
    QVERIFY2(esito.errore.contains(words), qPrintable(esito.errore));
    store::Connection::closeAll();
    QCOMPARE(prima.changes(), QString());
    QCOMPARE(QDir("/etc").entryList(QDir::AllEntries | QDir::Hidden), inEtc);

    // the archiver's own words when it cannot write the archive, after the Italian ones
    QString errore;
    QVERIFY(!ClosingArchives::ScriviZip(fx.root() + "/nessuna/cartella/a.zip", fx.ledora(),
                                        {"Gruppi.db"}, {}, &errore));
    QVERIFY2(errore.contains("a.zip: impossibile"), qPrintable(errore));
    QVERIFY2(errore.contains("file o cartella inesistente"), qPrintable(errore));
    QVERIFY2(errore.contains("(Failure to create temporary file: No such file or directory)"),
             qPrintable(errore));
    QVERIFY(!ClosingArchives::ScriviZip(fx.root() + "/b.zip", fx.ledora(), {}, {}, &errore));
    QCOMPARE(errore, QStringLiteral("Nessun file da aggiungere all'archivio."));
}

// Another process posts registrations of five rows in a loop; every archive taken meanwhile
// unpacks to tables in which each registration is whole.
void ArchiviTest::archivioDuranteLeRegistrazioni() {
    Fixture fx(1, kDay);
    const QString stop = fx.root() + "/basta";
    QProcess writer;
    writer.setProcessChannelMode(QProcess::ForwardedChannels);
    writer.start(QCoreApplication::applicationFilePath(), {"--scrivi", stop});
    QVERIFY(writer.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(Fixture::count(L, "Movimenti") >= 3, 30000);

    QList<int> seen;
    for (int i = 0; i < 8; ++i) {
        const auto esito = ClosingArchives::SalvataggioArchivi(1, kDay);
        QVERIFY2(esito.riuscito, qPrintable(esito.errore));
        const QString out = fx.root() + QStringLiteral("/giro%1").arg(i);
        QDir().mkpath(out);
        int rc = -1;
        run(unzip_, {"-q", esito.archivio, "-d", out}, &rc);
        QCOMPARE(rc, 0);
        const QStringList broken = brokenRegistrations(out);
        QVERIFY2(broken.isEmpty(), qPrintable(broken.join('\n')));
        seen << countIn(out, "Movimenti");
        QThread::msleep(30);
    }
    QFile(stop).open(QIODevice::WriteOnly);
    QVERIFY(writer.waitForFinished(30000));
    QCOMPARE(writer.exitCode(), 0);
    QVERIFY2(seen.last() > seen.first(), "the writer went on while the archives were taken");
}

// A backup killed at one progress event after another, from the snapshot to the last write of
// the archive: each time the archive of the previous backup is still there, byte for byte,
// nothing is in the temporary folder, and the next backup clears what the killed ones left
// beside the archive and replaces it.
void ArchiviTest::archivioPrecedenteDopoUnaFineBrusca() {
    Fixture fx(1, kDay);
    fx.loadReferenceData();
    postRegistration(1, kDay);
    int events = 0;
    const auto primo = ClosingArchives::SalvataggioArchivi(1, kDay, [&] { ++events; });
    QVERIFY2(primo.riuscito, qPrintable(primo.errore));
    QVERIFY(events >= 3);
    auto bytes = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray prima = bytes(primo.archivio);
    QVERIFY(!prima.isEmpty());
    postRegistration(2, kDay); // the next archive differs
    const QDir backUp = QFileInfo(primo.archivio).dir();
    const QStringList soloArchivio{QFileInfo(primo.archivio).fileName()};
    // the last event or so may not come in a run of slightly other timing
    const QList<int> momenti{1, events / 3, 2 * events / 3, events - 1};
    bool lasciatoParziale = false;
    const QString temporanea = fx.root() + "/temporanea";
    QVERIFY(QDir().mkpath(temporanea));
    const auto tutto = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    for (int momento : momenti) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TMPDIR"), temporanea);
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::ForwardedChannels);
        p.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--salva-fino-a"), QString::number(momento)});
        QVERIFY(p.waitForFinished(60000));
        QVERIFY2(p.exitStatus() == QProcess::CrashExit, qPrintable(QString::number(momento)));
        QVERIFY2(bytes(primo.archivio) == prima,
                 qPrintable(QStringLiteral("archivio cambiato dopo l'evento %1").arg(momento)));
        int rc = -1;
        run(unzip_, {"-t", primo.archivio}, &rc);
        QCOMPARE(rc, 0);
        QStringList rimasto = QDir(temporanea).entryList(tutto);
        rimasto.removeIf([](const QString& n) { return n.startsWith(QLatin1String("runtime-")); });
        QCOMPARE(rimasto, QStringList());
        lasciatoParziale = lasciatoParziale || backUp.entryList(tutto) != soloArchivio;
    }
    QVERIFY2(lasciatoParziale, "no kill landed while the new archive was being written");
    const auto dopo = ClosingArchives::SalvataggioArchivi(1, kDay);
    QVERIFY2(dopo.riuscito, qPrintable(dopo.errore));
    QVERIFY(bytes(primo.archivio) != prima);
    QCOMPARE(backUp.entryList(tutto), soloArchivio);
    const QString out = fx.root() + "/scompattato";
    QDir().mkpath(out);
    int rc = -1;
    run(unzip_, {"-q", primo.archivio, "-d", out}, &rc);
    QCOMPARE(rc, 0);
    QCOMPARE(countIn(out, "Movimenti"), 2);
}

void ArchiviTest::esportazioneCoge_data() {
    QTest::addColumn<bool>("coge");
    QTest::newRow("accounting on") << true;
    QTest::newRow("accounting off") << false;
}

void ArchiviTest::esportazioneCoge() {
    QFETCH(bool, coge);
    Fixture fx(2, kDay);
    fx.loadReferenceData();
    fillArchives(true);
    const QString dest = fx.root() + "/dischetto";
    QDir().mkpath(dest);
    // what an older export left there is replaced, whatever its spelling
    QFile stale(dest + "/MOVIMENTI.DB");
    QVERIFY(stale.open(QIODevice::WriteOnly));
    stale.write("vecchio");
    stale.close();
    {
        TdmChiusura dm;
        QCOMPARE(ClosingArchives::CopiaESvuotaArchivi(dm, dest, coge, kDay.addDays(1)),
                 ClosingArchives::EsitoEsportazione::Fatto);
    }
    // the tables emptied, and the seals of the closed days
    QStringList expected{"Assegni.db",   "Colonne.db", "Finanziario.db",
                         "Movimenti.db", "Sigilli.db", "Titoli.db"};
    if (coge)
        expected << "Coge.db";
    expected.sort();
    QCOMPARE(filesIn(dest), expected);
    // the copies hold the rows; the archives are empty; the working date moved
    QCOMPARE(countIn(dest, "Movimenti"), 3);
    QCOMPARE(countIn(dest, "Colonne"), 6);
    QCOMPARE(countIn(dest, "Finanziario"), 3);
    QCOMPARE(countIn(dest, "Titoli"), 3);
    QCOMPARE(countIn(dest, "Assegni"), 3);
    QCOMPARE(countIn(dest, "Sigilli"), 1);
    if (coge)
        QCOMPARE(countIn(dest, "Coge"), 3);
    for (const char* t : {"Movimenti", "Colonne", "Finanziario", "Titoli", "Assegni"})
        QCOMPARE(Fixture::count(L, t), 0);
    QCOMPARE(Fixture::count(L, "Coge"), coge ? 0 : 3);
    QCOMPARE(Fixture::header("DataDiLavoro").toDate(), kDay.addDays(1));
    QCOMPARE(Fixture::count(L, "DsColonne"), 3); // reference tables are no business of the export
}

void ArchiviTest::esportazioneSenzaDestinazione() {
    Fixture fx(2, kDay);
    fillArchives(false);
    TdmChiusura dm;
    QCOMPARE(ClosingArchives::CopiaESvuotaArchivi(dm, fx.root() + "/manca", false, kDay.addDays(1)),
             ClosingArchives::EsitoEsportazione::DestinazioneMancante);
    QCOMPARE(ClosingArchives::CopiaESvuotaArchivi(dm, QString(), false, kDay.addDays(1)),
             ClosingArchives::EsitoEsportazione::DestinazioneMancante);
    QCOMPARE(Fixture::count(L, "Movimenti"), 3);
    QCOMPARE(Fixture::header("DataDiLavoro").toDate(), kDay);
}

void ArchiviTest::esportazioneCopiaFallita() {
    Fixture fx(2, kDay);
    fillArchives(false);
    const QString dest = fx.root() + "/chiavetta";
    // the third table cannot be written there: a folder holds its name
    QDir().mkpath(dest + "/Finanziario.db");
    TdmChiusura dm;
    try {
        ClosingArchives::CopiaESvuotaArchivi(dm, dest, false, kDay.addDays(1));
        QFAIL("a failed copy must stop the export");
    } catch (const store::StoreError& e) {
        QVERIFY2(e.message().contains("Finanziario"), qPrintable(e.message()));
    }
    // nothing emptied, the date where it was; the tables stay usable
    QCOMPARE(Fixture::count(L, "Movimenti"), 3);
    QCOMPARE(Fixture::count(L, "Colonne"), 6);
    QCOMPARE(Fixture::count(L, "Finanziario"), 3);
    QCOMPARE(Fixture::header("DataDiLavoro").toDate(), kDay);
    fillArchives(false, 4);
    QCOMPARE(Fixture::count(L, "Movimenti"), 6);
}

// --scrivi STOPFILE: posts registrations until STOPFILE appears.
static int writerMain(const QString& stop) {
    int n = 0;
    while (!QFile::exists(stop) && n < 100000) {
        ++n;
        try {
            postRegistration(n, kDay);
        } catch (const store::StoreError& e) {
            fprintf(stderr, "scrittore: %s\n", qPrintable(e.message()));
            return 1;
        }
    }
    return 0;
}

// --salva-piano: takes the day's archive, telling the test when it has begun and then taking
// its time over it.
static int slowBackup() {
    bool told = false;
    const auto esito = ClosingArchives::SalvataggioArchivi(1, kDay, [&] {
        if (!told) {
            told = true;
            std::puts("iniziato");
            std::fflush(stdout);
        }
        QThread::msleep(200);
    });
    if (!esito.riuscito)
        std::fprintf(stderr, "%s\n", qPrintable(esito.errore));
    return esito.riuscito ? 0 : 1;
}

// --salva-fino-a N: takes the day's archive and dies at its Nth progress event.
static int backupUntil(int event) {
    int seen = 0;
    const auto esito = ClosingArchives::SalvataggioArchivi(1, kDay, [&] {
        if (++seen == event)
            std::raise(SIGKILL);
    });
    return esito.riuscito ? 0 : 1;
}

// A secondary desk's export sent into a folder of the suite itself, however the folder is
// spelled: refused before anything is copied or emptied, with the folder named; Ledora, the
// other folders and the configuration are left byte for byte.
void ArchiviTest::esportazioneRifiutata_data() {
    QTest::addColumn<QString>("destinazione"); // ROOT, LEDORA, CONFIG stand for the folders
    QTest::addColumn<QString>("nominata");
    QTest::newRow("Ledora itself") << "LEDORA"
                                   << "proprio la cartella dell'alias Ledora";
    QTest::newRow("Ledora with a closing slash") << "LEDORA/"
                                                 << "dell'alias Ledora";
    QTest::newRow("a folder inside Ledora") << "LEDORA/dischetto"
                                            << "dentro la cartella dell'alias Ledora";
    QTest::newRow("Ledora through a link") << "ROOT/collegamento"
                                           << "dell'alias Ledora";
    QTest::newRow("a folder below Ledora through a link") << "ROOT/collegamento/dischetto"
                                                          << "dell'alias Ledora";
    QTest::newRow("Ledora spelled with ..") << "ROOT/altrove/../Ledora"
                                            << "dell'alias Ledora";
    QTest::newRow("the workstation's work tables") << "ROOT/LedoraLocale"
                                                   << "dell'alias LedoraLocale";
    QTest::newRow("the history") << "ROOT/LedoraStorico"
                                 << "dell'alias LedoraStorico";
    QTest::newRow("the configuration folder") << "CONFIG"
                                              << "di configurazione";
}

void ArchiviTest::esportazioneRifiutata() {
    QFETCH(QString, destinazione);
    QFETCH(QString, nominata);
    Fixture fx(2, kDay);
    fillArchives(false);
    QDir().mkpath(fx.ledora() + "/dischetto");
    QDir().mkpath(fx.root() + "/altrove");
    QVERIFY(QFile::link(fx.ledora(), fx.root() + "/collegamento"));
    const QString config = store::AliasRegistry::configDir();
    destinazione.replace("LEDORA", fx.ledora())
        .replace("ROOT", fx.root())
        .replace("CONFIG", config);
    store::Connection::closeAll();
    const TreeSnapshot prima({fx.ledora(), fx.local(), fx.history(), config}, {".velmora-*"});

    const QString motivo = ClosingArchives::DestinazioneRifiutata(destinazione);
    QVERIFY2(motivo.contains(nominata), qPrintable(motivo));
    QVERIFY2(motivo.contains(QStringLiteral("Scegliere un'altra destinazione")),
             qPrintable(motivo));
    TdmChiusura dm;
    QCOMPARE(ClosingArchives::CopiaESvuotaArchivi(dm, destinazione, false, kDay.addDays(1)),
             ClosingArchives::EsitoEsportazione::DestinazioneNonAmmessa);
    store::Connection::closeAll();
    QCOMPARE(prima.changes(), QString());
    QCOMPARE(Fixture::count(L, "Movimenti"), 3);
    QCOMPARE(Fixture::header("DataDiLavoro").toDate(), kDay);

    // a folder beside them is fine
    QVERIFY(ClosingArchives::DestinazioneRifiutata(fx.root() + "/altrove").isEmpty());
    QCOMPARE(
        ClosingArchives::CopiaESvuotaArchivi(dm, fx.root() + "/altrove", false, kDay.addDays(1)),
        ClosingArchives::EsitoEsportazione::Fatto);
    QCOMPARE(countIn(fx.root() + "/altrove", "Movimenti"), 3);
    QCOMPARE(Fixture::count(L, "Movimenti"), 0);
}

// Two backups of the same archive at once (another workstation, or the closing beside
// cassa-admin): the second waits for the first instead of taking what it is writing for a dead
// run's leftovers; both end with a whole archive and nothing beside it.
void ArchiviTest::dueSalvataggiInsieme() {
    Fixture fx(1, kDay);
    fx.loadReferenceData();
    postRegistration(1, kDay);
    store::Connection::closeAll();
    QProcess first;
    first.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    first.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--salva-piano")});
    QVERIFY(first.waitForStarted());
    QByteArray said;
    while (!said.contains("iniziato") && first.state() == QProcess::Running) {
        first.waitForReadyRead(1000);
        said += first.readAllStandardOutput();
    }
    QVERIFY2(said.contains("iniziato"), said.constData());
    const auto second = ClosingArchives::SalvataggioArchivi(1, kDay);
    QVERIFY2(second.riuscito, qPrintable(second.errore));
    QVERIFY(first.waitForFinished(120000));
    QCOMPARE(first.exitStatus(), QProcess::NormalExit);
    QCOMPARE(first.exitCode(), 0);
    int rc = -1;
    run(unzip_, {"-t", second.archivio}, &rc);
    QCOMPARE(rc, 0);
    QCOMPARE(QDir(QFileInfo(second.archivio).absolutePath())
                 .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QFileInfo(second.archivio).fileName()});
}

int main(int argc, char** argv) {
    if (argc == 3 && qstrcmp(argv[1], "--salva-fino-a") == 0) {
        QCoreApplication app(argc, argv);
        return backupUntil(QByteArray(argv[2]).toInt());
    }
    if (argc == 2 && qstrcmp(argv[1], "--salva-piano") == 0) {
        QCoreApplication app(argc, argv);
        return slowBackup();
    }
    if (argc == 3 && qstrcmp(argv[1], "--scrivi") == 0) {
        QCoreApplication app(argc, argv);
        return writerMain(QString::fromLocal8Bit(argv[2]));
    }
    QCoreApplication app(argc, argv);
    ArchiviTest t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_archivi.moc"
