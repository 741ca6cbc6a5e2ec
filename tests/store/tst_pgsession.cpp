// The session on a PostgreSQL server: named parameters turned into numbered ones and always
// bound, values typed after their columns both ways, passwords kept out of connection strings
// and messages, and the server's errors in the store's words.
#include "PgTestServer.h"
#include "StoreMessage.h"

#include "store/Conninfo.h"
#include "store/StoreError.h"
#include "store/pg/PgSession.h"

#include <QDate>
#include <QTime>
#include <QtTest>
#include <limits>

using namespace store;
using namespace store::pg;

class TestPgSession : public QObject {
    Q_OBJECT
private slots:
    void rewrite_data();
    void rewrite();
    void passwordRefused_data();
    void passwordRefused();
    void displayConninfo_data();
    void displayConninfo();

    void valuesAreBound();
    void roundTrip_data();
    void roundTrip();
    void errorsInStoreWords();
};

void TestPgSession::rewrite_data() {
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("plain") << "SELECT * FROM t WHERE a = :Dal AND b <= :Al"
                           << "SELECT * FROM t WHERE a = $1 AND b <= $2"
                           << QStringList{"Dal", "Al"};
    QTest::newRow("repeated") << "SELECT :Cassa, :Data, :Cassa"
                              << "SELECT $1, $2, $1" << QStringList{"Cassa", "Data"};
    QTest::newRow("at start and end") << ":A:B"
                                      << "$1$2" << QStringList{"A", "B"};
    QTest::newRow("string literal") << "SELECT ':Dal', 'it''s :Al', :X"
                                    << "SELECT ':Dal', 'it''s :Al', $1" << QStringList{"X"};
    QTest::newRow("escape string") << "SELECT E'\\' :Dal', :X"
                                   << "SELECT E'\\' :Dal', $1" << QStringList{"X"};
    QTest::newRow("quoted name") << "SELECT \"a:Dal\"\":Al\" FROM t WHERE x = :X"
                                 << "SELECT \"a:Dal\"\":Al\" FROM t WHERE x = $1"
                                 << QStringList{"X"};
    QTest::newRow("casts") << "SELECT x::text, :V::bigint, a :: int"
                           << "SELECT x::text, $1::bigint, a :: int" << QStringList{"V"};
    QTest::newRow("line comment") << "SELECT 1 -- :Dal\n, :X"
                                  << "SELECT 1 -- :Dal\n, $1" << QStringList{"X"};
    QTest::newRow("nested comment") << "SELECT /* :A /* :B */ :C */ :X"
                                    << "SELECT /* :A /* :B */ :C */ $1" << QStringList{"X"};
    QTest::newRow("dollar quoted") << "SELECT $$ :A $$, $f$ :B $f$, :X"
                                   << "SELECT $$ :A $$, $f$ :B $f$, $1" << QStringList{"X"};
    QTest::newRow("array slice") << "SELECT a[1:2]"
                                 << "SELECT a[1:2]" << QStringList{};
    QTest::newRow("unterminated literal") << "SELECT :X, 'abc :Y"
                                          << "SELECT $1, 'abc :Y" << QStringList{"X"};
    QTest::newRow("accented name") << "WHERE Città = :Città"
                                   << "WHERE Città = $1" << QStringList{"Città"};
}

void TestPgSession::rewrite() {
    QFETCH(QString, sql);
    QFETCH(QString, expected);
    QFETCH(QStringList, names);
    const Rewritten r = PgSession::rewrite(sql);
    QCOMPARE(r.sql, expected);
    QCOMPARE(r.names, names);
}

void TestPgSession::passwordRefused_data() {
    QTest::addColumn<QString>("conninfo");
    QTest::addColumn<QString>("secret");
    QTest::addColumn<QString>("expected");
    const QString pgpass = QStringLiteral(".pgpass");
    const QString invalid = QStringLiteral("non validi");
    QTest::newRow("keyword") << "host=/nowhere dbname=velmora password=Segreto123"
                             << "Segreto123" << pgpass;
    QTest::newRow("quoted keyword") << "host=/nowhere password='Seg reto 123' user=u"
                                    << "Seg reto 123" << pgpass;
    QTest::newRow("uri user info") << "postgresql://velmora:Segreto123@localhost/velmora"
                                   << "Segreto123" << pgpass;
    QTest::newRow("uri query") << "postgresql://localhost/velmora?password=Segreto123"
                               << "Segreto123" << pgpass;
    QTest::newRow("client key password") << "host=/nowhere sslpassword=Segreto123"
                                         << "Segreto123" << pgpass;
    // a string libpq cannot read: its own complaint would quote the string, so none is shown
    QTest::newRow("unreadable") << "host=/nowhere Segreto123"
                                << "Segreto123" << invalid;
    QTest::newRow("unclosed quote") << "host=/nowhere password='Segreto123"
                                    << "Segreto123" << invalid;
}

void TestPgSession::passwordRefused() {
    QFETCH(QString, conninfo);
    QFETCH(QString, secret);
    QFETCH(QString, expected);
    const QString msg = messageOf([&] { PgSession s(conninfo); });
    QVERIFY2(msg.contains(expected), qPrintable(msg));
    QVERIFY2(!msg.contains(secret), qPrintable(msg));
    QVERIFY(!store::Conninfo::forDisplay(conninfo).contains(secret));
}

void TestPgSession::displayConninfo_data() {
    QTest::addColumn<QString>("conninfo");
    QTest::addColumn<QString>("shown");
    QTest::newRow("keywords") << "sslmode=disable user=velmora host=/tmp/vpg-1 port=5432 "
                                 "dbname=velmora connect_timeout=5"
                              << "host=/tmp/vpg-1 port=5432 dbname=velmora user=velmora "
                                 "sslmode=disable";
    QTest::newRow("service") << "service=agenzia"
                             << "service=agenzia";
    QTest::newRow("uri") << "postgresql://cassa@db.agenzia:5433/archivio"
                         << "host=db.agenzia port=5433 dbname=archivio user=cassa";
    QTest::newRow("blank in a value") << "host='/srv/pg sock' dbname=a"
                                      << "host='/srv/pg sock' dbname=a";
    QTest::newRow("password left out") << "host=h password=Segreto123 user=u"
                                       << "host=h user=u";
}

void TestPgSession::displayConninfo() {
    QFETCH(QString, conninfo);
    QFETCH(QString, shown);
    QCOMPARE(store::Conninfo::forDisplay(conninfo), shown);
}

void TestPgSession::valuesAreBound() {
    PG_REQUIRE_SERVER();
    pgtest::ScratchSchema s(QStringLiteral("bound"));
    s.session.exec(QStringLiteral("CREATE TABLE %1 (n integer, t text)").arg(s("x")));
    const QString hostile = QStringLiteral("'; DROP TABLE %1; --").arg(s("x"));
    s.session.exec(QStringLiteral("INSERT INTO %1 VALUES (:N, :T)").arg(s("x")),
                   {{QStringLiteral("N"), 1}, {QStringLiteral("T"), hostile}});
    const Rows back = s.session.exec(
        QStringLiteral("SELECT t, ':T' AS literal, :T = t AS same FROM %1 WHERE n = :N")
            .arg(s("x")),
        {{QStringLiteral("N"), 1}, {QStringLiteral("t"), hostile}});
    QCOMPARE(back.rows.size(), 1);
    QCOMPARE(back.rows[0][0].toString(), hostile);
    QCOMPARE(back.rows[0][1].toString(), QStringLiteral(":T"));
    QCOMPARE(back.rows[0][2], QVariant(true));
    QCOMPARE(back.columns, (QStringList{"t", "literal", "same"}));

    // a parameter without a value is named, and the statement does not run
    const QString msg = messageOf(
        [&] { s.session.exec(QStringLiteral("DELETE FROM %1 WHERE n = :Manca").arg(s("x"))); });
    QVERIFY2(msg.contains(QStringLiteral(":Manca")), qPrintable(msg));
    QCOMPARE(s.session.exec(QStringLiteral("SELECT count(*) FROM %1").arg(s("x"))).rows[0][0],
             QVariant(qlonglong(1)));
    // rows written are counted
    QCOMPARE(s.session.exec(QStringLiteral("UPDATE %1 SET n = n + 1").arg(s("x"))).affected,
             qint64(1));
}

void TestPgSession::roundTrip_data() {
    QTest::addColumn<QString>("column");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QVariant>("expected");
    const qlonglong big = std::numeric_limits<qint64>::max();
    const qlonglong small = std::numeric_limits<qint64>::min();
    QTest::newRow("bigint max") << "i8" << QVariant(big) << QVariant(big);
    QTest::newRow("bigint min") << "i8" << QVariant(small) << QVariant(small);
    QTest::newRow("bigint past 32 bits")
        << "i8" << QVariant(qlonglong(1) << 40) << QVariant(qlonglong(1) << 40);
    QTest::newRow("integer from int")
        << "i4" << QVariant(-2147483647 - 1) << QVariant(qlonglong(-2147483647 - 1));
    QTest::newRow("bigint from int") << "i8" << QVariant(7) << QVariant(qlonglong(7));
    QTest::newRow("smallint") << "i2" << QVariant(-32768) << QVariant(qlonglong(-32768));
    QTest::newRow("integer from text")
        << "i4" << QVariant(QStringLiteral("42")) << QVariant(qlonglong(42));
    QTest::newRow("double") << "f8" << QVariant(0.1 + 0.2) << QVariant(0.1 + 0.2);
    QTest::newRow("double large") << "f8" << QVariant(-1.7976931348623157e308)
                                  << QVariant(-1.7976931348623157e308);
    QTest::newRow("double from int") << "f8" << QVariant(7) << QVariant(7.0);
    QTest::newRow("varchar") << "vc" << QVariant(QStringLiteral("àèì € ü"))
                             << QVariant(QStringLiteral("àèì € ü"));
    QTest::newRow("empty text is not null") << "vc" << QVariant(QString()) << QVariant(QString());
    QTest::newRow("text") << "tx" << QVariant(QStringLiteral("a\nb\\c'd\"e"))
                          << QVariant(QStringLiteral("a\nb\\c'd\"e"));
    QTest::newRow("date") << "d" << QVariant(QDate(2024, 2, 29)) << QVariant(QDate(2024, 2, 29));
    QTest::newRow("date old") << "d" << QVariant(QDate(1900, 1, 1)) << QVariant(QDate(1900, 1, 1));
    QTest::newRow("date from text")
        << "d" << QVariant(QStringLiteral("2025-12-31")) << QVariant(QDate(2025, 12, 31));
    QTest::newRow("time") << "tm" << QVariant(QTime(23, 59, 58)) << QVariant(QTime(23, 59, 58));
    QTest::newRow("time midnight") << "tm" << QVariant(QTime(0, 0)) << QVariant(QTime(0, 0));
    QTest::newRow("time with ms") << "tm" << QVariant(QTime(8, 5, 1, 250))
                                  << QVariant(QTime(8, 5, 1, 250));
    QTest::newRow("true") << "b" << QVariant(true) << QVariant(true);
    QTest::newRow("false") << "b" << QVariant(false) << QVariant(false);
    const char* const columns[] = {"i2", "i4", "i8", "f8", "vc", "tx", "d", "tm", "b"};
    for (const char* c : columns)
        QTest::addRow("null %s", c) << c << QVariant() << QVariant();
    QTest::newRow("invalid date is null") << "d" << QVariant(QDate()) << QVariant();
}

void TestPgSession::roundTrip() {
    PG_REQUIRE_SERVER();
    QFETCH(QString, column);
    QFETCH(QVariant, value);
    QFETCH(QVariant, expected);
    pgtest::ScratchSchema s(QStringLiteral("trip"));
    s.session.exec(QStringLiteral("CREATE TABLE %1 (i2 smallint, i4 integer, i8 bigint, f8 "
                                  "double precision, vc varchar(20) COLLATE \"C\", tx text, d "
                                  "date, tm time, b boolean)")
                       .arg(s("v")));
    const Rows back =
        s.session.exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (:V) RETURNING %2, :V IS NULL")
                           .arg(s("v"), column),
                       {{QStringLiteral("V"), value}});
    QCOMPARE(back.rows.size(), 1);
    const QVariant got = back.rows[0][0];
    QCOMPARE(got.isNull(), expected.isNull());
    QCOMPARE(back.rows[0][1], QVariant(expected.isNull()));
    if (!expected.isNull()) {
        QCOMPARE(got.typeId(), expected.typeId());
        QCOMPARE(got, expected);
    }
    // and the stored value matches what is bound again
    const Rows found =
        s.session.exec(QStringLiteral("SELECT count(*) FROM %1 WHERE %2 IS NOT DISTINCT FROM :V")
                           .arg(s("v"), column),
                       {{QStringLiteral("V"), expected}});
    QCOMPARE(found.rows[0][0], QVariant(qlonglong(1)));
}

void TestPgSession::errorsInStoreWords() {
    PG_REQUIRE_SERVER();
    pgtest::ScratchSchema s(QStringLiteral("errors"));
    s.session.exec(
        QStringLiteral("CREATE TABLE %1 (k integer UNIQUE, c varchar(3), n integer NOT NULL)")
            .arg(s("e")));
    s.session.exec(QStringLiteral("INSERT INTO %1 VALUES (1, 'abc', 1)").arg(s("e")));
    struct Case {
        const char* sql;
        QString message;
    };
    const Case cases[] = {
        {"INSERT INTO %1 VALUES (1, 'x', 1)",
         QStringLiteral("Violazione di chiave: esiste già un record con la stessa chiave.")},
        {"INSERT INTO %1 VALUES (2, 'x', NULL)",
         QStringLiteral("Valore non ammesso per un campo della tabella.")},
        {"INSERT INTO %1 VALUES (3, 'abcd', 1)",
         QStringLiteral("Valore non ammesso per un campo della tabella.")},
        {"SELECT nessuna FROM %1",
         QStringLiteral("Errore nell'istruzione SQL: campo inesistente nella tabella sul server "
                        "(il tracciato non è quello atteso). Campo: nessuna.")},
        {"SELEC 1 FROM %1", QStringLiteral("Errore nell'istruzione SQL.")},
    };
    for (const Case& c : cases) {
        const QString msg =
            messageOf([&] { s.session.exec(QString::fromLatin1(c.sql).arg(s("e"))); });
        // the server's own text goes to the log, not to the user
        QCOMPARE(msg, c.message);
    }
    // outside a transaction nothing stays failed
    QVERIFY(!s.session.transactionFailed());
    QCOMPARE(s.session.exec(QStringLiteral("SELECT count(*) FROM %1").arg(s("e"))).rows[0][0],
             QVariant(qlonglong(1)));
}

QTEST_GUILESS_MAIN(TestPgSession)
#include "tst_pgsession.moc"
