#pragma once
#include <QDate>
#include <QDateTime>

// The suite's one clock. VELMORA_TODAY (yyyy-MM-dd, dd/MM/yyyy, or yyyy-MM-ddTHH:mm:ss) sets
// the working day of a whole program; tests may set the moment directly.
namespace Clock {
QDate today();
QDateTime now();
void setNow(const QDateTime& fixed); // an invalid value goes back to the real clock
} // namespace Clock
