#pragma once
#include <QString>

// The version string of this build ("1.0.0"); empty when the build gave none.
QString BuildVersion();
