/*
 * Builds a temporary installation for each test and removes it afterwards, on local files or, when
 * the environment asks for it, on a PostgreSQL server. Static helpers write or read one table of
 * an alias, and each write runs in its own transaction. The constructor closes all open
 * connections before creating the installation, and the destructor drops the server schemas before
 * closing connections again.
 */
#include "Fixture.h"

#include "Clock.h"
#include "Installation.h"
#include "SampleData.h"

#include "store/AliasRegistry.h"
#include "store/Aliases.h"
#include "store/Connection.h"
#include "store/Query.h"
#include "store/ServerTables.h"
#include "store/Table.h"
#include "store/WriteGuard.h"

#include <QDir>
#include <QRandomGenerator>

QString testTempFolder() {
    const QString env = qEnvironmentVariable("TMPDIR");
    return env.isEmpty() ? QStringLiteral("/tmp") : QDir::cleanPath(env);
}

// A short name: the installation's backup folder lies inside it and the header's DirBackUp
// holds at most 50 characters.
Fixture::Fixture(int cassa, const QDate& workingDate)
    : dir_(testTempFolder() + QStringLiteral("/velmora-XXXXXX")) {
    // every test shows that the archive tables are written inside a transaction
    store::WriteGuard::setStrict(true);
    // Closed first so that no connection opened for an earlier installation stays in use for this
    // one.
    store::Connection::closeAll();
    Installation::Options o;
    o.cassa = cassa;
    o.workingDate = workingDate;
    if (onServer()) {
        o.server = qEnvironmentVariable("VELMORA_PG_CONNINFO");
        if (o.server.isEmpty())
            qFatal("VELMORA_TEST_ENGINE=postgresql senza VELMORA_PG_CONNINFO");
        // A random 32-bit value as eight hex digits after 't', e.g. t00a1b2c3, keeps the schemas
        // of separate fixtures apart on a shared server.
        o.schemaPrefix = QStringLiteral("t%1").arg(QRandomGenerator::global()->generate(), 8, 16,
                                                   QLatin1Char('0'));
        schemaPrefix_ = o.schemaPrefix;
        o.replace = true;
    }
    Installation::create(dir_.path(), o);
}

QString Fixture::ledoraWhere() const {
    if (!onServer())
        return ledora();
    // The form is "postgresql:SCHEMA:ROOT". registerLedora takes section 1 between the colons as
    // the schema, so colons in ROOT do not disturb it.
    return QStringLiteral("postgresql:") +
           Installation::serverSchema(store::kLedora, schemaPrefix_) + ':' + root();
}

void Fixture::registerLedora(const QString& where) {
    if (where.startsWith(QLatin1String("postgresql:")))
        store::AliasRegistry::add(
            store::kLedora, QStringLiteral("POSTGRESQL"),
            {QStringLiteral("CONNINFO=") + qEnvironmentVariable("VELMORA_PG_CONNINFO"),
             QStringLiteral("SCHEMA=") + where.section(':', 1, 1)});
    else
        store::AliasRegistry::add(store::kLedora, QStringLiteral("PARADOX"),
                                  {QStringLiteral("PATH=") + where});
}

bool Fixture::onServer() {
    return qEnvironmentVariable("VELMORA_TEST_ENGINE") == QLatin1String("postgresql");
}

Fixture::~Fixture() {
    if (onServer()) {
        // A failed drop only warns, so the destructor never throws and connections are still
        // closed.
        try {
            store::ServerTables::drop(store::kLedora);
            store::ServerTables::drop(store::kLedoraStorico);
        } catch (const std::exception& e) {
            qWarning("Schemi di prova non eliminati: %s", e.what());
        }
    }
    store::Connection::closeAll();
}

QString Fixture::ledora() const {
    return Installation::ledoraDir(dir_.path());
}
QString Fixture::local() const {
    return Installation::localDir(dir_.path());
}
QString Fixture::history() const {
    return Installation::historyDir(dir_.path());
}

void Fixture::addRow(const QString& alias, const QString& table, const QVariantMap& values) {
    // Each call commits on its own in a transaction declared for this one table, as the strict
    // write guard set in the constructor requires.
    store::Transaction tx(alias, {table});
    store::Table t(alias, table);
    t.open();
    t.appendRow(values);
    t.close();
    tx.commit();
}

int Fixture::count(const QString& alias, const QString& table) {
    store::Table t(alias, table);
    t.open();
    const int n = t.recordCount();
    t.close();
    return n;
}

void Fixture::setHeader(const QVariantMap& values) {
    store::Transaction tx(store::kLedora, {QStringLiteral("IntestazioneAgenzia")});
    store::Table t(store::kLedora, QStringLiteral("IntestazioneAgenzia"));
    t.open();
    // Edits the row the table stands on after open; fields not named in `values` keep what they
    // held.
    t.edit();
    for (auto it = values.begin(); it != values.end(); ++it)
        t.fieldByName(it.key()).setValue(it.value());
    t.post();
    t.close();
    tx.commit();
}

// Reads without a transaction, from the row the table stands on after opening.
QVariant Fixture::header(const QString& field) {
    store::Table t(store::kLedora, QStringLiteral("IntestazioneAgenzia"));
    t.open();
    const QVariant v = t.fieldByName(field).value();
    t.close();
    return v;
}

void Fixture::loadReferenceData() {
    SampleData::writeToAlias(store::kLedora, SampleData::reference());
}
