#include "ReadTransaction.h"

#include "Session.h"

namespace store {

ReadTransaction::ReadTransaction(const QString& alias, const QStringList& tables)
    : ReadTransaction(Session::forAlias(alias), tables) {}

ReadTransaction::ReadTransaction(Session& session, const QStringList& tables) : conn_(session) {
    conn_.beginRead(tables);
}

ReadTransaction::~ReadTransaction() {
    try {
        end();
    } catch (const std::exception& e) {
        // a read leaves nothing behind that could be lost
        qWarning("Fine di una lettura non riuscita: %s", e.what());
    }
}

void ReadTransaction::end() {
    if (done_)
        return;
    done_ = true;
    conn_.commit(); // ends the read, or only leaves the transaction it joined
}

} // namespace store
