/*
 * Counts SQLite progress-handler calls on the connection while the meter lives, and removes the
 * handler when destroyed.
 */
#include "WorkMeter.h"

#include "Connection.h"

#include <sqlite3.h>

namespace store {

WorkMeter::WorkMeter(Connection& conn) : conn_(conn) {
    sqlite3_progress_handler(conn_.db(), kStep, &tick, this);
}

WorkMeter::~WorkMeter() {
    sqlite3_progress_handler(conn_.db(), 0, nullptr, nullptr);
}

int WorkMeter::tick(void* self) {
    ++static_cast<WorkMeter*>(self)->ticks_;
    return 0; // go on
}

} // namespace store
