#pragma once
#include <QString>
#include <QStringList>

// Where this workstation's archives are, as cassa-admin shows and changes it.
namespace ArchivePlaces {

// The aliases that may move between a folder and a server: Ledora and LedoraStorico.
QStringList movable();

// "/path/Ledora" or "schema ledora sul server host=... dbname=..." (never a password).
// Throws StoreError when the alias is unknown or its entries are unusable.
QString describe(const QString& alias);

// The tables an alias must hold for a workstation to be pointed at it: every table of the
// alias except the work tables the programs make themselves.
QStringList required(const QString& alias);

// The tables of `required(tablesOf)` that the alias `place` (a folder or a schema opened for
// this process) does not hold. Throws StoreError when the place cannot be read.
QStringList missing(const QString& place, const QString& tablesOf);

// Why the folder `dir` cannot be the place of `alias`: it is, or leads (through links) into,
// the configuration folder or the place of another alias of the registry. Empty when it can;
// the folder `alias` has now may be given again.
QString placeProblem(const QString& dir, const QString& alias);
// Why the schema `schema` of the server `conninfo` cannot be the place of `alias`: another
// alias of the registry is that schema. Empty when it can.
QString serverPlaceProblem(const QString& conninfo, const QString& schema, const QString& alias);

// A schema on a server opened as an alias of this process for as long as the object lives.
class ServerPlace {
public:
    ServerPlace(const QString& conninfo, const QString& schema);
    ~ServerPlace();
    ServerPlace(const ServerPlace&) = delete;
    ServerPlace& operator=(const ServerPlace&) = delete;
    QString alias() const { return alias_; }

private:
    QString alias_;
};

} // namespace ArchivePlaces
