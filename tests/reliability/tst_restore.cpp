// cassa-admin restore: a day archive taken while another workstation posted comes back whole;
// archives that are damaged, incomplete or hold names leading out of the folder are refused
// and leave Ledora as it was; a running program of the suite blocks the restore.
#include "ClosingArchives.h"
#include "Fixture.h"
#include "Trials.h"

#include "foundation/Clock.h"
#include "foundation/StartupGuard.h"
#include "store/Connection.h"
#include "store/Query.h"
#include "store/Snapshot.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <zip.h>

using namespace trials;

namespace {

const QString kLedora = QStringLiteral("Ledora");
const QDate kDay(2001, 12, 11);

QStringList asideFolders(const Fixture& fx) {
    return QDir(QFileInfo(fx.ledora()).absolutePath())
        .entryList({QStringLiteral("Ledora-prima-del-ripristino-*")}, QDir::Dirs);
}

// An archive of the tables of `dir` after `spoil` changed a copy of them.
QString archiveOf(const QString& dir, const QString& into,
                  const std::function<void(const QString&)>& spoil) {
    const QString copy = into + QStringLiteral("/copia");
    QDir().mkpath(copy);
    for (const QString& f :
         QDir(dir).entryList({QStringLiteral("*.db"), QStringLiteral("*.DB")}, QDir::Files))
        QFile::copy(dir + '/' + f, copy + '/' + f);
    spoil(copy);
    store::Connection::closeAll();
    const QString zip = into + QStringLiteral("/archivio.zip");
    QString errore;
    const QStringList files = QDir(copy).entryList(QDir::Files);
    if (!ClosingArchives::ScriviZip(zip, copy, files, {}, &errore))
        qFatal("%s", qPrintable(errore));
    return zip;
}

} // namespace

class TstRestore : public QObject {
    Q_OBJECT
private slots:
    void backupTakenWhilePostingRestoresWhole();
    void refusedArchives_data();
    void refusedArchives();
    void refusedWhileAProgramRuns();
};

void TstRestore::backupTakenWhilePostingRestoresWhole() {
    Fixture fx;
    fx.loadReferenceData();
    const QString dir = fx.root() + QStringLiteral("/Salvataggi");
    QDir().mkpath(dir);
    Fixture::setHeader({{"DirBackUp", dir}});
    QProcess poster;
    poster.setProcessChannelMode(QProcess::ForwardedChannels);
    poster.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--post"), fx.ledora()});
    // the archive is taken once the other workstation has posted a few
    QTRY_VERIFY_WITH_TIMEOUT(rowCount(kLedora, QStringLiteral("Movimenti")) >= 5, 120000);
    store::Connection::closeAll();
    const ClosingArchives::EsitoSalvataggio e = ClosingArchives::SalvataggioArchivi(1, kDay);
    QVERIFY2(e.riuscito, qPrintable(e.errore));
    QTRY_VERIFY_WITH_TIMEOUT(rowCount(kLedora, QStringLiteral("Movimenti")) >= 15, 120000);
    poster.kill();
    poster.waitForFinished();
    store::Connection::closeAll();
    const qint64 postedInAll = rowCount(kLedora, QStringLiteral("Movimenti"));
    store::Connection::closeAll(); // nothing of the old files stays open across the restore

    QString out;
    QCOMPARE(cassaAdmin({QStringLiteral("restore"), e.archivio}, &out), 0);
    QVERIFY2(out.contains(QStringLiteral("Ripristino completato")), qPrintable(out));
    // the archive's day: every registration whole, the counter at the last one taken
    const Check c = checkRegistrations(kLedora);
    QVERIFY2(c.halfWritten == 0, qPrintable(c.faults.join('\n')));
    QVERIFY(c.registrations >= 5);
    QVERIFY(c.registrations < postedInAll);
    QCOMPARE(Fixture::header(QStringLiteral("NumRegCassa1")).toInt(), c.registrations);
    QCOMPARE(scalar(kLedora, QStringLiteral("Select Max(NumeroRegistrazione) From Movimenti")),
             qint64(c.registrations));
    QCOMPARE(cassaAdmin({QStringLiteral("check")}, &out), 0);
    // the replaced files are kept aside, the later registrations with them
    const QStringList aside = asideFolders(fx);
    QCOMPARE(aside.size(), 1);
    const QString keep = QFileInfo(fx.ledora()).absolutePath() + '/' + aside.first();
    QCOMPARE(scalarIn(keep, QStringLiteral("Select Count(*) From Movimenti")), postedInAll);
    store::Connection::closeAll();
    std::printf("RESTORE registrations in the archive %d (of %lld posted), whole; check clean\n",
                c.registrations, static_cast<long long>(postedInAll));
}

void TstRestore::refusedArchives_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("message");
    QTest::newRow("header without its row") << 0 << "l'intestazione dell'agenzia non ha una riga";
    QTest::newRow("damaged table") << 1 << "Movimenti";
    QTest::newRow("table missing") << 2 << "tabella mancante";
    QTest::newRow("name out of the folder") << 3 << "nome non ammesso";
    QTest::newRow("not an archive") << 4 << "non si apre";
}

void TstRestore::refusedArchives() {
    QFETCH(int, kind);
    QFETCH(QString, message);
    Fixture fx;
    fx.loadReferenceData();
    seed(kLedora, 1, kDay, 1, 3);
    Fixture::setHeader({{"NumRegCassa1", 3}});
    store::Connection::closeAll();
    QTemporaryDir work;
    QString zip;
    if (kind == 4) {
        zip = work.path() + QStringLiteral("/falso.zip");
        QFile f(zip);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("non sono un archivio");
    } else if (kind == 3) {
        zip = archiveOf(fx.ledora(), work.path(), [](const QString&) {});
        // rename an entry to lead one folder up
        int code = 0;
        zip_t* za = zip_open(QFile::encodeName(zip).constData(), 0, &code);
        QVERIFY(za);
        QVERIFY(zip_rename(za, 0, "../fuori.db") == 0);
        QVERIFY(zip_close(za) == 0);
    } else {
        zip = archiveOf(fx.ledora(), work.path(), [kind](const QString& dir) {
            if (kind == 0) {
                store::Query q;
                q.setDirectory(dir);
                q.setSQL(QStringLiteral("Delete From IntestazioneAgenzia"));
                q.execSQL();
            } else if (kind == 1) {
                QFile f(dir + QStringLiteral("/Movimenti.db"));
                QVERIFY(f.open(QIODevice::ReadWrite));
                f.seek(100);
                f.write(QByteArray(4096, 'x'));
            } else {
                QFile::remove(dir + QStringLiteral("/Colonne.db"));
            }
        });
    }
    QString out;
    QCOMPARE(cassaAdmin({QStringLiteral("restore"), zip}, &out), 1);
    QVERIFY2(out.contains(message), qPrintable(out));
    QVERIFY2(out.contains(QStringLiteral("Ledora non è stata modificata")), qPrintable(out));
    QVERIFY(asideFolders(fx).isEmpty());
    QCOMPARE(rowCount(kLedora, QStringLiteral("Movimenti")), qint64(3));
    QVERIFY(
        !QFileInfo::exists(QFileInfo(fx.ledora()).absolutePath() + QStringLiteral("/fuori.db")));
    QCOMPARE(cassaAdmin({QStringLiteral("check")}), 0);
}

void TstRestore::refusedWhileAProgramRuns() {
    Fixture fx;
    fx.loadReferenceData();
    const QString dir = fx.root() + QStringLiteral("/Salvataggi");
    QDir().mkpath(dir);
    Fixture::setHeader({{"DirBackUp", dir}});
    store::Connection::closeAll();
    const ClosingArchives::EsitoSalvataggio e = ClosingArchives::SalvataggioArchivi(1, kDay);
    QVERIFY(e.riuscito);
    QString out;
    {
        ProgramLock giro(QStringLiteral("Giro/Conto Finanziario"));
        QVERIFY(giro.acquire());
        QCOMPARE(cassaAdmin({QStringLiteral("restore"), e.archivio}, &out), 1);
        QCOMPARE(out,
                 QStringLiteral("Il programma \"Giro/Conto Finanziario\" è in esecuzione su questa "
                                "postazione: chiuderlo prima del ripristino.\n"));
    }
    QVERIFY(asideFolders(fx).isEmpty());
    QCOMPARE(cassaAdmin({QStringLiteral("restore")}, &out), 2);
    QCOMPARE(cassaAdmin({QStringLiteral("restore"), e.archivio}, &out), 0);
    QCOMPARE(asideFolders(fx).size(), 1);
}

int main(int argc, char** argv) {
    if (argc > 2 && qstrcmp(argv[1], "--post") == 0) {
        QCoreApplication app(argc, argv);
        Clock::setNow(QDateTime(QDate(2001, 12, 12), QTime(10, 0)));
        // killed by the test: its folders lie in the installation, not in the temporary folder
        const ChildWorkstation workstation(QString::fromLocal8Bit(argv[2]));
        postRegistrations(-1);
        return 0;
    }
    // the trials run longer than QTest's default watchdog allows one test function
    if (qEnvironmentVariableIsEmpty("QTEST_FUNCTION_TIMEOUT"))
        qputenv("QTEST_FUNCTION_TIMEOUT", "3600000");
    QCoreApplication app(argc, argv);
    TstRestore t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_restore.moc"
