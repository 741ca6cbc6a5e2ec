// cassa-admin where a user, or someone who means harm, sends it: report files onto the tables,
// the registry, links, folders and places that are not there; text with control characters in
// the header and the registry; backup folders among the system's or the suite's own; a file
// where a folder should be. Every refusal gives a non-zero exit and an Italian message, and
// leaves every file of the installation and of the configuration as it was.
#include "AdminRun.h"
#include "Fixture.h"
#include "FolderTree.h"
#include "Settings.h"

#include "store/AliasRegistry.h"
#include "store/Connection.h"
#include "store/Query.h"
#include "store/StoreError.h"
#include "store/Table.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <memory>
#include <sys/resource.h>

namespace {

// Outcome of one cassa-admin run. code keeps -1 when the child did not finish in time or did not
// exit normally, so a test expecting 0 or 1 fails instead of passing on a crash.
struct Run {
    int code = -1;
    QString out, err;
};

// Starts with "%PDF", so it counts as a PDF already in place. Its text is not a real report, which
// lets pdfWritten tell it was replaced and lets pdfFailedWriteKeepsThePrevious compare it byte for
// byte.
const QByteArray kOldPdf("%PDF-1.4 la stampa di ieri\n");

// Returns an empty array when the file cannot be opened. A missing file then fails both the "%PDF"
// prefix check and the comparison with kOldPdf.
QByteArray bytesOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Truncate drops any earlier content. A failed QVERIFY here returns only from this helper, so the
// calling test goes on but is already marked failed.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Hidden and system entries are listed too, so a leftover dot-named temporary file would show up.
// Sorting by name keeps the comparison with a one-entry list stable.
QStringList entriesOf(const QString& dir) {
    return QDir(dir).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// The two reports cassa-admin writes, sent to `pdf`.
QVector<QStringList> printCommands(const QString& pdf) {
    // Both commands take the target as their last argument after --pdf. Each test runs the same
    // check against both reports, and args.at(1) ("colonne" or "chiusura") names the report in
    // failure messages.
    return {{"stampa", "colonne", "--storico", "--cassa", "*", "--colonna", "TUTTE", "--pdf", pdf},
            {"stampa", "chiusura", "--cassa", "1", "--data", "11/12/2001", "--pdf", pdf}};
}

} // namespace

// Qt Test calls init() before and cleanup() after each test function and each data row. Every row
// therefore works on a fresh installation in its own temporary folder, made by a real "init
// --demo" run of the tool.
class PlacesTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void pdfRefused_data();
    void pdfRefused();
    void pdfWritten_data();
    void pdfWritten();
    void pdfFailedWriteKeepsThePrevious_data();
    void pdfFailedWriteKeepsThePrevious();
    void headerRefused_data();
    void headerRefused();
    void backupFolderCheckedAtUse_data();
    void backupFolderCheckedAtUse();
    void registryRefused_data();
    void registryRefused();
    void initRefusesControlCharacters();
    void fileWhereAFolderShouldBe_data();
    void fileWhereAFolderShouldBe();

private:
    // Runs the tool as a child process with the test's configuration folder. A positive
    // fileSizeLimit caps, in bytes, how large any file the child writes may grow.
    Run admin(const QStringList& args, qint64 fileSizeLimit = 0);
    // ROOT, LEDORA, LOCALE, STORICO, CONFIG, ALTROVE stand for the folders of the test
    QString expand(QString text) const;
    // every file of the installation and of the configuration, as they are now
    std::unique_ptr<TreeSnapshot> snapshot(const QStringList& more = {}) const;
    // Writes one header field straight through the store, bypassing cassa-admin and its checks, to
    // plant values that "header set" would refuse.
    void setHeaderStraight(const QString& field, const QString& value);
    // Owns the whole tree: root_, config_ and elsewhere_ all lie inside it, so resetting it in
    // cleanup() deletes every file a test made.
    std::unique_ptr<QTemporaryDir> tmp_;
    QString root_, config_, elsewhere_;
};

void PlacesTest::init() {
    // short: the header's DirBackUp (the installation's BackUp folder) holds 50 characters
    tmp_ = std::make_unique<QTemporaryDir>(testTempFolder() + QStringLiteral("/admin-XXXXXX"));
    QVERIFY(tmp_->isValid());
    // Only elsewhere_ is created here. root_ is passed to the tool's init run below, and config_
    // is named to the tool through VELMORA_CONFIG_DIR.
    root_ = tmp_->filePath(QStringLiteral("cassa"));
    config_ = tmp_->filePath(QStringLiteral("config"));
    elsewhere_ = tmp_->filePath(QStringLiteral("altrove"));
    QVERIFY(QDir().mkpath(elsewhere_));
    // this process reads the same registry the tool writes
    qputenv("VELMORA_CONFIG_DIR", config_.toUtf8());
    store::Connection::closeAll();
    // The demo installation made here gives every test its tables (Movimenti.db and Colonne.db in
    // Ledora, the header). A failure here stops the test before its body runs.
    const Run r = admin({QStringLiteral("init"), QStringLiteral("--demo"), root_});
    QVERIFY2(r.code == 0, qPrintable(r.err));
}

void PlacesTest::cleanup() {
    store::Connection::closeAll();
    tmp_.reset();
}

Run PlacesTest::admin(const QStringList& args, qint64 fileSizeLimit) {
    // Closes this process's store sessions so none is open on the tables while the child works on
    // them.
    store::Connection::closeAll();
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The child starts from this process's environment plus these two variables. It therefore
    // reads the same configuration folder this process uses, whatever the parent's own environment
    // says.
    env.insert(QStringLiteral("VELMORA_CONFIG_DIR"), config_);
    env.insert(QStringLiteral("VELMORA_TODAY"), QStringLiteral("2001-12-11"));
    p.setProcessEnvironment(env);
    if (fileSizeLimit > 0) {
        // no file of the child may grow past the limit: its writes fail there
        p.setChildProcessModifier([fileSizeLimit] {
            // getrlimit fills in the current hard limit. Only the soft limit rlim_cur is lowered,
            // so setrlimit is not refused for raising the hard one.
            struct rlimit limit {};
            ::getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = rlim_t(fileSizeLimit);
            ::setrlimit(RLIMIT_FSIZE, &limit);
            ::signal(SIGXFSZ, SIG_IGN);
        });
    }
    p.start(programPath(QStringLiteral("cassa-admin")), args);
    Run r;
    // Waits at most 120000 ms. On timeout the child is killed and reaped, and the Run goes back
    // with code -1 and no output.
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    // A crash maps to -1, so a tool that dies by a signal never passes as a refusal with code 1.
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// Replaces the placeholders with this test's folders. For example, "LEDORA/Movimenti.db" becomes
// root_/Ledora/Movimenti.db, and "ALTROVE/../cassa/Ledora/Movimenti.db" becomes
// elsewhere_/../cassa/Ledora/Movimenti.db, which names the same table file because both folders
// sit in tmp_. "SHORT" is not handled here; headerRefused replaces it itself.
QString PlacesTest::expand(QString text) const {
    return text.replace(QLatin1String("LEDORA"), root_ + QStringLiteral("/Ledora"))
        .replace(QLatin1String("LOCALE"), root_ + QStringLiteral("/LedoraLocale"))
        .replace(QLatin1String("STORICO"), root_ + QStringLiteral("/LedoraStorico"))
        .replace(QLatin1String("ROOT"), root_)
        .replace(QLatin1String("CONFIG"), config_)
        .replace(QLatin1String("ALTROVE"), elsewhere_);
}

// Tests expect changes() on the returned snapshot to be an empty string when no file under root_,
// config_ or the extra folders changed.
std::unique_ptr<TreeSnapshot> PlacesTest::snapshot(const QStringList& more) const {
    store::Connection::closeAll(); // this process's own session files go with it
    return std::make_unique<TreeSnapshot>(QStringList{root_, config_} + more);
}

// The field name is pasted into the SQL text while the value is bound as a parameter. The field
// comes only from the test's own data. The Update has no Where, so it sets the field in every row
// of IntestazioneAgenzia.
void PlacesTest::setHeaderStraight(const QString& field, const QString& value) {
    store::Transaction tx(QStringLiteral("Ledora"), {QStringLiteral("IntestazioneAgenzia")});
    store::Query q(QStringLiteral("Ledora"),
                   QStringLiteral("Update IntestazioneAgenzia Set %1 = :Valore").arg(field));
    q.setParam(QStringLiteral("Valore"), value);
    q.execSQL();
    tx.commit();
    // Releases this process's connection after the commit so the tool run that follows finds no
    // open session of the test.
    store::Connection::closeAll();
}

// --pdf onto every place a report file must not go. Both reports refuse before anything is
// read or written, with the place named.
void PlacesTest::pdfRefused_data() {
    // setup names a preparation step that pdfRefused performs before the run. words is a fragment
    // the error output must contain.
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("words");
    QTest::newRow("the table file Movimenti.db") << "LEDORA/Movimenti.db"
                                                 << ""
                                                 << "è nella cartella dell'alias Ledora";
    // Same place as the row above, with write permission removed. The expected message is the
    // place rule's, not a failed write.
    QTest::newRow("a read-only table file") << "LEDORA/Movimenti.db"
                                            << "sola lettura"
                                            << "è nella cartella dell'alias Ledora";
    QTest::newRow("the alias registry") << "CONFIG/aliases.ini"
                                        << ""
                                        << "è nella cartella di configurazione";
    QTest::newRow("a new file in the configuration folder") << "CONFIG/stampa.pdf"
                                                            << ""
                                                            << "è nella cartella di configurazione";
    QTest::newRow("a new file in Ledora") << "LEDORA/stampa.pdf"
                                          << ""
                                          << "è nella cartella dell'alias Ledora";
    QTest::newRow("a PDF already in Ledora") << "LEDORA/vecchio.pdf"
                                             << "pdf in Ledora"
                                             << "è nella cartella dell'alias Ledora";
    QTest::newRow("a new file in the history") << "STORICO/stampa.pdf"
                                               << ""
                                               << "è nella cartella dell'alias LedoraStorico";
    QTest::newRow("a new file among the work tables") << "LOCALE/stampa.pdf"
                                                      << ""
                                                      << "è nella cartella dell'alias LedoraLocale";
    // The path itself lies outside every protected folder; only the link it is reveals that it
    // leads to Colonne.db.
    QTest::newRow("a link to a table file") << "ALTROVE/collegamento.pdf"
                                            << "collegamento"
                                            << "è un collegamento simbolico";
    // The file name is new, but its folder is a link to Ledora. The expected message names the
    // alias, so the tool must follow the link before judging the place.
    QTest::newRow("a folder linked to Ledora") << "ALTROVE/cartella-collegata/stampa.pdf"
                                               << "cartella collegata"
                                               << "è nella cartella dell'alias Ledora";
    QTest::newRow("Ledora spelled with ..") << "ALTROVE/../cassa/Ledora/Movimenti.db"
                                            << ""
                                            << "è nella cartella dell'alias Ledora";
    // Lies outside the temporary tree, so pdfRefused checks separately that /nonexistent was not
    // created.
    QTest::newRow("a folder that is not there") << "/nonexistent/dir/x.pdf"
                                                << ""
                                                << "La cartella /nonexistent/dir non esiste";
    QTest::newRow("an existing folder") << "ALTROVE/cartella"
                                        << "cartella"
                                        << "è una cartella";
    QTest::newRow("a text file elsewhere") << "ALTROVE/appunti.txt"
                                           << "testo"
                                           << "esiste e non è un file PDF";
    // appunti.txt is written by the "testo" setup and is used here as if it were a folder.
    QTest::newRow("a file where the folder should be") << "ALTROVE/appunti.txt/x.pdf"
                                                       << "testo"
                                                       << "non è una cartella";
    // /dev/null exists and is writable, but it is not an ordinary file.
    QTest::newRow("a device") << "/dev/null"
                              << ""
                              << "non è un file ordinario";
}

void PlacesTest::pdfRefused() {
    QFETCH(QString, target);
    QFETCH(QString, setup);
    QFETCH(QString, words);
    const QString ledora = expand(QStringLiteral("LEDORA"));
    if (setup == QLatin1String("sola lettura"))
        QVERIFY(QFile::setPermissions(ledora + QStringLiteral("/Movimenti.db"),
                                      QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    else if (setup == QLatin1String("pdf in Ledora"))
        writeFile(ledora + QStringLiteral("/vecchio.pdf"), kOldPdf);
    else if (setup == QLatin1String("collegamento"))
        QVERIFY(QFile::link(ledora + QStringLiteral("/Colonne.db"),
                            elsewhere_ + QStringLiteral("/collegamento.pdf")));
    else if (setup == QLatin1String("cartella collegata"))
        QVERIFY(QFile::link(ledora, elsewhere_ + QStringLiteral("/cartella-collegata")));
    else if (setup == QLatin1String("cartella"))
        QVERIFY(QDir().mkpath(elsewhere_ + QStringLiteral("/cartella")));
    else if (setup == QLatin1String("testo"))
        writeFile(elsewhere_ + QStringLiteral("/appunti.txt"), "appunti\n");
    const QString path = expand(target);
    // Taken after the setup so that the links, files and folders it made are part of the state
    // that must stay. elsewhere_ is included because most targets lie there.
    const auto before = snapshot({elsewhere_});
    // The same snapshot is checked after each report, so the second run must also leave everything
    // as it was before the first.
    for (const QStringList& args : printCommands(path)) {
        const Run r = admin(args);
        QVERIFY2(r.code == 1, qPrintable(args.at(1) + ": " + r.out + r.err));
        QVERIFY2(r.err.startsWith(QStringLiteral("Stampa non")), qPrintable(r.err));
        QVERIFY2(r.err.contains(words), qPrintable(r.err));
        // A refused report prints nothing on stdout, not even the "scritte in" line that
        // pdfWritten looks for.
        QVERIFY2(r.out.isEmpty(), qPrintable(r.out));
        QCOMPARE(before->changes(), QString());
    }
    QVERIFY(!QFileInfo::exists(QStringLiteral("/nonexistent")));
}

// The reports written where they may go: a new file, and a PDF there before, replaced whole.
// Nothing else appears beside them and the archives and the configuration are left alone.
void PlacesTest::pdfWritten_data() {
    QTest::addColumn<bool>("existing");
    QTest::newRow("a new file elsewhere") << false;
    QTest::newRow("a PDF there before") << true;
}

void PlacesTest::pdfWritten() {
    QFETCH(bool, existing);
    const QString path = elsewhere_ + QStringLiteral("/stampa.pdf");
    // Each iteration starts from the same state: the file is removed at the end, and for the
    // "existing" row kOldPdf is written again first.
    for (const QStringList& args : printCommands(path)) {
        if (existing)
            writeFile(path, kOldPdf);
        // the closing's report fills the workstation's work tables: only those may change
        store::Connection::closeAll();
        // root_ as a whole is not watched, so LedoraLocale may change while Ledora, LedoraStorico
        // and the configuration may not.
        const TreeSnapshot archives(
            {expand(QStringLiteral("LEDORA")), expand(QStringLiteral("STORICO")), config_});
        const Run r = admin(args);
        QVERIFY2(r.code == 0, qPrintable(args.at(1) + ": " + r.err));
        QVERIFY2(r.out.contains(QStringLiteral("scritte in ") + path), qPrintable(r.out));
        const QByteArray pdf = bytesOf(path);
        QVERIFY(pdf.startsWith("%PDF"));
        // The prefix check shows a PDF is there; the inequality shows the old one was replaced,
        // not kept.
        QVERIFY(pdf != kOldPdf);
        // Exactly one entry, so no temporary or spare copy is left beside the report.
        QCOMPARE(entriesOf(elsewhere_), QStringList{QStringLiteral("stampa.pdf")});
        QCOMPARE(archives.changes(), QString());
        // Fails the test if the file is gone, and leaves elsewhere_ empty for the next report.
        QVERIFY(QFile::remove(path));
    }
}

// A write that fails midway (the file may not grow past a limit the system sets) and a
// temporary file that cannot be made (its name too long): the PDF there before is left byte
// for byte, nothing else is left in its folder, the exit is not zero.
void PlacesTest::pdfFailedWriteKeepsThePrevious_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<QString>("words");
    // A limit of 8000 bytes: the expected message says the write is cut there, so the report must
    // need more than that.
    QTest::newRow("write fails midway") << "stampa.pdf" << qint64(8000) << "file troppo grande";
    // 250 's' plus ".pdf" gives a 254-character name. A limit of 0 means admin() sets no file size
    // cap for this row.
    QTest::newRow("no temporary file") << QString(250, QLatin1Char('s')) + QStringLiteral(".pdf")
                                       << qint64(0) << "Impossibile scrivere nella cartella";
}

void PlacesTest::pdfFailedWriteKeepsThePrevious() {
    QFETCH(QString, name);
    QFETCH(qint64, limit);
    QFETCH(QString, words);
    const QString path = elsewhere_ + '/' + name;
    // Writing the old PDF first also shows that the 254-character name itself can be made. The
    // second row's failure must therefore come from the temporary file, not from the target.
    writeFile(path, kOldPdf);
    const auto before = snapshot({elsewhere_});
    // Only the first report (colonne) is run here.
    const Run r = admin(printCommands(path).first(), limit);
    QVERIFY2(r.code == 1, qPrintable(r.out + r.err));
    QVERIFY2(r.err.startsWith(QStringLiteral("Stampa non scritta: ")), qPrintable(r.err));
    QVERIFY2(r.err.contains(words), qPrintable(r.err));
    QCOMPARE(bytesOf(path), kOldPdf);
    // The folder still holds only the target name: no partial temporary file is left behind.
    QCOMPARE(entriesOf(elsewhere_), QStringList{name});
    QCOMPARE(before->changes(), QString());
}

// header set with text that would break a line, and backup folders that are no place for
// archives.
void PlacesTest::headerRefused_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("words"); // empty: accepted
    QTest::newRow("new line in the description") << "DescrizioneAG"
                                                 << "AGENZIA\nGENERALE"
                                                 << "caratteri di controllo";
    QTest::newRow("carriage return in the city") << "Citta"
                                                 << "MILANO\r"
                                                 << "caratteri di controllo";
    QTest::newRow("tab in the address") << "Indirizzo"
                                        << "VIA\tROMA 1"
                                        << "caratteri di controllo";
    // QChar(1), QChar(0x1b) and QChar(0x7f) below are control characters without a printable form,
    // as are \n, \r and \t above.
    QTest::newRow("control character in the agent code")
        << "CodiceAgente" << QStringLiteral("A") + QChar(1) + QStringLiteral("B")
        << "caratteri di controllo";
    QTest::newRow("escape in the province")
        << "Provincia" << QStringLiteral("M") + QChar(0x1b) << "caratteri di controllo";
    QTest::newRow("DEL in the description")
        << "DescrizioneAG" << QStringLiteral("AGENZIA") + QChar(0x7f) << "caratteri di controllo";
    QTest::newRow("new line after a flag") << "FlagCoge"
                                           << "SI\n"
                                           << "caratteri di controllo";
    // Text after the new line names a system folder, so the control character rule must fire
    // whatever follows it.
    QTest::newRow("new line in the backup folder") << "DirBackUp"
                                                   << "ALTROVE\n/etc"
                                                   << "caratteri di controllo";
    QTest::newRow("backup into /etc") << "DirBackUp"
                                      << "/etc"
                                      << "cartella del sistema";
    QTest::newRow("backup into /") << "DirBackUp"
                                   << "/"
                                   << "cartella del sistema";
    QTest::newRow("backup into /var") << "DirBackUp"
                                      << "/var"
                                      << "cartella del sistema";
    QTest::newRow("backup below /usr") << "DirBackUp"
                                       << "/usr/share"
                                       << "cartella del sistema";
    QTest::newRow("backup into /proc") << "DirBackUp"
                                       << "/proc/self"
                                       << "cartella del sistema";
    // Resolves to /etc, so the tool must judge the normalized path, not the text.
    QTest::newRow("backup into /etc spelled with ..") << "DirBackUp"
                                                      << "/tmp/../etc"
                                                      << "cartella del sistema";
    // ALTROVE/etc is the link to /etc made in headerRefused; the tool must follow it.
    QTest::newRow("backup into a link to /etc") << "DirBackUp"
                                                << "ALTROVE/etc"
                                                << "cartella del sistema";
    QTest::newRow("backup into a relative folder") << "DirBackUp"
                                                   << "BackUp"
                                                   << "percorso assoluto";
    QTest::newRow("backup into a missing folder") << "DirBackUp"
                                                  << "ALTROVE/manca"
                                                  << "non esiste";
    QTest::newRow("backup into a file") << "DirBackUp"
                                        << "ALTROVE/appunti.txt"
                                        << "non è una cartella";
    QTest::newRow("backup into Ledora") << "DirBackUp"
                                        << "LEDORA"
                                        << "è nella cartella dell'alias Ledora";
    QTest::newRow("backup into a folder inside Ledora") << "DirBackUp"
                                                        << "LEDORA/salvataggi"
                                                        << "è nella cartella dell'alias Ledora";
    QTest::newRow("backup among the work tables") << "DirBackUp"
                                                  << "LOCALE"
                                                  << "è nella cartella dell'alias LedoraLocale";
    QTest::newRow("backup into the configuration folder") << "DirBackUp"
                                                          << "CONFIG"
                                                          << "è nella cartella di configurazione";
    // The only accepted row: empty words means exit 0 and the echoed value. SHORT becomes a fresh
    // folder with a short path.
    QTest::newRow("backup into a folder of its own") << "DirBackUp"
                                                     << "SHORT"
                                                     << "";
}

void PlacesTest::headerRefused() {
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(QString, words);
    // The file, the link to /etc and the folder inside Ledora are made for every row. Rows that do
    // not name them simply ignore them.
    writeFile(elsewhere_ + QStringLiteral("/appunti.txt"), "appunti\n");
    QVERIFY(QFile::link(QStringLiteral("/etc"), elsewhere_ + QStringLiteral("/etc")));
    // mkpath's result is not checked; the folder only has to exist for the "inside Ledora" row.
    QDir().mkpath(expand(QStringLiteral("LEDORA/salvataggi")));
    // the header holds 50 characters of folder: one with a short path
    QTemporaryDir shortFolder(testTempFolder() + QStringLiteral("/dbu-XXXXXX"));
    // expand() runs first; it leaves SHORT as it is, and the replace that follows fills it in.
    value = expand(value).replace(QLatin1String("SHORT"), shortFolder.path());
    // Taken after the setup, so only what the tool does is compared.
    const auto before = snapshot({elsewhere_});
    const Run r = admin({QStringLiteral("header"), QStringLiteral("set"), field, value});
    if (words.isEmpty()) {
        QVERIFY2(r.code == 0, qPrintable(r.err));
        // An accepted value is echoed back as "field = value" followed by a single new line.
        QCOMPARE(r.out, QStringLiteral("%1 = %2\n").arg(field, value));
        return;
    }
    QVERIFY2(r.code == 1, qPrintable(r.out + r.err));
    QVERIFY2(r.err.startsWith(QStringLiteral("Valore non valido per %1").arg(field)),
             qPrintable(r.err));
    QVERIFY2(r.err.contains(words), qPrintable(r.err));
    // the value is shown without its control characters
    QVERIFY2(r.err.count(QLatin1Char('\n')) == 2, qPrintable(r.err));
    QCOMPARE(before->changes(), QString());
}

// A backup folder that came into the header before these rules held (set straight into the
// table): the backup looks at it again and refuses, writing nothing anywhere.
void PlacesTest::backupFolderCheckedAtUse_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("words");
    QTest::newRow("/etc") << "/etc"
                          << "cartella del sistema";
    QTest::newRow("Ledora") << "LEDORA"
                            << "è nella cartella dell'alias Ledora";
    QTest::newRow("the configuration folder") << "CONFIG"
                                              << "è nella cartella di configurazione";
    QTest::newRow("a file") << "ALTROVE/appunti.txt"
                            << "non è una cartella";
    QTest::newRow("a relative folder") << "BackUp"
                                       << "percorso assoluto";
}

void PlacesTest::backupFolderCheckedAtUse() {
    QFETCH(QString, folder);
    QFETCH(QString, words);
    writeFile(elsewhere_ + QStringLiteral("/appunti.txt"), "appunti\n");
    // Plants the folder past the checks of "header set", so only the check the backup itself makes
    // can refuse it.
    setHeaderStraight(QStringLiteral("DirBackUp"), expand(folder));
    // /etc lies outside the snapshot, so its listing is taken here and compared after the run.
    const QStringList inEtc = entriesOf(QStringLiteral("/etc"));
    const auto before = snapshot({elsewhere_});
    const Run r = admin({QStringLiteral("backup")});
    QVERIFY2(r.code == 1, qPrintable(r.out + r.err));
    QVERIFY2(r.err.startsWith(QStringLiteral("Salvataggio archivi non riuscito: ")),
             qPrintable(r.err));
    QVERIFY2(r.err.contains(words), qPrintable(r.err));
    QCOMPARE(before->changes(), QString());
    QCOMPARE(entriesOf(QStringLiteral("/etc")), inEtc);
}

// The alias registry takes no name or value that would not read back as written: the change
// is refused with an Italian message and the registry stays byte for byte.
void PlacesTest::registryRefused_data() {
    // An empty alias means the entry is a setting, handled by Settings::setValue instead of the
    // alias registry.
    QTest::addColumn<QString>("alias");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("words");
    QTest::newRow("new line in a folder, a section after it") << "Ledora"
                                                              << "PATH=/tmp/x\n[Evil]"
                                                              << "caratteri di controllo";
    QTest::newRow("carriage return in a folder") << "Ledora"
                                                 << "PATH=/tmp/x\r"
                                                 << "caratteri di controllo";
    QTest::newRow("tab in a folder") << "Fusione"
                                     << "PATH=/tmp/a\tb"
                                     << "caratteri di controllo";
    QTest::newRow("new line in the alias name") << "Nuovo\nAlias"
                                                << "PATH=/tmp/x"
                                                << "caratteri di controllo";
    QTest::newRow("blank after a folder") << "Fusione"
                                          << "PATH=/tmp/x "
                                          << "inizia o finisce con uno spazio";
    QTest::newRow("brackets in the alias name") << "[Ledora]"
                                                << "PATH=/tmp/x"
                                                << "parentesi quadre";
    // No '=' in the entry, so there is no value to store; the message names the expected form.
    QTest::newRow("an entry without a value") << "Fusione"
                                              << "PATH"
                                              << "CHIAVE=VALORE";
    // Split at the first '=' by section(): key "PdfDir", value "/tmp/x\n[Ledora]". Any further '='
    // would stay in the value.
    QTest::newRow("new line in a setting") << ""
                                           << "PdfDir=/tmp/x\n[Ledora]"
                                           << "caratteri di controllo";
}

void PlacesTest::registryRefused() {
    QFETCH(QString, alias);
    QFETCH(QString, entry);
    QFETCH(QString, words);
    // Only the installation and the configuration are watched; this test touches no other folder.
    const auto before = snapshot();
    QString message;
    // Runs inside this process, which points at config_ through the variable set in init().
    try {
        if (alias.isEmpty())
            Settings::setValue(entry.section('=', 0, 0), entry.section('=', 1));
        else
            store::AliasRegistry::add(alias, QStringLiteral("PARADOX"), {entry});
    } catch (const store::StoreError& e) {
        // If nothing throws, message stays empty. Every row has a non-empty words, so the check
        // below then fails.
        message = e.message();
    }
    QVERIFY2(message.contains(words), qPrintable(message));
    QVERIFY2(message.contains(QStringLiteral("Nulla è stato modificato")), qPrintable(message));
    QCOMPARE(before->changes(), QString());
    // After the refusal Ledora still resolves to this installation's folder. The "[Evil]" row, for
    // example, must not have redirected it.
    QCOMPARE(store::AliasRegistry::directory(QStringLiteral("Ledora")),
             expand(QStringLiteral("LEDORA")));
}

// init with a folder name that holds a new line: refused before anything is made.
void PlacesTest::initRefusesControlCharacters() {
    const auto before = snapshot({elsewhere_});
    // A folder name with a new line inside it, and no --demo option.
    const Run r = admin({QStringLiteral("init"), elsewhere_ + QStringLiteral("/cassa\nnuova")});
    QVERIFY2(r.code == 1, qPrintable(r.out + r.err));
    QVERIFY2(r.err.contains(QStringLiteral("caratteri di controllo")), qPrintable(r.err));
    // The escaped literal is a backslash followed by 'n'. The message must show the new line
    // written out that way, not break the line.
    QVERIFY2(r.err.contains(QStringLiteral("cassa\\nnuova")), qPrintable(r.err));
    QCOMPARE(before->changes(), QString());
}

// A file where a folder should be is named as such, never as a folder that is not there.
void PlacesTest::fileWhereAFolderShouldBe_data() {
    QTest::addColumn<QString>("where");
    QTest::addColumn<QStringList>("command");
    QTest::addColumn<QString>("words");
    // where names the alias to point at the file, or "DirBackUp" for the header field, or is empty
    // when the command itself names the file.
    QTest::newRow("Ledora's folder, header show")
        << "Ledora" << QStringList{"header", "show"}
        << "ALTROVE/appunti.txt, la cartella dell'alias Ledora, non è una cartella";
    QTest::newRow("the work tables' folder, check")
        << "LedoraLocale" << QStringList{"check"}
        << "LedoraLocale: ALTROVE/appunti.txt non è una cartella";
    QTest::newRow("the backup folder, backup")
        << "DirBackUp" << QStringList{"backup"} << "ALTROVE/appunti.txt non è una cartella";
    QTest::newRow("the installation's folder, init")
        << "" << QStringList{"init", "ALTROVE/appunti.txt"}
        << "ALTROVE/appunti.txt non è una cartella";
    QTest::newRow("the backup folder, header set")
        << "" << QStringList{"header", "set", "DirBackUp", "ALTROVE/appunti.txt"}
        << "ALTROVE/appunti.txt non è una cartella";
}

void PlacesTest::fileWhereAFolderShouldBe() {
    QFETCH(QString, where);
    QFETCH(QStringList, command);
    QFETCH(QString, words);
    const QString file = elsewhere_ + QStringLiteral("/appunti.txt");
    writeFile(file, "appunti\n");
    // The header field is planted straight into the table. The other non-empty values register the
    // alias with PATH set to the file.
    if (where == QLatin1String("DirBackUp"))
        setHeaderStraight(where, file);
    else if (!where.isEmpty())
        store::AliasRegistry::add(where, QStringLiteral("PARADOX"),
                                  {QStringLiteral("PATH=") + file});
    // Expands ALTROVE in the command's own arguments, as the expected words are expanded below.
    for (QString& a : command)
        a = expand(a);
    const auto before = snapshot({elsewhere_});
    const Run r = admin(command);
    QVERIFY2(r.code == 1, qPrintable(r.out + r.err));
    QVERIFY2(r.err.contains(expand(words)), qPrintable(r.err));
    // The file exists, so a message calling it a missing folder is wrong even if the expected
    // words are also present.
    QVERIFY2(!r.err.contains(QStringLiteral("non esiste")), qPrintable(r.err));
    QCOMPARE(before->changes(), QString());
}

// Builds main() with a non-GUI application object; the test only runs processes and reads files.
QTEST_GUILESS_MAIN(PlacesTest)
#include "tst_places.moc"
