#pragma once
#include <QString>
#include <QStringList>

namespace store {

class Session;

// Scope guard: every statement run on the alias while it lives sees the listed tables as
// they stood at one moment, even though they are separate files and other workstations
// commit meanwhile. Each registration another workstation writes over several tables is
// seen whole or not at all.
//
// The tables are locked for reading when the guard starts, all of them, and stay locked
// until it ends: a writer of any of them waits for the end before its commit lands, so
// keep the guarded work short. Only the listed tables can be read inside (a statement on
// another table of the alias fails), and nothing may be written through the same alias; a
// write Transaction of another alias (the workstation's own work tables) may run inside.
// Started inside a write Transaction of the same alias, the guard joins it. A query opened
// inside reads its whole result before it gives its first row, so the rows are still there,
// as they were read, after the guard ended.
class ReadTransaction {
public:
    ReadTransaction(const QString& alias, const QStringList& tables);
    ReadTransaction(Session& session, const QStringList& tables);
    ReadTransaction(const ReadTransaction&) = delete;
    ReadTransaction& operator=(const ReadTransaction&) = delete;
    ~ReadTransaction(); // the locks go
    void end();         // lets the tables go before the scope ends

private:
    Session& conn_;
    bool done_ = false;
};

} // namespace store
