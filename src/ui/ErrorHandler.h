#pragma once
#include "VelmoraApplication.h"

#include <exception>
#include <functional>

// The general error handler: shows an error that reached the event loop in the standard error
// box. A store::StoreError shows its Italian message; any other exception its text.
namespace ErrorHandler {
void show(const std::exception& e);
// Runs f, showing any error; true when f finished without one.
bool guard(const std::function<void()>& f);
} // namespace ErrorHandler
