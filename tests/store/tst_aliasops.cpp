// Work on an alias's tables as a whole, and folders of table files opened as aliases of the
// process alone: what they do on a folder, and that an alias on a server is refused in words.
#include "Fixture.h"
#include "StoreMessage.h"

#include "store/AliasOps.h"
#include "store/AliasRegistry.h"
#include "store/AliasRestore.h"
#include "store/Aliases.h"
#include "store/Query.h"
#include "store/Schema.h"
#include "store/StoreError.h"
#include "store/Table.h"
#include "store/TableFolder.h"

#include <QDir>
#include <QFile>
#include <QtTest>
#include <functional>
#include <sqlite3.h>

using namespace store;

using AliasOp = std::function<void(const QString&)>;
// Registers std::function as a metatype so that an operation can be a QTest data column.
Q_DECLARE_METATYPE(AliasOp)

namespace {

// Gives the registry file's bytes, or an empty array when it cannot be opened. Tests compare the
// bytes before and after a call to show that the call wrote nothing.
QByteArray registryText() {
    QFile f(AliasRegistry::registryPath());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Appends one Movimenti row on desk 1, dated 11 Dec 2001, inside a transaction of its own. The
// commit makes the row visible to the counts that follow.
void addMovement(int numero) {
    Transaction tx(kLedora, {QStringLiteral("Movimenti")});
    Table t(kLedora, QStringLiteral("Movimenti"));
    t.open();
    t.appendRow({{QStringLiteral("Cassa"), 1},
                 {QStringLiteral("NumeroRegistrazione"), numero},
                 {QStringLiteral("DataRegistrazione"), QDate(2001, 12, 11)},
                 {QStringLiteral("CausaleMastrino"), QStringLiteral("GIRO")}});
    t.close();
    tx.commit();
}

// Runs a statement straight on a table file, past the store.
void rawExec(const QString& path, const QString& sql) {
    // The statement goes to the file through SQLite directly, bypassing the store. This lets a
    // test plant a value the store itself would not write.
    sqlite3* db = nullptr;
    QCOMPARE(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    QCOMPARE(sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}

} // namespace

class AliasOpsTest : public QObject {
    Q_OBJECT
private slots:
    void folderAliasLivesInTheProcessOnly();
    void folderAliasNamesAreReserved();
    void snapshotCopiesTheListedTablesAsTableFiles();
    void emptyTablesFollowsTheCallersTransaction();
    void workTablesAreMadeAndDeletedByName();
    void checkTellsSoundFromDamaged();
    void storedRowsKeepTheStoredTypes();
    void samePlace_data();
    void samePlace();
    void tableOfFile_data();
    void tableOfFile();
    void serverAliasIsRefusedInWords_data();
    void serverAliasIsRefusedInWords();
};

void AliasOpsTest::folderAliasLivesInTheProcessOnly() {
    Fixture fx;
    // The trailing blank in the folder name is kept on purpose, to check that the name is carried
    // exactly.
    const QString folder = fx.root() + QStringLiteral("/esportazione ");
    QVERIFY(QDir().mkpath(folder));
    // The snapshot gives the folder a Movimenti table file to open.
    AliasOps::snapshot(kLedora, {QStringLiteral("Movimenti")}, folder);
    const QByteArray before = registryText();
    QString alias;
    {
        const TableFolder tf(folder);
        alias = tf.alias();
        QVERIFY(alias.startsWith(QLatin1String("@cartella-")));
        // A second TableFolder on the same folder gets an alias of its own.
        const TableFolder other(folder);
        QVERIFY(other.alias() != alias);
        // The alias is known to lookups but is not listed among the registry's aliases, and the
        // registry file stays byte-for-byte as it was.
        QVERIFY(AliasRegistry::exists(alias));
        QVERIFY(!AliasRegistry::aliases().contains(alias, Qt::CaseInsensitive));
        // the trailing blank is part of the folder's name
        QCOMPARE(AliasRegistry::directory(alias), folder);
        QVERIFY(AliasRegistry::directory(alias).endsWith(QLatin1String("esportazione ")));
        QCOMPARE(tf.directory(), AliasRegistry::directory(alias));
        QVERIFY(AliasRegistry::place(alias).engine == AliasPlace::Engine::Folder);
        QCOMPARE(AliasOps::tables(alias), QStringList{QStringLiteral("Movimenti")});
        Table t(alias, QStringLiteral("Movimenti"));
        QVERIFY(t.exists());
        QCOMPARE(registryText(), before);
    }
    // Once both TableFolders are gone, the alias is unknown and lookups on it fail with "Alias
    // sconosciuto". Nothing of it was ever written to the file.
    QVERIFY(!AliasRegistry::exists(alias));
    QVERIFY(messageOf([&] { AliasRegistry::directory(alias); }).contains("Alias sconosciuto"));
    QCOMPARE(registryText(), before);
    QVERIFY(!registryText().contains("@cartella"));
}

void AliasOpsTest::folderAliasNamesAreReserved() {
    Fixture fx;
    const QByteArray before = registryText();
    // Names beginning "@cartella-" are refused at add, and the registry file is left unchanged.
    const QString why = messageOf([&] {
        AliasRegistry::add(QStringLiteral("@cartella-1"), QStringLiteral("PARADOX"),
                           {QStringLiteral("PATH=") + fx.root()});
    });
    QVERIFY2(why.contains(QStringLiteral("riservato")), qPrintable(why));
    QCOMPARE(registryText(), before);
}

void AliasOpsTest::snapshotCopiesTheListedTablesAsTableFiles() {
    Fixture fx;
    addMovement(1);
    addMovement(2);
    const QString to = fx.root() + QStringLiteral("/copia");
    QVERIFY(QDir().mkpath(to));
    // Two tables go in, and snapshot returns one file name for each of them.
    const QStringList files =
        AliasOps::snapshot(kLedora, {QStringLiteral("Movimenti"), QStringLiteral("Colonne")}, to);
    QCOMPARE(files.size(), 2);
    const TableFolder copy(to);
    // tables() lists Colonne before Movimenti, not in the order the tables were passed. The empty
    // Colonne is still copied, with 0 rows.
    QCOMPARE(AliasOps::tables(copy.alias()),
             (QStringList{QStringLiteral("Colonne"), QStringLiteral("Movimenti")}));
    QCOMPARE(AliasOps::rowCount(copy.alias(), QStringLiteral("Movimenti")), qint64(2));
    QCOMPARE(AliasOps::rowCount(copy.alias(), QStringLiteral("Colonne")), qint64(0));
    // a table the alias does not hold is an error, not an empty copy
    QVERIFY(!messageOf([&] {
                 // The unknown table is copied into the same folder used above, and the snapshot
                 // must fail rather than produce a copy.
                 AliasOps::snapshot(kLedora, {QStringLiteral("Nessuna")},
                                    fx.root() + QStringLiteral("/copia"));
             }).isEmpty());
}

void AliasOpsTest::emptyTablesFollowsTheCallersTransaction() {
    Fixture fx;
    addMovement(1);
    const QStringList tables{QStringLiteral("Movimenti"), QStringLiteral("Colonne")};
    {
        // emptyTables runs inside the caller's Transaction. Without a commit, leaving the block
        // undoes the emptying, so the count is back to 1.
        Transaction tx(kLedora, tables);
        AliasOps::emptyTables(kLedora, tables);
        QCOMPARE(Fixture::count(kLedora, QStringLiteral("Movimenti")), 0);
        // no commit: rolled back
    }
    QCOMPARE(Fixture::count(kLedora, QStringLiteral("Movimenti")), 1);
    {
        Transaction tx(kLedora, tables);
        AliasOps::emptyTables(kLedora, tables);
        tx.commit();
    }
    QCOMPARE(Fixture::count(kLedora, QStringLiteral("Movimenti")), 0);
}

void AliasOpsTest::workTablesAreMadeAndDeletedByName() {
    Fixture fx;
    const QString name = QStringLiteral("CassettoTmp");
    // Deleting a table that does not exist raises nothing.
    AliasOps::deleteTable(kLedoraLocale, name); // not there: no error
    QVERIFY(!AliasOps::hasTable(kLedoraLocale, name));
    AliasOps::createTable(kLedoraLocale, Schema::table(name));
    // hasTable finds the table under an upper-case spelling of its name.
    QVERIFY(AliasOps::hasTable(kLedoraLocale, QStringLiteral("CASSETTOTMP")));
    Fixture::addRow(kLedoraLocale, name, {{QStringLiteral("Riga"), 1}});
    // made again: empty
    AliasOps::createTable(kLedoraLocale, Schema::table(name));
    QCOMPARE(Fixture::count(kLedoraLocale, name), 0);
    // every file of the table goes, in any spelling
    QFile stray(QDir(fx.local()).filePath(QStringLiteral("CASSETTOTMP.PX")));
    QVERIFY(stray.open(QIODevice::WriteOnly));
    stray.close();
    AliasOps::deleteTable(kLedoraLocale, name);
    QVERIFY(!AliasOps::hasTable(kLedoraLocale, name));
    QCOMPARE(QDir(fx.local()).entryList({QStringLiteral("cassettotmp*")}, QDir::Files),
             QStringList());
}

void AliasOpsTest::checkTellsSoundFromDamaged() {
    Fixture fx;
    addMovement(1);
    // A sound table reports no problems, and its row count is 1.
    const AliasOps::TableCheck sound = AliasOps::checkTable(kLedora, QStringLiteral("Movimenti"));
    QVERIFY(sound.problems.isEmpty());
    QCOMPARE(sound.rows, qint64(1));

    const QString to = fx.root() + QStringLiteral("/rotta");
    QVERIFY(QDir().mkpath(to));
    const QString file =
        QDir(to).filePath(AliasOps::snapshot(kLedora, {QStringLiteral("Movimenti")}, to).first());
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadWrite));
    // 4096 bytes of 0xff are written over the copy, starting 100 bytes into the file. The damage
    // may be listed as problems, or checkTable may throw because the file cannot be read at all;
    // either way counts as reported.
    f.seek(100);
    f.write(QByteArray(4096, '\xff'));
    f.close();
    const TableFolder broken(to);
    bool reported = false;
    try {
        reported =
            !AliasOps::checkTable(broken.alias(), QStringLiteral("Movimenti")).problems.isEmpty();
    } catch (const StoreError&) {
        reported = true; // not readable at all
    }
    QVERIFY(reported);
}

void AliasOpsTest::storedRowsKeepTheStoredTypes() {
    Fixture fx;
    const QString to = fx.root() + QStringLiteral("/testata");
    QVERIFY(QDir().mkpath(to));
    const QString file = QDir(to).filePath(
        AliasOps::snapshot(kLedora, {QStringLiteral("IntestazioneAgenzia")}, to).first());
    // The text 'uno' is planted in CassaOperativa straight through SQLite.
    rawExec(file, QStringLiteral("UPDATE IntestazioneAgenzia SET CassaOperativa = 'uno'"));
    const TableFolder folder(to);
    const QVector<QVariantList> rows =
        AliasOps::storedRows(folder.alias(), QStringLiteral("IntestazioneAgenzia"), 5);
    QCOMPARE(rows.size(), 1);
    const TableDef& def = Schema::table(QStringLiteral("IntestazioneAgenzia"));
    const QVariant cassa = rows.first().value(def.indexOf(QStringLiteral("CassaOperativa")));
    QCOMPARE(cassa.typeId(), int(QMetaType::QString));
    QCOMPARE(cassa.toString(), QStringLiteral("uno"));
    QCOMPARE(AliasOps::storedRows(folder.alias(), QStringLiteral("IntestazioneAgenzia"), 0).size(),
             0);
}

void AliasOpsTest::samePlace_data() {
    // A value starting with '@' names an alias, compared as is. Any other value is a path under
    // the Fixture root: "ledora" is Ledora's folder, "link" is the link made in samePlace, and
    // "ledora/../ledora" goes up and back into the same folder.
    QTest::addColumn<QString>("other"); // a folder below the root, a link there, or an alias
    QTest::addColumn<bool>("same");
    QTest::newRow("Ledora's folder") << "ledora" << true;
    QTest::newRow("through a link") << "link" << true;
    QTest::newRow("spelled with ..") << "ledora/../ledora" << true;
    QTest::newRow("LedoraLocale") << "@LedoraLocale" << false;
    QTest::newRow("a folder that is not there") << "nessuna" << false;
}

void AliasOpsTest::samePlace() {
    QFETCH(QString, other);
    QFETCH(bool, same);
    Fixture fx;
    // Each row makes a link at root/link pointing to Ledora's folder.
    QVERIFY(QFile::link(fx.ledora(), fx.root() + QStringLiteral("/link")));
    if (other.startsWith('@')) {
        QCOMPARE(AliasOps::samePlace(kLedora, other.mid(1)), same);
        return;
    }
    const QString dir = other == QLatin1String("ledora") ? fx.ledora()
                        : other == QLatin1String("ledora/../ledora")
                            ? fx.ledora() + QStringLiteral("/../") + QDir(fx.ledora()).dirName()
                            : fx.root() + '/' + other;
    const TableFolder folder(dir);
    // samePlace is checked both ways round. A folder that does not exist is never the same place.
    QCOMPARE(AliasOps::samePlace(kLedora, folder.alias()), same);
    QCOMPARE(AliasOps::samePlace(folder.alias(), kLedora), same);
}

void AliasOpsTest::tableOfFile_data() {
    // Only a name with a single ".db" extension, in any case, that matches a listed table ignoring
    // case maps to that table, and the table comes back in its listed spelling. Index files,
    // second extensions, journals, an empty name, an unlisted table and a missing extension all
    // give an empty result.
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("table");
    QTest::newRow("as written") << "Movimenti.db"
                                << "Movimenti";
    QTest::newRow("upper case") << "COLONNE.DB"
                                << "Colonne";
    QTest::newRow("mixed case") << "finanziario.Db"
                                << "Finanziario";
    QTest::newRow("an index file") << "Movimenti.PX"
                                   << "";
    QTest::newRow("a second dot") << "Movimenti.db.bak"
                                  << "";
    QTest::newRow("a journal") << "Movimenti.db-journal"
                               << "";
    QTest::newRow("no name") << ".db"
                             << "";
    QTest::newRow("another table") << "Altro.db"
                                   << "";
    QTest::newRow("no extension") << "Movimenti"
                                  << "";
}

void AliasOpsTest::tableOfFile() {
    QFETCH(QString, file);
    QFETCH(QString, table);
    const QStringList tables{QStringLiteral("Movimenti"), QStringLiteral("Colonne"),
                             QStringLiteral("Finanziario")};
    QCOMPARE(AliasOps::tableOfFile(file, tables), table);
}

void AliasOpsTest::serverAliasIsRefusedInWords_data() {
    // Each row is an operation run on a server alias, plus a part of the message it must raise.
    // Release is the one row expected to raise nothing.
    QTest::addColumn<AliasOp>("op");
    QTest::addColumn<QString>("why"); // what the message says, empty for none
    using Op = AliasOp;
    const QString t = QStringLiteral("Movimenti");
    // every operation that needs the server says it cannot reach it
    const QString unreachable = QStringLiteral("Impossibile collegarsi al server service=agenzia");
    QTest::newRow("tables") << Op([](const QString& a) { AliasOps::tables(a); }) << unreachable;
    QTest::newRow("hasTable") << Op([t](const QString& a) { AliasOps::hasTable(a, t); })
                              << unreachable;
    QTest::newRow("createTable") << Op([](const QString& a) {
        AliasOps::createTable(a, Schema::table("CassettoTmp"));
    }) << unreachable;
    QTest::newRow("deleteTable") << Op([t](const QString& a) { AliasOps::deleteTable(a, t); })
                                 << unreachable;
    QTest::newRow("checkTable") << Op([t](const QString& a) { AliasOps::checkTable(a, t); })
                                << unreachable;
    QTest::newRow("rowCount") << Op([t](const QString& a) { AliasOps::rowCount(a, t); })
                              << unreachable;
    QTest::newRow("storedRows") << Op([t](const QString& a) { AliasOps::storedRows(a, t, 1); })
                                << unreachable;
    QTest::newRow("snapshot") << Op([](const QString& a) {
        AliasOps::snapshot(a, {}, AliasRegistry::directory(kLedoraLocale));
    }) << unreachable;
    // nothing of a server's table is held by the workstation
    QTest::newRow("release") << Op([t](const QString& a) { AliasOps::release(a, {t}); })
                             << QString();
    // a restore onto a server is refused before the archive is even looked at
    QTest::newRow("restore") << Op([](const QString& a) {
        AliasRestore r(a);
        const QString why = r.prepare();
        if (!why.isEmpty())
            throw StoreError(why);
    }) << unreachable;
}

void AliasOpsTest::serverAliasIsRefusedInWords() {
    QFETCH(AliasOp, op);
    QFETCH(QString, why);
    Fixture fx;
    const QString remote = QStringLiteral("Remoto");
    // Remoto is registered on service agenzia. Every row that needs the server expects the
    // connection to fail with a message naming service=agenzia.
    AliasRegistry::add(remote, QStringLiteral("POSTGRESQL"),
                       {QStringLiteral("SERVICE=agenzia"), QStringLiteral("SCHEMA=ledora")});
    const QString message = messageOf([&] { op(remote); });
    if (why.isEmpty())
        QCOMPARE(message, QString());
    else
        QVERIFY2(message.contains(why), qPrintable(message));
    // a server is no folder: never the same place as one
    QVERIFY(!AliasOps::samePlace(remote, kLedora));
}

QTEST_GUILESS_MAIN(AliasOpsTest)
#include "tst_aliasops.moc"
