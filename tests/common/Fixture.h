#pragma once
// A complete temporary installation for one test: registry, the three folders, every table,
// a small set of reference data and the header row. Nothing touches the user's own files.
#include <QDate>
#include <QString>
#include <QTemporaryDir>
#include <QVariantMap>

class Fixture {
public:
    explicit Fixture(int cassa = 1, const QDate& workingDate = QDate(2001, 12, 11));
    ~Fixture();

    QString root() const { return dir_.path(); }
    QString ledora() const;
    QString local() const;
    QString history() const;

    // Appends one row to a table of an alias: field name -> value.
    static void addRow(const QString& alias, const QString& table, const QVariantMap& values);
    static int count(const QString& alias, const QString& table);
    // Sets header fields.
    static void setHeader(const QVariantMap& values);
    static QVariant header(const QString& field);

    // The small reference data every test can rely on:
    //   columns AGEN (group 1), CASS (group 1), SOSP (group 2, commitment), display 1..3;
    //   groups 1 "DISPONIBILITA' LIQUIDE", 2 "IMPEGNI", 3 "CONTI VINCOLATI";
    //   reasons GIRO "GIROCONTO BANCA", VERS "VERSAMENTO IN BANCA", MO01 "RIPORTO SALDI";
    //   bank accounts 000000012345 (03069/01600, group 1), 000000067890 (05034/11700, group 2),
    //   000000099999 (01030/02800, group 3); ABI rows with their "00000" rows;
    //   accounting reasons and a chart of accounts.
    void loadReferenceData();

private:
    QTemporaryDir dir_;
};
