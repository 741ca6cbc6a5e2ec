#pragma once
#include <QPair>
#include <QString>
#include <QVector>

namespace store {

// libpq connection strings: "host=/run/pg port=5432 dbname=agenzia" (values may be quoted:
// 'a b', with \' and \\), a URI "postgresql://user@host:5432/agenzia?sslmode=require", or
// "service=NAME". Read by libpq's own parser, to keep secrets out of the alias registry and of
// every message and log.
namespace Conninfo {

using Entries = QVector<QPair<QString, QString>>;

// The entries given, as key=value pairs under libpq's key names (a URI's parts too); false
// with the reason in *error when the text cannot be read. The reason never repeats a value.
bool parse(const QString& conninfo, Entries* entries, QString* error);

// Whether the text holds a password (password=, sslpassword=, or user:password@ in a URI).
// Text that cannot be read counts as holding one: it is never shown.
bool holdsSecret(const QString& conninfo);

// What may be shown or logged of a server's address: host, hostaddr, port, dbname, user,
// service and sslmode in this order, as "key=value" separated by blanks; nothing else, never
// a password.
QString forDisplay(const QString& conninfo);

// A value as a connection string writes it: quoted when it holds blanks, quotes or backslashes.
QString quoted(const QString& value);

} // namespace Conninfo
} // namespace store
