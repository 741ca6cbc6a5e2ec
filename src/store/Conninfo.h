#pragma once
#include <QPair>
#include <QString>
#include <QVector>

namespace store {

// libpq connection strings: "host=/run/pg port=5432 dbname=agenzia" (values may be quoted:
// 'a b', with \' and \\) or a URI "postgresql://user@host:5432/agenzia?sslmode=require".
// Read here without libpq, to keep secrets out of the alias registry and of every message.
namespace Conninfo {

using Entries = QVector<QPair<QString, QString>>;

// The entries as key=value pairs (a URI's parts under libpq's own key names); false with the
// reason in *error when the text cannot be read. The reason never repeats a value.
bool parse(const QString& conninfo, Entries* entries, QString* error);

// Whether the text holds a password (password=, sslpassword=, or user:password@ in a URI).
// Text that cannot be read counts as holding one: it is never shown.
bool holdsSecret(const QString& conninfo);

// What may be shown or logged of a server's address: host, port, database, user, service
// and sslmode, as "key=value" separated by blanks; nothing else, never a password.
QString forDisplay(const QString& conninfo);

} // namespace Conninfo
} // namespace store
