#pragma once
// Shared pieces of the reliability tests: registrations seeded straight into a table folder,
// the whole-registration check over Ledora, and the child workstations' set-up.
#include <QDate>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace trials {

// The lines a registration of each kind has: Colonne, Finanziario, Assegni.
struct Shape {
    int colonne, finanziario, assegni;
};
Shape shapeOf(const QString& causale); // GIRO (posted), VERS (seeded), MO01 (carry-forward)

// Appends `count` seeded registrations (causale VERS) of `cassa` dated `data`, numbered from
// `firstNumber`, to the tables of `alias`.
void seed(const QString& alias, int cassa, const QDate& data, int firstNumber, int count);

// What the check of Ledora found.
struct Check {
    int registrations = 0; // Movimenti rows looked at
    int halfWritten = 0;   // registrations or lines not whole
    QStringList faults;    // readable, the first few
};
// Every Movimenti row of `alias` has exactly the lines of its kind, and no line is without
// its Movimenti row.
Check checkRegistrations(const QString& alias);

qint64 scalar(const QString& alias, const QString& sql);
qint64 scalarIn(const QString& dir, const QString& sql);
qint64 rowCount(const QString& alias, const QString& table);

// A second workstation: its own configuration folder with Ledora pointing at `ledora` (a
// folder, or "postgresql:SCHEMA:ROOT" on the server of VELMORA_PG_CONNINFO) and a
// fresh LedoraLocale of its own in `local`. Used by the child processes.
void joinAsWorkstation(const QString& ledora, const QString& local);

// A child workstation's own folders, its configuration (made the current one) and its work
// tables, made beside `ledora` in the test's installation rather than in the temporary
// folder: a child killed midway leaves them where the test's clean-up finds them. Joins the
// workstation to `ledora`.
struct ChildWorkstation {
    explicit ChildWorkstation(const QString& ledora);
    QTemporaryDir config, local;
};

// The names left in `dir` (hidden ones included), sorted; empty when it is empty.
QStringList leftIn(const QString& dir);

// Posts `count` registrations (for ever when negative) through the entry's data module on
// desk 1: column CASS 15 in, drawer 10 cash and 5 by cheque, the cheque, a bank line of -15.
// Every posted registration moves the column, the drawer and the bank by the same amount.
// `ready` is called once the data module is open. With `recovered`, a posting that failed
// because the connection to the server was lost is posted again until it commits, and then
// `recovered` is called.
void postRegistrations(int count, void (*ready)() = nullptr, void (*recovered)() = nullptr);

// Server faults, on the throwaway cluster of VELMORA_PG_CONNINFO (scripts/postgres.sh): every
// session of the process `pid` ended by the server, as a dead client's; the server stopped at
// once, as by a crash (pg_ctl stop -m immediate), then started again. The caller's own
// sessions are closed first.
void endServerSessionsOf(qint64 pid);
void stopServerAtOnce();
void startServer();

// Runs cassa-admin with the current configuration; gives its exit code (-1 when it did not
// run) and its output in *output.
int cassaAdmin(const QStringList& args, QString* output = nullptr);

} // namespace trials
