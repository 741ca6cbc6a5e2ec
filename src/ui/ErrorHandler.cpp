/*
 * Turns an exception into a call to ShowStoreError: a StoreError gives its own message, and any
 * other exception gives its what() text decoded from the local 8-bit encoding.
 */
#include "ErrorHandler.h"

#include "foundation/NemboLib.h"
#include "store/StoreError.h"

namespace ErrorHandler {

void show(const std::exception& e) {
    if (auto* s = dynamic_cast<const store::StoreError*>(&e))
        ShowStoreError(s->message());
    else
        ShowStoreError(QString::fromLocal8Bit(e.what()));
}

bool guard(const std::function<void()>& f) {
    try {
        f();
        return true;
    } catch (const std::exception& e) {
        show(e);
    }
    return false;
}

} // namespace ErrorHandler
