/*
 * Registers the directory as a process-local alias on construction and removes that alias on
 * destruction.
 */
#include "TableFolder.h"

#include "AliasRegistry.h"

namespace store {

TableFolder::TableFolder(const QString& dir)
    : alias_(AliasRegistry::addFolder(dir)), dir_(AliasRegistry::directory(alias_)) {}

TableFolder::~TableFolder() {
    AliasRegistry::removeFolder(alias_);
}

} // namespace store
