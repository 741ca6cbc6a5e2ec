// What the store tells the user when a table cannot be used: every message names what is
// wrong (the lock, the table, the alias) in words of its own plus SQLite's text.
#include "Fixture.h"
#include "StoreMessage.h"

#include "store/AliasRegistry.h"
#include "store/Connection.h"
#include "store/Query.h"
#include "store/StoreError.h"
#include "store/Table.h"

#include <QDir>
#include <QFile>
#include <QtTest>
#include <sqlite3.h>

using namespace store;

namespace {

// Another workstation's connection on one table file, holding a lock.
struct Holder {
    // Opened straight on the table file with SQLite, outside the store's connections, so any lock
    // it takes is one the store must wait for like another user's.
    sqlite3* db = nullptr;
    // The given SQL runs as soon as the file is open, so a lock it begins is held from
    // construction until the holder is destroyed.
    Holder(const QString& file, const char* sql) {
        sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    }
    // Rolls back whatever transaction the SQL began and closes, so the lock ends with the scope
    // that declared the holder.
    ~Holder() {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
};

} // namespace

class MessagesTest : public QObject {
    Q_OBJECT
private slots:
    // Each lock case waits only this short timeout before failing; cleanup puts back 10000 for
    // whatever runs next.
    void init() { Connection::setLockTimeout(300); }
    void cleanup() { Connection::setLockTimeout(10000); }
    void messages_data();
    void messages();
    void relativePathIsTakenFromTheRegistryFolder();
};

// Each row pairs a situation, which messages() matches by name, with words the message must
// contain: the store's own Italian wording plus SQLite's text or the alias, table or key that is
// at fault.
void MessagesTest::messages_data() {
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QStringList>("named");
    QTest::newRow("lock while reading")
        << "read locked" << QStringList{"bloccata", "database is locked"};
    QTest::newRow("lock while committing")
        << "commit locked" << QStringList{"bloccata", "database is locked"};
    QTest::newRow("zero-byte table file")
        << "zero bytes" << QStringList{"Zone", "vuota o danneggiata"};
    QTest::newRow("file that is no table")
        << "garbage" << QStringList{"Zone", "vuota o danneggiata"};
    QTest::newRow("alias with empty PATH") << "empty path" << QStringList{"Ledora", "PATH"};
    QTest::newRow("alias folder missing") << "no folder" << QStringList{"Ledora", "non esiste"};
    QTest::newRow("alias folder is a file")
        << "file folder" << QStringList{"Ledora", "non è una cartella"};
}

// Every branch builds one failing situation and captures its text through messageOf; the checks
// after the branches apply to all of them.
void MessagesTest::messages() {
    QFETCH(QString, situation);
    QFETCH(QStringList, named);
    Fixture fx;
    const QString mov = QDir(fx.ledora()).absoluteFilePath(QStringLiteral("Movimenti.db"));
    const QString zone = QDir(fx.ledora()).absoluteFilePath(QStringLiteral("Zone.db"));
    QString msg;
    if (situation == QLatin1String("read locked")) {
        // Declared inside the branch, so the exclusive lock is released before the common checks
        // run.
        Holder other(mov, "BEGIN EXCLUSIVE");
        msg = messageOf([] {
            Query(QStringLiteral("Ledora"), QStringLiteral("Select count(*) From Movimenti"))
                .open();
        });
    } else if (situation == QLatin1String("commit locked")) {
        Transaction tx(QStringLiteral("Ledora"), {QStringLiteral("Movimenti")});
        Fixture::addRow(
            QStringLiteral("Ledora"), QStringLiteral("Movimenti"),
            {{"Cassa", 1}, {"NumeroRegistrazione", 1}, {"DataRegistrazione", QDate(2001, 12, 11)}});
        // The reader opens a read transaction on the same file, then keeps a statement stepping in
        // it so its lock stays in place while the store commits.
        Holder reader(mov, "BEGIN; SELECT count(*) FROM Movimenti");
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(reader.db, "SELECT count(*) FROM Movimenti", -1, &st, nullptr);
        sqlite3_step(st); // holds its shared lock while the statement is open
        // The commit must write the file, which the reader's open statement blocks, so it fails
        // after the short timeout with SQLite's locked message.
        msg = messageOf([&] { tx.commit(); });
        // Finalized only after the commit attempt; the holder's destructor then rolls back the
        // reader's transaction.
        sqlite3_finalize(st);
    } else if (situation == QLatin1String("zero bytes") || situation == QLatin1String("garbage")) {
        // Connections are closed before Zone.db is rewritten, so the open below finds the file as
        // it is on disk.
        Connection::closeAll();
        QFile f(zone);
        // Truncate leaves the file at zero bytes; the garbage case then fills it with 4096 'x'
        // bytes, which carry no SQLite header.
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        if (situation == QLatin1String("garbage"))
            f.write(QByteArray(4096, 'x'));
        f.close();
        msg = messageOf([] { Table(QStringLiteral("Ledora"), QStringLiteral("Zone")).open(); });
    } else if (situation == QLatin1String("empty path")) {
        Connection::closeAll();
        AliasRegistry::add(QStringLiteral("Ledora"), QStringLiteral("PARADOX"),
                           {QStringLiteral("PATH=")});
        msg = messageOf([] { Table(QStringLiteral("Ledora"), QStringLiteral("Zone")).open(); });
    } else if (situation == QLatin1String("no folder")) {
        Connection::closeAll();
        AliasRegistry::add(QStringLiteral("Ledora"), QStringLiteral("PARADOX"),
                           {QStringLiteral("PATH=") + fx.root() + QStringLiteral("/Sparita")});
        msg = messageOf([] { Table(QStringLiteral("Ledora"), QStringLiteral("Zone")).open(); });
    } else if (situation == QLatin1String("file folder")) {
        Connection::closeAll();
        // An empty regular file is given as PATH, so the alias points at something that exists but
        // is not a folder.
        QFile file(fx.root() + QStringLiteral("/unfile"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        AliasRegistry::add(QStringLiteral("Ledora"), QStringLiteral("PARADOX"),
                           {QStringLiteral("PATH=") + file.fileName()});
        msg = messageOf([] { Table(QStringLiteral("Ledora"), QStringLiteral("Zone")).open(); });
        // The path does exist, so the message must not say it is missing.
        QVERIFY2(!msg.contains(QStringLiteral("non esiste")), qPrintable(msg));
    }
    QVERIFY2(!msg.isEmpty(), "no error");
    // "not an error" is SQLite's text for a success code, so finding it means the message was
    // built from the wrong status.
    QVERIFY2(!msg.contains(QLatin1String("not an error")), qPrintable(msg));
    for (const QString& n : named)
        QVERIFY2(msg.contains(n), qPrintable(msg));
    // nothing was created beside the damaged file
    QCOMPARE(QDir(fx.ledora()).entryList({QStringLiteral("Zone*")}, QDir::Files),
             QStringList{"Zone.db"});
}

// A relative PATH is joined to the folder holding the registry file: "tabelle/qui" becomes that
// folder followed by /tabelle/qui.
void MessagesTest::relativePathIsTakenFromTheRegistryFolder() {
    Fixture fx;
    const QString configDir = QFileInfo(AliasRegistry::registryPath()).absolutePath();
    AliasRegistry::add(QStringLiteral("Relativo"), QStringLiteral("PARADOX"),
                       {QStringLiteral("PATH=tabelle/qui")});
    QCOMPARE(AliasRegistry::directory(QStringLiteral("Relativo")),
             configDir + QStringLiteral("/tabelle/qui"));
    // Removed so the alias does not stay in the registry after this test.
    AliasRegistry::remove(QStringLiteral("Relativo"));
}

QTEST_GUILESS_MAIN(MessagesTest)
#include "tst_messages.moc"
