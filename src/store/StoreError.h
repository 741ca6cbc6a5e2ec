#pragma once
#include <QString>
#include <stdexcept>

namespace store {

// The one error type of the table store. Its message is Italian and is what the
// general error handler shows to the user.
class StoreError : public std::runtime_error {
public:
    explicit StoreError(const QString& message);
    QString message() const { return message_; }

private:
    QString message_;
};

} // namespace store
