#pragma once
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QVector>

// The reference data of a sample agency, written once for the tests' fixture, the
// demonstration installation and the benchmark archive, each of which may add rows of its own:
//   columns AGEN (group 1), CASS (group 1), SOSP (group 2, commitment), display 1..3;
//   groups 1 "DISPONIBILITA' LIQUIDE", 2 "IMPEGNI", 3 "CONTI VINCOLATI";
//   reasons GIRO "GIROCONTO BANCA", VERS "VERSAMENTO IN BANCA", MO01 "RIPORTO SALDI";
//   bank accounts 000000012345 (03069/01600, group 1), 000000067890 (05034/11700, group 2),
//   000000099999 (01030/02800, group 3); ABI rows of the three banks;
//   accounting reasons 001 and 002 with the chart of accounts they name; zone MI01;
//   agent 0001 ROSSI MARIO.
namespace SampleData {

struct Row {
    QString table;
    QVariantMap values;
};
using Rows = QVector<Row>;

Rows reference();
// Appends the rows to the tables of an alias, all in one transaction.
void writeToAlias(const QString& alias, const Rows& rows);
// The same for the tables of the folder `dir`, opened as an alias of its own.
void write(const QString& dir, const Rows& rows);

} // namespace SampleData
