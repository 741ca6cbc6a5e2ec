/*
 * Keeps the Italian message as a QString as well as the std::runtime_error text.
 */
#include "StoreError.h"

namespace store {

StoreError::StoreError(const QString& message)
    : std::runtime_error(message.toStdString()), message_(message) {}

} // namespace store
