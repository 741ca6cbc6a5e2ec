#pragma once
// The PostgreSQL server the tests of the server engine run on: VELMORA_PG_CONNINFO names it
// (scripts/test.sh starts a throwaway one). Without it those tests are skipped, unless
// VELMORA_PG_REQUIRED=1 says that a server must be there: then they fail.
#include "store/pg/PgSession.h"

#include <QCoreApplication>
#include <QString>
#include <QtTest>

namespace pgtest {

inline QString conninfo() {
    return qEnvironmentVariable("VELMORA_PG_CONNINFO");
}

inline bool required() {
    return qEnvironmentVariable("VELMORA_PG_REQUIRED") == QLatin1String("1");
}

// A schema of the test's own, with a name no other test (or run) uses, dropped with all it
// holds when the test ends.
class ScratchSchema {
public:
    explicit ScratchSchema(const QString& tag)
        : session(conninfo()), name(QStringLiteral("t_%1_%2_%3")
                                        .arg(tag)
                                        .arg(QCoreApplication::applicationPid())
                                        .arg(++counter())) {
        session.exec(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(name));
        session.exec(QStringLiteral("CREATE SCHEMA %1").arg(name));
    }
    ~ScratchSchema() {
        try {
            session.rollback();
            session.exec(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(name));
        } catch (...) {
        }
    }
    ScratchSchema(const ScratchSchema&) = delete;
    ScratchSchema& operator=(const ScratchSchema&) = delete;

    QString operator()(const QString& table) const { return name + '.' + table; }

    store::pg::PgSession session;
    const QString name;

private:
    static int& counter() {
        static int n = 0;
        return n;
    }
};

} // namespace pgtest

// Skips (or, with VELMORA_PG_REQUIRED=1, fails) the test function when no server is named.
#define PG_REQUIRE_SERVER()                                                                        \
    do {                                                                                           \
        if (pgtest::conninfo().isEmpty()) {                                                        \
            if (pgtest::required())                                                                \
                QFAIL("VELMORA_PG_REQUIRED=1 ma VELMORA_PG_CONNINFO non è impostata: manca il "   \
                      "server PostgreSQL dei test.");                                              \
            QSKIP("VELMORA_PG_CONNINFO non impostata: nessun server PostgreSQL per questo test "   \
                  "(scripts/test.sh ne avvia uno).");                                              \
        }                                                                                          \
    } while (0)
