#include "Conninfo.h"

#include <QStringList>
#include <algorithm>
#include <libpq-fe.h>
#include <memory>

namespace store {
namespace Conninfo {

namespace {

struct OptionsDeleter {
    void operator()(PQconninfoOption* o) const { PQconninfoFree(o); }
};
using Options = std::unique_ptr<PQconninfoOption, OptionsDeleter>;

// libpq's own reading of the text; null when it cannot read it. libpq's complaint is dropped:
// it quotes pieces of the text, which may hold a password.
Options options(const QString& conninfo) {
    char* err = nullptr;
    Options o(PQconninfoParse(conninfo.toUtf8().constData(), &err));
    if (err)
        PQfreemem(err);
    return o;
}

} // namespace

bool parse(const QString& conninfo, Entries* entries, QString* error) {
    entries->clear();
    const Options o = options(conninfo);
    if (!o) {
        *error = QStringLiteral("la libreria del server non riesce a leggerlo");
        return false;
    }
    for (const PQconninfoOption* p = o.get(); p->keyword; ++p)
        if (p->val && *p->val)
            entries->append({QString::fromLatin1(p->keyword), QString::fromUtf8(p->val)});
    return true;
}

bool holdsSecret(const QString& conninfo) {
    Entries entries;
    QString error;
    if (!parse(conninfo, &entries, &error))
        return true;
    for (const auto& e : entries)
        if (e.first == QLatin1String("password") || e.first == QLatin1String("sslpassword"))
            return true;
    return false;
}

QString quoted(const QString& value) {
    // no static here: a session closed while the process ends (its registry destroyed among
    // the other statics) still names its server through this
    const bool plain = !value.isEmpty() && std::none_of(value.begin(), value.end(), [](QChar c) {
        return c.isSpace() || c == QLatin1Char('\'') || c == QLatin1Char('\\');
    });
    if (plain)
        return value;
    QString q = value;
    q.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
        .replace(QLatin1Char('\''), QStringLiteral("\\'"));
    return QLatin1Char('\'') + q + QLatin1Char('\'');
}

QString forDisplay(const QString& conninfo) {
    Entries entries;
    QString error;
    if (!parse(conninfo, &entries, &error))
        return QStringLiteral("(parametri di connessione non validi)");
    static const char* const shown[] = {"host", "hostaddr", "port",   "dbname",
                                        "user", "service",  "sslmode"};
    QStringList parts;
    for (const char* key : shown)
        for (const auto& e : entries)
            if (e.first == QLatin1String(key))
                parts << e.first + QLatin1Char('=') + quoted(e.second);
    return parts.join(QLatin1Char(' '));
}

} // namespace Conninfo
} // namespace store
