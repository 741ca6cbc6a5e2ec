#pragma once
#include <QString>

// Realistic reference data of an Italian insurance agency and a few past days of
// registrations in the history archive, for a demonstration installation.
namespace DemoData {
void load(const QString& root); // the installation's root folder, already created
} // namespace DemoData
