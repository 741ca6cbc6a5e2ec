#pragma once
#include <QString>
#include <QStringList>

namespace store {

// The transactions of one alias, whatever engine holds its tables: a folder of table files
// (Connection) or a schema on a PostgreSQL server (pg::ServerSession). Scopes nest: an inner
// one joins the outermost, and only the outermost commit lands.
class Session {
public:
    virtual ~Session() = default;

    // The session of an alias of the registry, opened at its first use.
    static Session& forAlias(const QString& alias);

    // A write of the listed tables: their locks are taken up front, in one fixed order, so two
    // workstations never wait on each other in a circle.
    virtual void begin(const QStringList& tables) = 0;
    // A read of the listed tables in one consistent view that blocks no commit for long.
    virtual void beginRead(const QStringList& tables) = 0;
    virtual void commit() = 0;
    virtual void rollback() = 0;
    virtual bool inTransaction() const = 0;
    virtual bool inReadTransaction() const = 0;

    // The read transaction in progress, as a number no other read of this process had; 0
    // outside one. Inside it nothing a cursor reads can change: no other workstation commits
    // to its tables and this session cannot write.
    unsigned long long readView() const { return inReadTransaction() ? readView_ : 0; }

protected:
    void startReadView() {
        static unsigned long long last = 0;
        readView_ = ++last;
    }

private:
    unsigned long long readView_ = 0;
};

} // namespace store
