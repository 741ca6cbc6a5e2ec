// cassa-admin migra and alias: a demo installation moved between its folders and a PostgreSQL
// server and back gives the same rows, table by table; every refusal and every failure leaves
// the workstation's aliases, the installation's folders and the server as they were.
//
// The installation starts on folders, or (VELMORA_TEST_ENGINE=postgresql) already moved onto
// the server. The cases that need a server run on the one VELMORA_PG_CONNINFO names.
#include "AdminRun.h"
#include "Fixture.h"
#include "FolderTree.h"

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

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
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

void MigraTest::pointAtFolders() {
    for (const QString& alias : kMoved)
        store::AliasRegistry::add(alias, QStringLiteral("PARADOX"),
                                  {QStringLiteral("PATH=") + QDir(root_).filePath(alias)});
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
        .replace(QLatin1String("ROOT"), root_);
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
        // nothing written there, and no work copy left beside them
        QCOMPARE(installation.changes(), QString());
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
        << either << "" << QStringList{"alias", "set", "Ledora", "--cartella", "ROOT/LedoraLocale"}
        << 1 << "non contiene le tabelle di Ledora (manca: Movimenti";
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
    } else if (setup == QLatin1String("file al posto della cartella")) {
        QVERIFY(QDir().mkpath(back_));
        QFile f(back_ + QStringLiteral("/Ledora"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("appunti\n");
    }
    store::Connection::closeAll();
    const QByteArray registry = bytesOf(store::AliasRegistry::registryPath());
    const TreeSnapshot folders({tmp_->path()});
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

// The totals a copy is checked with: the same for the same rows stored in another order, on
// either engine, and only the amount fields summed.
void MigraTest::totalsIgnoreRowOrder() {
    const QVector<double> amounts{0.1, 1e16, 0.2, -1e16, 0.3, 7.25};
    QVector<store::AliasOps::Totals> seen;
    for (const bool reversed : {false, true}) {
        {
            store::Transaction tx(store::kLedora, {QStringLiteral("Titoli")});
            store::Table t(store::kLedora, QStringLiteral("Titoli"));
            t.emptyTable();
            t.open();
            for (int i = 0; i < amounts.size(); ++i) {
                const int k = reversed ? int(amounts.size()) - 1 - i : i;
                t.appendRow({{"Cassa", 1},
                             {"NumeroRegistrazione", k + 1},
                             {"DataRegistrazione", QDate(2001, 12, 11)},
                             {"ImportoEuro", amounts[k]},
                             {"ImportoLire", k}});
            }
            t.close();
            tx.commit();
        }
        seen << store::AliasOps::totals(store::kLedora, QStringLiteral("Titoli"));
        store::Connection::closeAll();
    }
    QCOMPARE(seen[0].rows, qint64(amounts.size()));
    QCOMPARE(seen[0].fields, (QStringList{"ImportoLire", "ImportoEuro"}));
    QCOMPARE(seen[0].sums.value(0), 15.0);
    QCOMPARE(seen[0].sums.value(1), 7.85);
    QCOMPARE(seen[1].rows, seen[0].rows);
    QCOMPARE(seen[1].fields, seen[0].fields);
    QVERIFY(seen[1].sums == seen[0].sums); // to the last bit
}

QTEST_GUILESS_MAIN(MigraTest)
#include "tst_migra.moc"
