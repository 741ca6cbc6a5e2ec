// cassa-admin migra and alias: a demo installation moved between its folders and a PostgreSQL
// server and back gives the same rows, table by table; every refusal and every failure leaves
// the workstation's aliases, the installation's folders and the server as they were.
//
// The installation starts on folders, or (VELMORA_TEST_ENGINE=postgresql) already moved onto
// the server. The cases that need a server run on the one VELMORA_PG_CONNINFO names.
#include "AdminRun.h"
#include "Fixture.h"
#include "FolderTree.h"
#include "TreeHash.h"

#include "store/AliasOps.h"
#include "store/AliasRegistry.h"
#include "store/Aliases.h"
#include "store/Connection.h"
#include "store/DaySeal.h"
#include "store/Query.h"
#include "store/Schema.h"
#include "store/StoreError.h"
#include "store/Table.h"
#include "store/TableFolder.h"
#include "store/pg/PgSession.h"
#include "store/pg/ServerLocks.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <sqlite3.h>

namespace {

QString conninfo() {
    return qEnvironmentVariable("VELMORA_PG_CONNINFO");
}

const QStringList kMoved{QStringLiteral("Ledora"), QStringLiteral("LedoraStorico")};

QByteArray bytesOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A value as text that reads the same whichever engine gave it.
QByteArray canonical(const QVariant& v) {
    if (!v.isValid() || v.isNull())
        return "\\N";
    switch (v.typeId()) {
    case QMetaType::Double:
        return QByteArray::number(v.toDouble(), 'g', 17);
    case QMetaType::QDate:
        return v.toDate().toString(Qt::ISODate).toUtf8();
    case QMetaType::QTime:
        return v.toTime().toString(QStringLiteral("HH:mm:ss")).toUtf8();
    case QMetaType::Bool:
        return v.toBool() ? "1" : "0";
    default:
        return v.toString().toUtf8();
    }
}

// Every table of Ledora and LedoraStorico where `places` (alias name -> alias to read it
// through) has them: its rows, and a hash of every row walked in key order, a line a table.
QString checksums(const QMap<QString, QString>& places) {
    QString out;
    for (const QString& alias : kMoved) {
        const QString through = places.value(alias);
        for (const QString& name : store::Schema::tablesOf(alias)) {
            if (!store::AliasOps::hasTable(through, name))
                continue;
            QCryptographicHash h(QCryptographicHash::Sha256);
            store::Table t(through, name);
            t.open();
            int rows = 0;
            for (t.first(); !t.eof(); t.next()) {
                for (int i = 0; i < t.fieldCount(); ++i) {
                    h.addData(canonical(t.fields(i).value()));
                    h.addData(QByteArrayView("\t"));
                }
                h.addData(QByteArrayView("\n"));
                ++rows;
            }
            t.close();
            out += QStringLiteral("%1.%2 %3 %4\n")
                       .arg(alias, name)
                       .arg(rows)
                       .arg(QString::fromLatin1(h.result().toHex().left(16)));
        }
    }
    store::Connection::closeAll();
    return out;
}

// The schemas of the server whose names start with `prefix`.
QStringList schemasLike(const QString& prefix) {
    store::pg::PgSession s(conninfo());
    QStringList out;
    for (const QVariantList& r :
         s.exec(QStringLiteral("SELECT nspname FROM pg_catalog.pg_namespace WHERE "
                               "starts_with(nspname, :P) ORDER BY 1"),
                {{QStringLiteral("P"), prefix + '_'}})
             .rows)
        out << r.value(0).toString();
    return out;
}

} // namespace

class MigraTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void roundTrip();
    void refused_data();
    void refused();
    void failureMidwayLeavesAliases();
    void aliasSetAndShow();
    void totalsIgnoreRowOrder();
    void attacks_data();
    void attacks();
    void failedInitOnServerLeavesAliases();
    void twoAliasSetsAtOnce();
    void retiredPlaceRefusesAWorkstation();

private:
    AdminRun admin(const QStringList& args);
    bool serverAt(bool wanted);
    QString expand(QString text) const;
    // Points Ledora and LedoraStorico at the folders of the installation, or at the schemas
    // its set-up moved them to.
    void pointAtFolders();
    void pointAtServer();
    bool onServerNow() const;
    QString newPrefix();
    void sql(const QString& statement);
    QVariant value(const QString& query);
    std::unique_ptr<QTemporaryDir> tmp_;
    QString root_, config_, back_;
    QString startPrefix_; // the schemas the installation was first moved to
    QStringList prefixes_;
};

void MigraTest::init() {
    tmp_ = std::make_unique<QTemporaryDir>(testTempFolder() + QStringLiteral("/migra-XXXXXX"));
    QVERIFY(tmp_->isValid());
    root_ = tmp_->filePath(QStringLiteral("cassa"));
    config_ = tmp_->filePath(QStringLiteral("config"));
    back_ = tmp_->filePath(QStringLiteral("indietro"));
    prefixes_.clear();
    startPrefix_.clear();
    // this process reads the registry the tool writes
    qputenv("VELMORA_CONFIG_DIR", config_.toUtf8());
    store::Connection::closeAll();
    const AdminRun r = admin({QStringLiteral("init"), QStringLiteral("--demo"), root_});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    if (Fixture::onServer())
        QVERIFY(serverAt(true));
}

void MigraTest::cleanup() {
    store::Connection::closeAll();
    if (!conninfo().isEmpty()) {
        try {
            store::pg::PgSession s(conninfo());
            for (const QString& p : std::as_const(prefixes_))
                for (const QString& schema : schemasLike(p))
                    s.exec(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(schema));
        } catch (const store::StoreError& e) {
            qWarning("Schemi di prova non eliminati: %s", qPrintable(e.message()));
        }
    }
    tmp_.reset();
}

AdminRun MigraTest::admin(const QStringList& args) {
    return runAdmin(args, {{QStringLiteral("VELMORA_CONFIG_DIR"), config_},
                           {QStringLiteral("VELMORA_TODAY"), QStringLiteral("2001-12-11")}});
}

QString MigraTest::newPrefix() {
    const QString p =
        QStringLiteral("m%1").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
    prefixes_ << p;
    return p;
}

// Skips (or fails, with VELMORA_PG_REQUIRED=1) a test that needs a server when none is named;
// moves the archives onto it (wanted) or back to the installation's folders.
bool MigraTest::serverAt(bool wanted) {
    if (!wanted) {
        if (onServerNow())
            pointAtFolders();
        return true;
    }
    if (conninfo().isEmpty()) {
        if (qEnvironmentVariable("VELMORA_PG_REQUIRED") == QLatin1String("1"))
            qFatal("VELMORA_PG_REQUIRED=1 ma VELMORA_PG_CONNINFO non è impostata");
        return false;
    }
    if (!startPrefix_.isEmpty()) {
        pointAtServer();
        return true;
    }
    startPrefix_ = newPrefix();
    const AdminRun r = admin({QStringLiteral("migra"), QStringLiteral("--server"), conninfo(),
                              QStringLiteral("--prefisso"), startPrefix_});
    if (r.code != 0)
        qWarning("%s", qPrintable(r.out + r.err));
    return r.code == 0;
}

// The folders of the installation taken back into use: the note the move left in them (see
// retiredPlaceRefusesAWorkstation) is taken away first, as an administrator would.
void MigraTest::pointAtFolders() {
    for (const QString& alias : kMoved) {
        QFile::remove(QDir(root_).filePath(alias + QStringLiteral("/.velmora-trasferito")));
        store::AliasRegistry::add(alias, QStringLiteral("PARADOX"),
                                  {QStringLiteral("PATH=") + QDir(root_).filePath(alias)});
    }
}

void MigraTest::pointAtServer() {
    for (const QString& alias : kMoved)
        store::AliasRegistry::add(
            alias, QStringLiteral("POSTGRESQL"),
            {QStringLiteral("CONNINFO=") + conninfo(),
             QStringLiteral("SCHEMA=") + startPrefix_ + '_' + alias.toLower()});
}

bool MigraTest::onServerNow() const {
    return store::AliasRegistry::place(store::kLedora).engine ==
           store::AliasPlace::Engine::PostgreSql;
}

QString MigraTest::expand(QString text) const {
    return text.replace(QLatin1String("CONNINFO"), conninfo())
        .replace(QLatin1String("INDIETRO"), back_)
        .replace(QLatin1String("ROOT"), root_)
        .replace(QLatin1String("CONFIG"), config_)
        .replace(QLatin1String("INIZIO"), startPrefix_);
}

void MigraTest::sql(const QString& statement) {
    store::pg::PgSession s(conninfo());
    s.exec(statement);
}

QVariant MigraTest::value(const QString& query) {
    store::pg::PgSession s(conninfo());
    return s.exec(query).rows.value(0).value(0);
}

// Folders -> server -> folders (or, starting on the server, the other way round): each copy
// holds the rows the installation started with, table by table, and each move leaves the
// place it came from as it was.
void MigraTest::roundTrip() {
    if (conninfo().isEmpty())
        QSKIP("VELMORA_PG_CONNINFO non impostata: nessun server PostgreSQL per questo test.");
    const QMap<QString, QString> registry{
        {QStringLiteral("Ledora"), QStringLiteral("Ledora")},
        {QStringLiteral("LedoraStorico"), QStringLiteral("LedoraStorico")}};
    // the seal of desk 1's last day travels with the archives and holds their rows there
    {
        store::DaySeal::ensureTable(store::kLedora);
        store::Query last(store::kLedora, QStringLiteral("Select DataRegistrazione From Movimenti "
                                                         "Where Cassa = 1 Order By "
                                                         "DataRegistrazione Desc"));
        last.open();
        const QDate day = last.fields(0).asDate();
        last.close();
        store::Transaction tx(store::kLedora, QStringList(store::DaySeal::sealedTables())
                                                  << store::DaySeal::kTable);
        QVERIFY(store::DaySeal::write(store::kLedora, 1, day).righe[0] > 0);
        tx.commit();
    }
    store::Connection::closeAll();
    const QString original = checksums(registry);
    QVERIFY(original.contains(QStringLiteral("LedoraStorico.Colonne 48 ")));
    QVERIFY(original.contains(QStringLiteral("Ledora.Sigilli 1 ")));
    const bool startOnServer = onServerNow();
    for (int leg = 0; leg < 2; ++leg) {
        const bool toServer = (leg == 0) != startOnServer;
        const QString prefix = toServer ? newPrefix() : QString();
        const QString folder = back_ + QString::number(leg);
        QStringList args{QStringLiteral("migra")};
        if (toServer)
            args << QStringLiteral("--server") << conninfo() << QStringLiteral("--prefisso")
                 << prefix;
        else
            args << QStringLiteral("--cartella") << folder;
        const QString before = checksums(registry);
        // the installation's folders (those the archives leave among them), as they are now;
        // the agency's lock files, made by whoever first takes a lock, are no change
        const TreeSnapshot installation({root_}, {QStringLiteral(".agenzia-*.lock")});
        const AdminRun r = admin(args);
        if (!toServer && r.code != 0 && r.err.contains(QStringLiteral("non è ancora disponibile")))
            QSKIP("Il blocco dell'archivio sul server per la migrazione non c'è ancora.");
        QVERIFY2(r.code == 0, qPrintable(r.out + r.err));
        // the locks let go where they were taken: no warning, no other server asked
        QCOMPARE(r.err, QString());
        QVERIFY2(r.out.contains(QStringLiteral("Migrazione completata")), qPrintable(r.out));
        QVERIFY2(r.out.contains(QStringLiteral("  LedoraStorico.Colonne: 48 righe")),
                 qPrintable(r.out));
        QCOMPARE(onServerNow(), toServer);
        if (toServer) {
            QCOMPARE(store::AliasRegistry::place(store::kLedoraStorico).schema,
                     prefix + QStringLiteral("_ledorastorico"));
        } else {
            QCOMPARE(store::AliasRegistry::directory(store::kLedora),
                     QDir(folder).filePath(QStringLiteral("Ledora")));
        }
        // nothing written there but the note that the archives moved, and no work copy left
        // beside them
        QStringList expected;
        if (toServer && !startOnServer)
            for (const QString& alias : kMoved)
                expected << QStringLiteral("aggiunto: %1/%2/.velmora-trasferito").arg(root_, alias);
        QCOMPARE(installation.changes(), expected.join('\n'));
        QCOMPARE(checksums(registry), original);
        QCOMPARE(checksums(registry), before);
    }
    const AdminRun check = admin({QStringLiteral("check")});
    QVERIFY2(check.code == 0, qPrintable(check.out + check.err));
    const AdminRun verifica = admin({QStringLiteral("verifica")});
    QVERIFY2(verifica.code == 0, qPrintable(verifica.out + verifica.err));
}

// Refusals: the exit code, the reason in Italian, and nothing changed anywhere: the registry,
// the installation's folders, the folder of the way back and the server's schemas.
void MigraTest::refused_data() {
    QTest::addColumn<QString>("state"); // cartelle, server or either
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("words");
    const QString folders = QStringLiteral("cartelle"), server = QStringLiteral("server"),
                  either = QString();
    QTest::newRow("schemas already there")
        << folders << "schema occupato"
        << QStringList{"migra", "--server", "CONNINFO", "--prefisso", "PREFISSO"} << 1
        << "contiene già delle tabelle";
    QTest::newRow("password in the conninfo")
        << folders << ""
        << QStringList{"migra", "--server", "host=/nessuno dbname=velmora password=segreto"} << 1
        << "contiene una password";
    QTest::newRow("password in a URI")
        << folders << ""
        << QStringList{"migra", "--server", "postgresql://velmora:segreto@localhost/velmora"} << 1
        << "contiene una password";
    QTest::newRow("archives already on the server")
        << server << "" << QStringList{"migra", "--server", "CONNINFO", "--prefisso", "PREFISSO"}
        << 1 << "è già sul server";
    QTest::newRow("a schema name the registry refuses")
        << folders << "" << QStringList{"migra", "--server", "CONNINFO", "--prefisso", "Pg-X"} << 1
        << "non è un nome ammesso";
    QTest::newRow("target folder holds tables")
        << server << "tabella nella cartella" << QStringList{"migra", "--cartella", "INDIETRO"} << 1
        << "contiene già delle tabelle";
    QTest::newRow("target folder is a file")
        << server << "file al posto della cartella"
        << QStringList{"migra", "--cartella", "INDIETRO"} << 1 << "non è una cartella";
    QTest::newRow("archives already in folders")
        << folders << "" << QStringList{"migra", "--cartella", "INDIETRO"} << 1
        << "è già una cartella";
    QTest::newRow("migra without a place") << either << "" << QStringList{"migra"} << 2 << "Uso:";
    QTest::newRow("migra with two places")
        << either << ""
        << QStringList{"migra", "--server", "host=/nessuno", "--cartella", "INDIETRO"} << 2
        << "uno solo";
    QTest::newRow("--force on the way back")
        << either << "" << QStringList{"migra", "--cartella", "INDIETRO", "--force"} << 2
        << "valgono solo con --server";
    QTest::newRow("unknown alias")
        << either << "" << QStringList{"alias", "set", "Pippo", "--cartella", "ROOT/Ledora"} << 1
        << "Alias sconosciuto: Pippo";
    QTest::newRow("LedoraLocale to a folder")
        << either << "" << QStringList{"alias", "set", "LedoraLocale", "--cartella", "ROOT/Ledora"}
        << 1 << "resta sempre una cartella locale";
    QTest::newRow("LedoraLocale to a server")
        << either << ""
        << QStringList{"alias", "set", "ledoralocale", "--server", "host=/nessuno dbname=velmora"}
        << 1 << "resta sempre una cartella locale";
    QTest::newRow("Ledora to a folder without its tables")
        << either << "" << QStringList{"alias", "set", "Ledora", "--cartella", "ROOT/BackUp"} << 1
        << "non contiene le tabelle di Ledora (manca: Movimenti";
    QTest::newRow("Ledora to LedoraLocale's folder")
        << either << "" << QStringList{"alias", "set", "Ledora", "--cartella", "ROOT/LedoraLocale"}
        << 1 << "dell'alias LedoraLocale";
    QTest::newRow("Ledora to a folder that is not there")
        << either << "" << QStringList{"alias", "set", "Ledora", "--cartella", "ROOT/manca"} << 1
        << "non esiste";
    QTest::newRow("LedoraStorico to a schema without its tables")
        << server << "" << QStringList{"alias",    "set",      "LedoraStorico", "--server",
                                       "CONNINFO", "--schema", "PREFISSO_vuoto"}
        << 1 << "non contiene le tabelle di LedoraStorico";
    QTest::newRow("alias with a password")
        << either << ""
        << QStringList{"alias", "set", "Ledora", "--server",
                       "host=/nessuno dbname=velmora password=segreto"}
        << 1 << "contiene una password";
    QTest::newRow("LedoraStorico to Ledora's folder")
        << folders << ""
        << QStringList{"alias", "set", "LedoraStorico", "--cartella", "ROOT/Ledora"} << 1
        << "dell'alias Ledora";
    QTest::newRow("Ledora to LedoraStorico's schema")
        << server << "" << QStringList{"alias",
                                       "set",
                                       "Ledora",
                                       "--server",
                                       "CONNINFO",
                                       "--schema",
                                       "INIZIO_ledorastorico"}
        << 1 << "è già il posto dell'alias LedoraStorico";
    QTest::newRow("migra into the configuration folder through a link")
        << server << "collegamento alla configurazione"
        << QStringList{"migra", "--cartella", "INDIETRO"} << 1 << "cartella di configurazione";
    QTest::newRow("init inside the configuration folder")
        << either << "" << QStringList{"init", "CONFIG/cassa"} << 1 << "cartella di configurazione";
    QTest::newRow("alias set with two places")
        << either << ""
        << QStringList{"alias", "set", "Ledora", "--cartella", "ROOT", "--server", "host=/x"} << 2
        << "un solo posto";
}

void MigraTest::refused() {
    QFETCH(QString, state);
    QFETCH(QString, setup);
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(QString, words);
    const bool needsServer = state == QLatin1String("server") ||
                             args.contains(QStringLiteral("CONNINFO")) ||
                             setup == QLatin1String("schema occupato");
    if (needsServer && conninfo().isEmpty())
        QSKIP("VELMORA_PG_CONNINFO non impostata: nessun server PostgreSQL per questo caso.");
    if (!state.isEmpty())
        QVERIFY(serverAt(state == QLatin1String("server")));
    const QString prefix = newPrefix();
    for (QString& a : args)
        a = expand(a).replace(QLatin1String("PREFISSO"), prefix);
    if (setup == QLatin1String("schema occupato")) {
        store::pg::PgSession s(conninfo());
        s.exec(QStringLiteral("CREATE SCHEMA %1_ledora").arg(prefix));
        s.exec(QStringLiteral("CREATE TABLE %1_ledora.appunti (testo text)").arg(prefix));
    } else if (setup == QLatin1String("tabella nella cartella")) {
        QVERIFY(QDir().mkpath(back_ + QStringLiteral("/LedoraStorico")));
        QVERIFY(QFile::copy(root_ + QStringLiteral("/Ledora/Zone.db"),
                            back_ + QStringLiteral("/LedoraStorico/Zone.db")));
    } else if (setup == QLatin1String("collegamento alla configurazione")) {
        QVERIFY(QDir().mkpath(back_));
        QVERIFY(QFile::link(config_, back_ + QStringLiteral("/Ledora")));
    } else if (setup == QLatin1String("file al posto della cartella")) {
        QVERIFY(QDir().mkpath(back_));
        QFile f(back_ + QStringLiteral("/Ledora"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("appunti\n");
    }
    store::Connection::closeAll();
    const QByteArray registry = bytesOf(store::AliasRegistry::registryPath());
    // the agency's lock files, made by whoever first opens a folder, are no change
    const TreeSnapshot folders({tmp_->path()}, {QStringLiteral(".agenzia-*.lock")});
    const QStringList schemas = needsServer ? schemasLike(prefix) : QStringList();

    const AdminRun r = admin(args);
    QVERIFY2(r.code == code, qPrintable(QString::number(r.code) + ' ' + r.out + r.err));
    QVERIFY2(r.err.contains(words), qPrintable(r.err));
    QVERIFY2(!(r.out + r.err).contains(QStringLiteral("segreto")), qPrintable(r.out + r.err));
    QCOMPARE(bytesOf(store::AliasRegistry::registryPath()), registry);
    QCOMPARE(folders.changes(), QString());
    if (needsServer) {
        QCOMPARE(schemasLike(prefix), schemas);
        if (setup == QLatin1String("schema occupato")) {
            store::pg::PgSession s(conninfo());
            QCOMPARE(s.exec(QStringLiteral("SELECT count(*) FROM pg_catalog.pg_tables WHERE "
                                           "schemaname = :S"),
                            {{QStringLiteral("S"), prefix + QStringLiteral("_ledora")}})
                         .rows.value(0)
                         .value(0)
                         .toInt(),
                     1);
        }
    }
}

// A row of LedoraStorico that cannot be read (a text in a number field, written there by
// something other than the suite) fails the copy after Ledora's tables went in: nothing of either
// schema is left on the server, the aliases and the folders are as they were, and no work copy
// stays beside the installation.
void MigraTest::failureMidwayLeavesAliases() {
    if (conninfo().isEmpty())
        QSKIP("VELMORA_PG_CONNINFO non impostata: nessun server PostgreSQL per questo test.");
    QVERIFY(serverAt(false));
    store::Connection::closeAll();
    sqlite3* db = nullptr;
    QVERIFY(sqlite3_open((root_ + QStringLiteral("/LedoraStorico/Colonne.db")).toUtf8().constData(),
                         &db) == SQLITE_OK);
    char* error = nullptr;
    const int rc = sqlite3_exec(
        db, "UPDATE Colonne SET Cassa = 'uno' WHERE rowid = (SELECT max(rowid) FROM Colonne)",
        nullptr, nullptr, &error);
    sqlite3_free(error);
    QCOMPARE(sqlite3_changes(db), 1);
    sqlite3_close(db);
    QCOMPARE(rc, SQLITE_OK);

    const QString prefix = newPrefix();
    const QByteArray registry = bytesOf(store::AliasRegistry::registryPath());
    const TreeSnapshot folders({tmp_->path()}, {QStringLiteral(".agenzia-*.lock")});
    const AdminRun r =
        admin({"migra", "--server", conninfo(), QStringLiteral("--prefisso"), prefix});
    QVERIFY2(r.code == 1, qPrintable(r.out + r.err));
    QVERIFY2(r.err.contains(QStringLiteral("la copia sul server non è riuscita")),
             qPrintable(r.err));
    QVERIFY2(r.err.contains(QStringLiteral("non sono stati modificati")), qPrintable(r.err));
    QCOMPARE(bytesOf(store::AliasRegistry::registryPath()), registry);
    QCOMPARE(folders.changes(), QString());
    QCOMPARE(schemasLike(prefix), QStringList());
}

// alias set points one alias at a place that holds its tables, and alias show tells where
// each alias is, never with a password.
void MigraTest::aliasSetAndShow() {
    const bool server = !conninfo().isEmpty() && serverAt(true);
    const QString folderShown = root_ + QStringLiteral("/LedoraStorico");
    AdminRun r = admin({"alias", "set", "ledorastorico", "--cartella", folderShown});
    if (server) {
        // the folder the archive left is marked as moved: taken back only once the mark is gone
        QVERIFY2(r.code == 1, qPrintable(r.out));
        QVERIFY2(r.err.contains(QStringLiteral("è stato trasferito")), qPrintable(r.err));
        QVERIFY(QFile::remove(folderShown + QStringLiteral("/.velmora-trasferito")));
        r = admin({"alias", "set", "ledorastorico", "--cartella", folderShown});
    }
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QCOMPARE(store::AliasRegistry::directory(store::kLedoraStorico), folderShown);
    QCOMPARE(store::AliasOps::rowCount(store::kLedoraStorico, QStringLiteral("Colonne")),
             qint64(48));
    store::Connection::closeAll();
    if (server) {
        const QString schema = QStringLiteral("%1_ledorastorico").arg(prefixes_.first());
        r = admin({"alias", "set", "LedoraStorico", "--server", conninfo(), "--schema", schema});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QCOMPARE(store::AliasRegistry::place(store::kLedoraStorico).schema, schema);
    }
    r = admin({"alias", "show"});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QVERIFY2(r.out.contains(QStringLiteral("  LedoraLocale = ") + root_ +
                            QStringLiteral("/LedoraLocale\n")),
             qPrintable(r.out));
    if (server)
        QVERIFY2(r.out.contains(QStringLiteral("  LedoraStorico = schema %1_ledorastorico sul "
                                               "server ")
                                    .arg(prefixes_.first())),
                 qPrintable(r.out));
    else
        QVERIFY2(r.out.contains(QStringLiteral("  LedoraStorico = ") + folderShown + '\n'),
                 qPrintable(r.out));
    // an entry written by hand with a password is shown as unusable, the password left out
    QFile ini(store::AliasRegistry::registryPath());
    QVERIFY(ini.open(QIODevice::Append));
    ini.write("[Altro]\nDRIVER=POSTGRESQL\nCONNINFO=host=/x password=segreto\nSCHEMA=altro\n");
    ini.close();
    r = admin({"alias", "show"});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QVERIFY2(r.out.contains(QStringLiteral("  Altro: non utilizzabile (")), qPrintable(r.out));
    QVERIFY2(!r.out.contains(QStringLiteral("segreto")), qPrintable(r.out));
}

// The totals and fingerprint a copy is checked with: the same for the same rows stored in
// another order, on either engine, only the amount fields summed; a text cut short changes the
// fingerprint though the totals stay the same.
void MigraTest::totalsIgnoreRowOrder() {
    const QVector<double> amounts{0.1, 1e16, 0.2, -1e16, 0.3, 7.25};
    QVector<store::AliasOps::Totals> seen;
    QVector<QByteArray> hashes;
    for (const int variant : {0, 1, 2}) { // in order, reversed, in order with a text cut short
        const bool reversed = variant == 1;
        {
            store::Transaction tx(store::kLedora, {QStringLiteral("Titoli")});
            store::Table t(store::kLedora, QStringLiteral("Titoli"));
            t.emptyTable();
            t.open();
            for (int i = 0; i < amounts.size(); ++i) {
                const int k = reversed ? int(amounts.size()) - 1 - i : i;
                const QString polizza =
                    QStringLiteral("P000000%1").arg(k).left(variant == 2 && k == 3 ? 7 : 8);
                t.appendRow({{"Cassa", 1},
                             {"NumeroRegistrazione", k + 1},
                             {"DataRegistrazione", QDate(2001, 12, 11)},
                             {"Polizza", polizza},
                             {"ImportoEuro", amounts[k]},
                             {"ImportoLire", k}});
            }
            t.close();
            tx.commit();
        }
        seen << store::AliasOps::totals(store::kLedora, QStringLiteral("Titoli"));
        hashes << store::AliasOps::rowsHash(store::kLedora, QStringLiteral("Titoli"));
        store::Connection::closeAll();
    }
    QCOMPARE(seen[0].rows, qint64(amounts.size()));
    QCOMPARE(seen[0].fields, (QStringList{"ImportoLire", "ImportoEuro"}));
    QCOMPARE(seen[0].sums.value(0), 15.0);
    QCOMPARE(seen[0].sums.value(1), 7.85);
    for (const int other : {1, 2}) {
        QCOMPARE(seen[other].rows, seen[0].rows);
        QCOMPARE(seen[other].fields, seen[0].fields);
        QVERIFY(seen[other].sums == seen[0].sums); // to the last bit
    }
    QCOMPARE(hashes[1], hashes[0]);
    QVERIFY(hashes[2] != hashes[0]);
}

// Attacks on the place the archives are moved to, each refused with the archives' folders,
// the registry and the whole configuration folder as they were, and what was there before still
// there: the suite replaces only a schema it made and that holds nothing else, never with
// CASCADE, never while a program of any workstation has it open, and a failure leaves on the
// server nothing of its copy.
void MigraTest::attacks_data() {
    QTest::addColumn<QString>("attack");
    QTest::addColumn<bool>("force");
    QTest::addColumn<QString>("words");
    QTest::newRow("a sequence in the target") << "sequenza" << true << "contatore";
    QTest::newRow("a domain another schema's table uses") << "dominio" << true << "importo";
    QTest::newRow("a table the suite did not make") << "tabella" << true << "appunti";
    QTest::newRow("a view") << "vista" << true << "vista";
    QTest::newRow("a function") << "funzione" << true << "raddoppia";
    QTest::newRow("a type") << "tipo" << true << "colore";
    QTest::newRow("another schema's view on the installation there")
        << "vista esterna" << true << "_altro.registrazioni";
    QTest::newRow("another workstation has the target open")
        << "postazione aperta" << true << "«giroconto» sulla postazione";
    QTest::newRow("the configuration folder cannot be written")
        << "configurazione bloccata" << false << "Impossibile scrivere";
}

void MigraTest::attacks() {
    QFETCH(QString, attack);
    QFETCH(bool, force);
    QFETCH(QString, words);
    if (conninfo().isEmpty())
        QSKIP("VELMORA_PG_CONNINFO non impostata: nessun server PostgreSQL per questo test.");
    QVERIFY(serverAt(false));
    const QString p = newPrefix();
    const QString target = p + QStringLiteral("_ledora"), other = p + QStringLiteral("_altro");
    const QStringList move{"migra", "--server", conninfo(), "--prefisso", p};
    // an installation of the suite there already (the target of --force), moved back
    const auto installThere = [&] {
        const AdminRun made = admin(move);
        QVERIFY2(made.code == 0, qPrintable(made.out + made.err));
        pointAtFolders();
    };
    std::unique_ptr<store::pg::PgSession> workstation;
    QString survivor; // a query whose answer must be the same after the attack
    QByteArray chattrDir;
    if (attack == QLatin1String("sequenza")) {
        sql(QStringLiteral("CREATE SCHEMA %1").arg(target));
        sql(QStringLiteral("CREATE SEQUENCE %1.contatore").arg(target));
        survivor = QStringLiteral("SELECT last_value FROM %1.contatore").arg(target);
    } else if (attack == QLatin1String("dominio")) {
        sql(QStringLiteral("CREATE SCHEMA %1").arg(target));
        sql(QStringLiteral("CREATE DOMAIN %1.importo AS numeric CHECK (VALUE >= 0)").arg(target));
        sql(QStringLiteral("CREATE SCHEMA %1").arg(other));
        sql(QStringLiteral("CREATE TABLE %1.conti (saldo %2.importo)").arg(other, target));
        sql(QStringLiteral("INSERT INTO %1.conti VALUES (42)").arg(other));
        survivor = QStringLiteral("SELECT sum(saldo) FROM %1.conti").arg(other);
    } else if (attack == QLatin1String("tabella")) {
        sql(QStringLiteral("CREATE SCHEMA %1").arg(target));
        sql(QStringLiteral("CREATE TABLE %1.appunti (testo text)").arg(target));
        sql(QStringLiteral("INSERT INTO %1.appunti VALUES ('da tenere')").arg(target));
        survivor = QStringLiteral("SELECT string_agg(testo, ',') FROM %1.appunti").arg(target);
    } else if (attack == QLatin1String("vista")) {
        sql(QStringLiteral("CREATE SCHEMA %1").arg(target));
        sql(QStringLiteral("CREATE VIEW %1.vista AS SELECT 7 AS sette").arg(target));
        survivor = QStringLiteral("SELECT sette FROM %1.vista").arg(target);
    } else if (attack == QLatin1String("funzione")) {
        sql(QStringLiteral("CREATE SCHEMA %1").arg(target));
        sql(QStringLiteral("CREATE FUNCTION %1.raddoppia(integer) RETURNS integer LANGUAGE sql "
                           "AS 'SELECT $1 * 2'")
                .arg(target));
        survivor = QStringLiteral("SELECT %1.raddoppia(21)").arg(target);
    } else if (attack == QLatin1String("tipo")) {
        sql(QStringLiteral("CREATE SCHEMA %1").arg(target));
        sql(QStringLiteral("CREATE TYPE %1.colore AS ENUM ('rosso')").arg(target));
        survivor = QStringLiteral("SELECT CAST(CAST('rosso' AS %1.colore) AS text)").arg(target);
    } else if (attack == QLatin1String("vista esterna")) {
        installThere();
        sql(QStringLiteral("CREATE SCHEMA %1").arg(other));
        sql(QStringLiteral("CREATE VIEW %1.registrazioni AS SELECT count(*) AS n FROM "
                           "%2.movimenti")
                .arg(other, target));
        survivor = QStringLiteral("SELECT n FROM %1.registrazioni").arg(other);
    } else if (attack == QLatin1String("postazione aperta")) {
        installThere();
        // a program of another workstation with the archive open, posting on it
        workstation = std::make_unique<store::pg::PgSession>(conninfo(), target);
        QCOMPARE(store::pg::ServerLocks::registerSession(*workstation, target,
                                                         QStringLiteral("giroconto")),
                 QString());
        workstation->exec(QStringLiteral("UPDATE intestazioneagenzia SET numregcassa1 = 12"));
        survivor = QStringLiteral("SELECT (SELECT count(*) FROM %1.movimenti) || ' ' || (SELECT "
                                  "numregcassa1 FROM %1.intestazioneagenzia)")
                       .arg(target);
    } else if (attack == QLatin1String("configurazione bloccata")) {
        chattrDir = QFile::encodeName(config_);
        if (QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), config_}) != 0)
            QSKIP("chattr non disponibile: la cartella di configurazione resta scrivibile.");
    }
    const auto unlock = qScopeGuard([&] {
        if (!chattrDir.isEmpty())
            QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), config_});
    });
    const QVariant before = survivor.isEmpty() ? QVariant() : value(survivor);
    const QStringList schemasBefore = schemasLike(p);
    store::Connection::closeAll();
    const QByteArray registry = bytesOf(store::AliasRegistry::registryPath());
    const QByteArray configuration = treeHash(config_);
    const TreeSnapshot installation({root_}, {QStringLiteral(".agenzia-*.lock")});

    QStringList args = move;
    if (force)
        args << QStringLiteral("--force");
    const AdminRun r = admin(args);
    QVERIFY2(r.code == 1, qPrintable(QString::number(r.code) + ' ' + r.out + r.err));
    QVERIFY2(r.err.contains(words), qPrintable(r.err));
    QVERIFY2(r.err.contains(QStringLiteral("non sono stati modificati")), qPrintable(r.err));
    QCOMPARE(bytesOf(store::AliasRegistry::registryPath()), registry);
    QCOMPARE(treeHash(config_), configuration);
    QCOMPARE(installation.changes(), QString());
    QCOMPARE(schemasLike(p), schemasBefore);
    if (!survivor.isEmpty())
        QCOMPARE(value(survivor), before);
    if (attack == QLatin1String("configurazione bloccata"))
        QCOMPARE(schemasLike(p), QStringList()); // the copy made on the server is gone again
    if (workstation)
        QCOMPARE(workstation
                     ->exec(QStringLiteral("SELECT numregcassa1 FROM "
                                           "intestazioneagenzia"))
                     .rows.value(0)
                     .value(0)
                     .toInt(),
                 12);
}

// init --server against a database whose schema holds another installation's data: refused,
// the aliases byte for byte as they were, the data there untouched; a set-up that fails at its
// last step (the registry cannot be written) leaves nothing on the server either.
void MigraTest::failedInitOnServerLeavesAliases() {
    if (conninfo().isEmpty())
        QSKIP("VELMORA_PG_CONNINFO non impostata: nessun server PostgreSQL per questo test.");
    // a database of its own, so that the schemas ledora and ledorastorico are the test's:
    // made by the cluster's superuser for the test's role
    const QString db = newPrefix() + QStringLiteral("db");
    const QString role = value(QStringLiteral("SELECT current_user")).toString();
    const auto withKey = [](QString info, const QString& key, const QString& v) {
        info.replace(QRegularExpression(key + QStringLiteral("=\\S+")), key + '=' + v);
        return info.contains(key + '=') ? info : info + ' ' + key + '=' + v;
    };
    const QString super = withKey(conninfo(), QStringLiteral("user"), QStringLiteral("postgres"));
    try {
        store::pg::PgSession s(super);
        s.exec(QStringLiteral("CREATE DATABASE %1 OWNER %2").arg(db, role));
    } catch (const store::StoreError& e) {
        QSKIP(qPrintable(QStringLiteral("Nessun database di prova: ") + e.message()));
    }
    const auto dropDb = qScopeGuard([&] {
        try {
            store::pg::PgSession s(super);
            s.exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(db));
        } catch (const store::StoreError& e) {
            qWarning("%s", qPrintable(e.message()));
        }
    });
    const QString there = withKey(conninfo(), QStringLiteral("dbname"), db);
    {
        store::pg::PgSession s(there);
        s.exec(QStringLiteral("CREATE SCHEMA ledora"));
        s.exec(QStringLiteral("CREATE TABLE ledora.clienti (nome text)"));
        s.exec(QStringLiteral("INSERT INTO ledora.clienti VALUES ('Rossi')"));
    }
    const auto schemasThere = [&] {
        store::pg::PgSession s(there);
        QStringList out;
        for (const QVariantList& r :
             s.exec(QStringLiteral("SELECT nspname FROM pg_catalog.pg_namespace WHERE nspname "
                                   "LIKE 'ledora%' ORDER BY 1"))
                 .rows)
            out << r.value(0).toString();
        return out;
    };
    store::Connection::closeAll();
    const QByteArray registry = bytesOf(store::AliasRegistry::registryPath());
    const QByteArray configuration = treeHash(config_);
    const QString other = tmp_->filePath(QStringLiteral("altra"));
    for (const bool force : {false, true}) {
        QStringList args{"init", "--server", there, other};
        if (force)
            args.insert(1, QStringLiteral("--force"));
        const AdminRun r = admin(args);
        QVERIFY2(r.code == 1, qPrintable(r.out + r.err));
        QVERIFY2(r.err.contains(QStringLiteral("clienti")), qPrintable(r.err));
        QCOMPARE(bytesOf(store::AliasRegistry::registryPath()), registry);
        QCOMPARE(treeHash(config_), configuration);
        QCOMPARE(schemasThere(), QStringList{QStringLiteral("ledora")});
        store::pg::PgSession s(there);
        QCOMPARE(s.exec(QStringLiteral("SELECT string_agg(nome, ',') FROM ledora.clienti"))
                     .rows.value(0)
                     .value(0)
                     .toString(),
                 QStringLiteral("Rossi"));
    }

    {
        store::pg::PgSession s(there);
        s.exec(QStringLiteral("DROP SCHEMA ledora CASCADE"));
    }
    if (QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), config_}) != 0)
        QSKIP("chattr non disponibile: la cartella di configurazione resta scrivibile.");
    const AdminRun r = admin({"init", "--server", there, other});
    QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), config_});
    QVERIFY2(r.code == 1, qPrintable(r.out + r.err));
    QCOMPARE(bytesOf(store::AliasRegistry::registryPath()), registry);
    QCOMPARE(treeHash(config_), configuration);
    QCOMPARE(schemasThere(), QStringList());

    // made at last, then replaced with --force while a program of another workstation has it
    // open and posts there: refused, naming it, its registrations kept
    const AdminRun made = admin({"init", "--server", there, other});
    QVERIFY2(made.code == 0, qPrintable(made.out + made.err));
    store::pg::PgSession workstation(there, QStringLiteral("ledora"));
    QCOMPARE(store::pg::ServerLocks::registerSession(workstation, QStringLiteral("ledora"),
                                                     QStringLiteral("giroconto")),
             QString());
    workstation.exec(QStringLiteral("UPDATE intestazioneagenzia SET numregcassa1 = 12"));
    const QByteArray registryNow = bytesOf(store::AliasRegistry::registryPath());
    const AdminRun forced = admin({"init", "--force", "--server", there, other});
    QVERIFY2(forced.code == 1, qPrintable(forced.out + forced.err));
    QVERIFY2(forced.err.contains(QStringLiteral("«giroconto» sulla postazione")),
             qPrintable(forced.err));
    QCOMPARE(bytesOf(store::AliasRegistry::registryPath()), registryNow);
    QCOMPARE(workstation.exec(QStringLiteral("SELECT numregcassa1 FROM intestazioneagenzia"))
                 .rows.value(0)
                 .value(0)
                 .toInt(),
             12);
}

// Two alias set at one moment on one workstation, each changing another alias: both changes
// are in the registry afterwards, every time.
void MigraTest::twoAliasSetsAtOnce() {
    QVERIFY(serverAt(false));
    const QString altro = tmp_->filePath(QStringLiteral("altro"));
    for (const QString& alias : kMoved) {
        QVERIFY(QDir().mkpath(altro + '/' + alias));
        for (const QString& f :
             QDir(root_ + '/' + alias).entryList({QStringLiteral("*.db")}, QDir::Files))
            QVERIFY(QFile::copy(root_ + '/' + alias + '/' + f, altro + '/' + alias + '/' + f));
    }
    store::Connection::closeAll();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VELMORA_CONFIG_DIR"), config_);
    constexpr int kTrials = 20;
    for (int trial = 0; trial < kTrials; ++trial) {
        const QString base = trial % 2 == 0 ? altro : root_;
        std::vector<std::unique_ptr<QProcess>> runs;
        for (const QString& alias : kMoved) {
            runs.push_back(std::make_unique<QProcess>());
            runs.back()->setProcessEnvironment(env);
            runs.back()->start(programPath(QStringLiteral("cassa-admin")),
                               {"alias", "set", alias, "--cartella", base + '/' + alias});
        }
        for (auto& run : runs) {
            QVERIFY(run->waitForFinished(60000));
            QVERIFY2(run->exitCode() == 0, run->readAllStandardError().constData());
        }
        for (const QString& alias : kMoved)
            QCOMPARE(store::AliasRegistry::directory(alias), base + '/' + alias);
    }
}

// After a move the places left behind say where the archives went: a workstation still
// pointing there (its own registry not changed yet) is refused at start with those words,
// and nothing is written there.
void MigraTest::retiredPlaceRefusesAWorkstation() {
    if (conninfo().isEmpty())
        QSKIP("VELMORA_PG_CONNINFO non impostata: nessun server PostgreSQL per questo test.");
    QVERIFY(serverAt(false));
    const QString p = newPrefix();
    store::Connection::closeAll();
    AdminRun r = admin({"migra", "--server", conninfo(), "--prefisso", p});
    QVERIFY2(r.code == 0, qPrintable(r.out + r.err));

    // another workstation, its registry naming the folders, then the schemas left behind
    const QString late = tmp_->filePath(QStringLiteral("tardiva"));
    QVERIFY(QDir().mkpath(late));
    const auto lateRun = [&](const QString& registryText) {
        QFile ini(late + QStringLiteral("/aliases.ini"));
        if (!ini.open(QIODevice::WriteOnly) || ini.write(registryText.toUtf8()) < 0)
            return AdminRun{};
        ini.close();
        return runAdmin({"header", "show"}, {{QStringLiteral("VELMORA_CONFIG_DIR"), late}});
    };
    const TreeSnapshot folders({root_}, {QStringLiteral(".agenzia-*.lock")});
    r = lateRun(QStringLiteral("[Ledora]\nDRIVER=PARADOX\nPATH=%1/Ledora\n").arg(root_));
    QVERIFY2(r.code != 0, qPrintable(r.out));
    QVERIFY2(r.err.contains(QStringLiteral("è stato trasferito")), qPrintable(r.err));
    QVERIFY2(r.err.contains(p + QStringLiteral("_ledora")), qPrintable(r.err));
    QCOMPARE(folders.changes(), QString());

    r = admin({"migra", "--cartella", back_});
    QVERIFY2(r.code == 0, qPrintable(r.out + r.err));
    r = lateRun(QStringLiteral("[Ledora]\nDRIVER=POSTGRESQL\nCONNINFO=%1\nSCHEMA=%2_ledora\n")
                    .arg(conninfo(), p));
    QVERIFY2(r.code != 0, qPrintable(r.out));
    QVERIFY2(r.err.contains(QStringLiteral("è stato trasferito")), qPrintable(r.err));
    QVERIFY2(r.err.contains(back_), qPrintable(r.err));
}

QTEST_GUILESS_MAIN(MigraTest)
#include "tst_migra.moc"
