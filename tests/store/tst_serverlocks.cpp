// The agency's locks on a server belong to one schema and to those who may write it: two
// schemas whose names collide under the server's string hash lock independently, and a role
// that may only read the archive can neither take a lock nor pass itself off as a holder.
#include "PgTestServer.h"

#include "store/AgencyLock.h"
#include "store/AliasRegistry.h"
#include "store/Connection.h"
#include "store/ServerTables.h"
#include "store/StoreError.h"
#include "store/pg/ServerLocks.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

using namespace store;

namespace {

QString messageOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const StoreError& e) {
        return e.message();
    }
    return {};
}

QString tag() {
    return QStringLiteral("%1").arg(QRandomGenerator::global()->generate(), 8, 16,
                                    QLatin1Char('0'));
}

QString withUser(QString conninfo, const QString& user) {
    conninfo.replace(QRegularExpression(QStringLiteral("user=\\S+")),
                     QStringLiteral("user=") + user);
    if (!conninfo.contains(QStringLiteral("user=")))
        conninfo += QStringLiteral(" user=") + user;
    return conninfo;
}

// An installation's Ledora made by the suite in `schema`, opened as an alias of this process.
struct Archive {
    QString alias;
    explicit Archive(const QString& schema, const QString& conninfo = pgtest::conninfo())
        : alias(AliasRegistry::addServer(conninfo, schema)) {}
    ~Archive() { AliasRegistry::removeServer(alias); }
};

} // namespace

class ServerLocksTest : public QObject {
    Q_OBJECT
private slots:
    void init() {
        PG_REQUIRE_SERVER();
        qputenv("VELMORA_CONFIG_DIR", config_.path().toUtf8());
        Connection::setLockTimeout(200);
    }
    void cleanup() {
        Connection::closeAll();
        Connection::setLockTimeout(10000);
    }

    // Two schemas whose names have one hashtext(): a restore of one goes on while the other
    // has an operation running, and each still excludes a second operation of its own.
    void collidingNamesLockApart() {
        pg::PgSession s(pgtest::conninfo());
        const QString base = QStringLiteral("c%1_").arg(tag());
        const pg::Rows pair = s.exec(
            QStringLiteral("SELECT min(n), max(n) FROM (SELECT :B || i AS n, hashtext(:B || i) AS "
                           "h FROM generate_series(1, 300000) i) t GROUP BY h HAVING count(*) > 1 "
                           "LIMIT 1"),
            {{QStringLiteral("B"), base}});
        if (pair.rows.isEmpty())
            QSKIP("Nessuna coppia di nomi con lo stesso hashtext in questa prova.");
        const QString a = pair.rows[0][0].toString(), b = pair.rows[0][1].toString();
        QCOMPARE(s.exec(QStringLiteral("SELECT hashtext(:A) = hashtext(:B)"),
                        {{QStringLiteral("A"), a}, {QStringLiteral("B"), b}})
                     .rows[0][0]
                     .toBool(),
                 true);
        const Archive first(a), second(b);
        ServerTables::create(first.alias, false, QStringLiteral("Ledora"));
        ServerTables::create(second.alias, false, QStringLiteral("Ledora"));
        {
            AgencyLock merge(QStringLiteral("fusione"), AgencyLock::Scope::Operation, 0,
                             first.alias);
            const QString other = messageOf([&] {
                AgencyLock restore(QStringLiteral("ripristino"), AgencyLock::Scope::Archive, 0,
                                   second.alias);
            });
            QVERIFY2(other.isEmpty(), qPrintable(other));
            const QString same = messageOf([&] {
                AgencyLock again(QStringLiteral("ripristino"), AgencyLock::Scope::Archive, 0,
                                 first.alias);
            });
            QVERIFY2(same.contains(QStringLiteral("è in corso «fusione»")), qPrintable(same));
        }
        Connection::closeAll();
        ServerTables::drop(first.alias);
        ServerTables::drop(second.alias);
    }

    // A role granted SELECT only: its attempt at a lock is refused, its advisory locks and the
    // name it gives itself stop nobody, and a holder's name is never its own.
    void readOnlyRoleTakesNoLock() {
        const QString schema = QStringLiteral("r%1_ledora").arg(tag());
        const QString role = QStringLiteral("lettore_%1").arg(tag());
        const Archive archive(schema);
        ServerTables::create(archive.alias, false, QStringLiteral("Ledora"));
        // roles are made by the cluster's superuser (the throwaway cluster of the tests has one)
        std::unique_ptr<pg::PgSession> super;
        try {
            super = std::make_unique<pg::PgSession>(
                withUser(pgtest::conninfo(), QStringLiteral("postgres")));
            super->exec(QStringLiteral("CREATE ROLE %1 LOGIN").arg(role));
        } catch (const StoreError& e) {
            ServerTables::drop(archive.alias);
            QSKIP(
                qPrintable(QStringLiteral("Nessun ruolo che possa crearne altri: ") + e.message()));
        }
        pg::PgSession& admin = *super;
        admin.exec(QStringLiteral("GRANT USAGE ON SCHEMA %1 TO %2").arg(schema, role));
        admin.exec(
            QStringLiteral("GRANT SELECT ON ALL TABLES IN SCHEMA %1 TO %2").arg(schema, role));
        const QString readerInfo = withUser(pgtest::conninfo(), role);
        {
            // the reader's own tries: through the suite, and straight at the lock table
            const Archive asReader(schema, readerInfo);
            const QString refused = messageOf([&] {
                AgencyLock forged(QStringLiteral("fusione su SERVER-CENTRALE"),
                                  AgencyLock::Scope::Operation, 0, asReader.alias);
            });
            QVERIFY2(!refused.isEmpty(), "a read-only role took the agency's lock");
            pg::PgSession reader(readerInfo, schema);
            reader.exec(QStringLiteral("SELECT set_config('application_name', "
                                       "'fusione;SERVER-CENTRALE;1;10:00', false)"));
            reader.exec(QStringLiteral("SELECT pg_advisory_lock(hashtext(:S), 0), "
                                       "pg_advisory_lock(hashtext(:S), 1)"),
                        {{QStringLiteral("S"), schema}});
            reader.beginWrite({});
            QVERIFY(!messageOf([&] {
                         pg::ServerLocks::tryLock(reader, schema, pg::ServerLocks::kOperationKey,
                                                  true);
                     }).isEmpty());
            reader.rollback();
            QCOMPARE(pg::ServerLocks::registerSession(reader, schema, QStringLiteral("lettore")),
                     QString());

            // the agency goes on: every lock is had, the reader's name is nowhere
            {
                AgencyLock merge(QStringLiteral("fusione"), AgencyLock::Scope::Operation, 0,
                                 archive.alias);
                pg::PgSession other(pgtest::conninfo(), schema);
                other.beginWrite({});
                QCOMPARE(
                    pg::ServerLocks::tryLock(other, schema, pg::ServerLocks::kOperationKey, true),
                    false);
                const QString who =
                    pg::ServerLocks::holder(other, schema, pg::ServerLocks::kOperationKey);
                other.rollback();
                QVERIFY2(who.startsWith(QStringLiteral("«fusione» sulla postazione ")),
                         qPrintable(who));
                QVERIFY2(!who.contains(QStringLiteral("SERVER-CENTRALE")), qPrintable(who));
            }
            const QString restore = messageOf([&] {
                AgencyLock r(QStringLiteral("ripristino"), AgencyLock::Scope::Archive, 0,
                             archive.alias);
            });
            QVERIFY2(restore.isEmpty(), qPrintable(restore));
        }
        Connection::closeAll();
        ServerTables::drop(archive.alias);
        admin.exec(QStringLiteral("DROP OWNED BY %1").arg(role));
        admin.exec(QStringLiteral("DROP ROLE %1").arg(role));
    }

private:
    QTemporaryDir config_;
};

QTEST_GUILESS_MAIN(ServerLocksTest)
#include "tst_serverlocks.moc"
