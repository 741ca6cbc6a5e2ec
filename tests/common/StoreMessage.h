#pragma once
#include "store/StoreError.h"

#include <QString>
#include <functional>

// Runs `f` and gives the message of the StoreError it throws, empty when it throws none.
inline QString messageOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const store::StoreError& e) {
        return e.message();
    }
    return {};
}
