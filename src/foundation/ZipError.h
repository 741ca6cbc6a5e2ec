#pragma once
#include <QString>

struct zip_error;

// libzip's errors in Italian, the library's own words kept in parentheses:
// "il file non è un archivio zip (Not a zip archive)". `systemErrno` is the errno that came
// with an error of the system's kind (read, write, open...); a full disk is named "disco
// pieno". An error code of 0 never reads "No error".
QString zipErrorText(int zipErrorCode, int systemErrno);
// The same for a libzip error record (zip_get_error(), zip_file_get_error(), ...).
QString zipErrorText(zip_error* error);
