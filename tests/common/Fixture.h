#pragma once
// A complete temporary installation for one test: registry, the three folders, every table,
// a small set of reference data and the header row. Nothing touches the user's own files.
#include <QDate>
#include <QString>
#include <QTemporaryDir>
#include <QVariantMap>

// The temporary folder as the environment names it (TMPDIR, else /tmp), its links not
// followed as QDir::tempPath() follows them: the test script points TMPDIR at a folder of the
// build through a short link, and an installation made here keeps short paths (the header's
// DirBackUp holds at most 50 characters).
QString testTempFolder();

class Fixture {
public:
    explicit Fixture(int cassa = 1, const QDate& workingDate = QDate(2001, 12, 11));
    ~Fixture();

    QString root() const { return dir_.path(); }
    // The archives are on a PostgreSQL server (VELMORA_TEST_ENGINE=postgresql): Ledora and
    // LedoraStorico are schemas of this fixture's own there, dropped at its end.
    static bool onServer();
    // Where another workstation finds this Ledora: its folder, or "postgresql:SCHEMA:ROOT" on
    // the server of VELMORA_PG_CONNINFO (ROOT the installation's folder).
    QString ledoraWhere() const;
    // Points this workstation's Ledora alias where ledoraWhere() said.
    static void registerLedora(const QString& where);
    QString ledora() const;
    QString local() const;
    QString history() const;

    // Appends one row to a table of an alias: field name -> value.
    static void addRow(const QString& alias, const QString& table, const QVariantMap& values);
    static int count(const QString& alias, const QString& table);
    // Sets header fields.
    static void setHeader(const QVariantMap& values);
    static QVariant header(const QString& field);

    // The small reference data every test can rely on: SampleData::reference().
    void loadReferenceData();

private:
    QTemporaryDir dir_;
    QString schemaPrefix_; // on a server
};
