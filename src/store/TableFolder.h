#pragma once
#include <QString>

namespace store {

// A folder of table files opened through an alias of this process alone, for as long as the
// object lives: tables and statements name alias() as they name any alias of the registry.
// See AliasRegistry::addFolder. The destructor forgets the alias (a table still open on it
// keeps its folder); aliases.ini is never touched.
class TableFolder {
public:
    explicit TableFolder(const QString& dir);
    ~TableFolder();
    TableFolder(const TableFolder&) = delete;
    TableFolder& operator=(const TableFolder&) = delete;

    QString alias() const { return alias_; }
    QString directory() const { return dir_; }

private:
    QString alias_;
    QString dir_;
};

} // namespace store
