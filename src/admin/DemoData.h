#pragma once
#include <QString>

// Realistic reference data of an Italian insurance agency and a few past days of
// registrations in the history archive, for a demonstration installation of one cash desk.
// The main desk opens on the carry-forward of the evening before; desks 4 and 9 too, each on
// its own working date, and a secondary desk (2, 3) on nothing. Any desk but the main one
// also holds a morning's giros of its own. No table holds a row of another desk, except the
// main desk's history, which holds desk 2's merged registrations.
namespace DemoData {
// `root`: the installation's root folder, already created with its header for desk `cassa`
void load(const QString& root, int cassa = 1);
} // namespace DemoData
