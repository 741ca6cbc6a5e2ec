#pragma once
// The server's errors in the user's words. The server's and libpq's own texts (English, with
// socket paths and constraint names) go to the program's log only.
#include <QString>

namespace store::pg {

// The message for an error the server answered with its SQLSTATE code; `raised` is the
// server's primary text, the message itself only for an error the database's own code raised
// (P0001), whose words are the agency's.
QString messageForState(const QString& sqlstate, const QString& raised = {});

// Why a connection to the server `where` could not be made, from libpq's text of it.
QString connectFailedMessage(const QString& where, const QString& libpqText);

// The connection to the server `where` broke while in use.
QString lostConnectionMessage(const QString& where);

// Writes the server's own text of an error to the log (nothing when it is empty).
void logServerText(const QString& what, const QString& serverText);

} // namespace store::pg
