// Aliases on a PostgreSQL server in the registry: what is accepted, what is refused with
// which words, and that a password never reaches aliases.ini or a message.
#include "StoreMessage.h"
#include "store/AliasRegistry.h"
#include "store/Conninfo.h"
#include "store/StoreError.h"

#include <QDir>
#include <QFile>
#include <QtTest>

using namespace store;

namespace {

// This text serves as a marker. Every message, and the registry file, is checked never to contain
// it.
const QString kSecret = QStringLiteral("S3greta!");

QByteArray registryText() {
    QFile f(AliasRegistry::registryPath());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class AliasPlacesTest : public QObject {
    Q_OBJECT
private slots:
    // The config folder is wiped and made again before each test, so each test starts with no
    // registry file.
    void init() {
        QDir(AliasRegistry::configDir()).removeRecursively();
        QDir().mkpath(AliasRegistry::configDir());
    }
    void serverAliases_data();
    void serverAliases();
    void aPasswordWrittenByHandIsNeverUsedNorShown();
    void folderAliasesStayAsTheyWere();
    void conninfoTexts_data();
    void conninfoTexts();
};

void AliasPlacesTest::serverAliases_data() {
    QTest::addColumn<QString>("alias");
    QTest::addColumn<QStringList>("params");
    // refusal holds a part of the expected refusal message. conninfo holds the connection text
    // that place() must report when the alias is accepted.
    QTest::addColumn<QString>("refusal"); // empty: accepted
    QTest::addColumn<QString>("conninfo");
    const QString s = QStringLiteral("SCHEMA=ledora");
    QTest::newRow("service") << "Ledora" << QStringList{"SERVICE=agenzia", s} << ""
                             << "service=agenzia";
    QTest::newRow("conninfo") << "LedoraStorico"
                              << QStringList{"CONNINFO=host=/run/pg port=5433 dbname=agenzia",
                                             "SCHEMA=storico"}
                              << ""
                              << "host=/run/pg port=5433 dbname=agenzia";
    QTest::newRow("uri without password")
        << "Ledora" << QStringList{"CONNINFO=postgresql://cassa@server/agenzia", s} << ""
        << "postgresql://cassa@server/agenzia";
    // Every way a password can be written is refused: as a keyword, quoted with blanks around the
    // equals sign, as the user:password part of a URI, or as a URI parameter.
    QTest::newRow("password keyword")
        << "Ledora" << QStringList{"CONNINFO=host=server password=" + kSecret, s}
        << "contiene una password"
        << "";
    QTest::newRow("quoted password")
        << "Ledora" << QStringList{"CONNINFO=host=server password = '" + kSecret + " x'", s}
        << "contiene una password"
        << "";
    QTest::newRow("password in a uri")
        << "Ledora" << QStringList{"CONNINFO=postgresql://cassa:" + kSecret + "@server/agenzia", s}
        << "contiene una password"
        << "";
    QTest::newRow("password as a uri parameter")
        << "Ledora" << QStringList{"CONNINFO=postgresql://server/agenzia?password=" + kSecret, s}
        << "contiene una password"
        << "";
    // The quote is never closed, so the text cannot be parsed and is refused.
    QTest::newRow("unreadable conninfo")
        << "Ledora" << QStringList{"CONNINFO=host='" + kSecret, s} << "non è leggibile"
        << "";
    // Exactly one of SERVICE and CONNINFO is required. Both together, or neither, gets the same
    // refusal.
    QTest::newRow("both service and conninfo")
        << "Ledora" << QStringList{"SERVICE=agenzia", "CONNINFO=host=server", s} << "uno dei due"
        << "";
    QTest::newRow("no server") << "Ledora" << QStringList{s} << "uno dei due"
                               << "";
    QTest::newRow("no schema") << "Ledora" << QStringList{"SERVICE=agenzia"} << "SCHEMA="
                               << "";
    // SCHEMA must be present and a plain name. Text carrying a statement, or a system schema such
    // as pg_catalog, is refused.
    QTest::newRow("schema that is no plain name")
        << "Ledora" << QStringList{"SERVICE=agenzia", "SCHEMA=ledora; drop schema x"}
        << "non è un nome ammesso"
        << "";
    QTest::newRow("schema of the system")
        << "Ledora" << QStringList{"SERVICE=agenzia", "SCHEMA=pg_catalog"}
        << "non è un nome ammesso"
        << "";
    QTest::newRow("service that is no plain name")
        << "Ledora" << QStringList{"SERVICE=a b", s} << "non è un nome ammesso"
        << "";
    // LedoraLocale is refused as a server alias whatever its parameters.
    QTest::newRow("work tables stay local")
        << "LedoraLocale" << QStringList{"SERVICE=agenzia", s} << "resta una cartella locale"
        << "";
}

void AliasPlacesTest::serverAliases() {
    QFETCH(QString, alias);
    QFETCH(QStringList, params);
    QFETCH(QString, refusal);
    QFETCH(QString, conninfo);
    // Altro is added first so that the registry file has content. A refused add must leave that
    // content byte-for-byte unchanged and say so in its message.
    AliasRegistry::add(QStringLiteral("Altro"), QStringLiteral("PARADOX"), {"PATH=/x"});
    const QByteArray before = registryText();
    const QString msg =
        messageOf([&] { AliasRegistry::add(alias, QStringLiteral("POSTGRESQL"), params); });
    QVERIFY2(!msg.contains(kSecret), qPrintable(msg));
    if (!refusal.isEmpty()) {
        QVERIFY2(msg.contains(refusal), qPrintable(msg));
        QVERIFY(msg.contains(QStringLiteral("Nulla è stato modificato")));
        QCOMPARE(registryText(), before);
        return;
    }
    QVERIFY2(msg.isEmpty(), qPrintable(msg));
    // An accepted alias reports PostgreSql as its engine, the conninfo expected for its row, and a
    // schema. directory() on it is refused, and the refusal names the schema.
    const AliasPlace p = AliasRegistry::place(alias);
    QVERIFY(p.engine == AliasPlace::Engine::PostgreSql);
    QCOMPARE(p.conninfo, conninfo);
    QVERIFY(!p.schema.isEmpty());
    // a server alias has no folder: whoever asks for one is told where the tables are
    const QString noFolder = messageOf([&] { AliasRegistry::directory(alias); });
    QVERIFY2(noFolder.contains(QStringLiteral("non è una cartella")), qPrintable(noFolder));
    QVERIFY2(noFolder.contains(p.schema), qPrintable(noFolder));
}

void AliasPlacesTest::aPasswordWrittenByHandIsNeverUsedNorShown() {
    QFile f(AliasRegistry::registryPath());
    // The password is written into the file by hand, bypassing add's check. Both place() and
    // directory() must then refuse the alias without showing the password.
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("[Ledora]\nDRIVER=POSTGRESQL\nCONNINFO=host=server user=cassa password=" +
            kSecret.toUtf8() + "\nSCHEMA=ledora\n");
    f.close();
    for (const auto& ask : {std::function<void()>([] { AliasRegistry::place("Ledora"); }),
                            std::function<void()>([] { AliasRegistry::directory("Ledora"); })}) {
        const QString msg = messageOf(ask);
        QVERIFY2(msg.contains(QStringLiteral("contiene una password")), qPrintable(msg));
        QVERIFY2(!msg.contains(kSecret), qPrintable(msg));
    }
}

void AliasPlacesTest::folderAliasesStayAsTheyWere() {
    AliasRegistry::add(QStringLiteral("Ledora"), QStringLiteral("PARADOX"), {"PATH=dati"});
    const AliasPlace p = AliasRegistry::place(QStringLiteral("Ledora"));
    QVERIFY(p.engine == AliasPlace::Engine::Folder);
    // A relative PATH is resolved against the config folder.
    QCOMPARE(p.directory, QDir(AliasRegistry::configDir()).absoluteFilePath("dati"));
    QCOMPARE(AliasRegistry::directory(QStringLiteral("Ledora")), p.directory);
    // a connection string with a password is refused whatever the driver
    const QString msg = messageOf([] {
        AliasRegistry::add(QStringLiteral("Ledora"), QStringLiteral("PARADOX"),
                           {"PATH=dati", "CONNINFO=password=" + kSecret});
    });
    QVERIFY2(msg.contains(QStringLiteral("contiene una password")), qPrintable(msg));
    QVERIFY(!registryText().contains(kSecret.toUtf8()));
}

void AliasPlacesTest::conninfoTexts_data() {
    QTest::addColumn<QString>("conninfo");
    QTest::addColumn<bool>("secret");
    QTest::addColumn<QString>("shown");
    QTest::newRow("keywords") << "host=/tmp/pg port=5432 dbname=velmora user=velmora" << false
                              << "host=/tmp/pg port=5432 dbname=velmora user=velmora";
    // forDisplay drops the blanks around "=" and between pairs.
    QTest::newRow("blanks around =")
        << "host = server  dbname= agenzia" << false << "host=server dbname=agenzia";
    // The quotes around a value with a blank are kept, and application_name does not appear in the
    // text shown.
    QTest::newRow("quoted value with escapes")
        << "host='my server' application_name='cassa \\'1\\''" << false << "host='my server'";
    // password and sslpassword both count as secrets and are dropped from the text shown. With
    // nothing else left, the text shown is empty.
    QTest::newRow("password dropped") << "host=server password=" + kSecret + " sslmode=require"
                                      << true << "host=server sslmode=require";
    QTest::newRow("ssl key passphrase") << "sslpassword=" + kSecret << true << "";
    // A URI is shown in keyword form, in the order host, port, dbname, user, sslmode, with its
    // password left out.
    QTest::newRow("uri") << "postgresql://cassa:" + kSecret +
                                "@server:6543/agenzia?sslmode=verify-full"
                         << true
                         << "host=server port=6543 dbname=agenzia user=cassa sslmode=verify-full";
    // Text that cannot be parsed counts as holding a secret and is shown only as a fixed notice.
    QTest::newRow("unreadable") << "host='" + kSecret << true
                                << "(parametri di connessione non validi)";
    QTest::newRow("service") << "service=agenzia" << false << "service=agenzia";
}

void AliasPlacesTest::conninfoTexts() {
    QFETCH(QString, conninfo);
    QFETCH(bool, secret);
    QFETCH(QString, shown);
    QCOMPARE(Conninfo::holdsSecret(conninfo), secret);
    QCOMPARE(Conninfo::forDisplay(conninfo), shown);
}

QTEST_GUILESS_MAIN(AliasPlacesTest)
#include "tst_aliasplaces.moc"
