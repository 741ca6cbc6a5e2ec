#include "Conninfo.h"

#include <QStringList>
#include <QUrl>
#include <QUrlQuery>

namespace store {
namespace Conninfo {

namespace {

bool isSecretKey(const QString& key) {
    return key.compare(QLatin1String("password"), Qt::CaseInsensitive) == 0 ||
           key.compare(QLatin1String("sslpassword"), Qt::CaseInsensitive) == 0;
}

bool isUri(const QString& text) {
    return text.startsWith(QLatin1String("postgresql://")) ||
           text.startsWith(QLatin1String("postgres://"));
}

bool parseUri(const QString& text, Entries* entries, QString* error) {
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid()) {
        *error = QStringLiteral("l'indirizzo postgresql:// non è scritto correttamente");
        return false;
    }
    if (!url.userName().isEmpty())
        entries->append({QStringLiteral("user"), url.userName()});
    if (!url.password().isEmpty())
        entries->append({QStringLiteral("password"), url.password()});
    if (!url.host().isEmpty())
        entries->append({QStringLiteral("host"), url.host()});
    if (url.port() != -1)
        entries->append({QStringLiteral("port"), QString::number(url.port())});
    const QString db = url.path().mid(1);
    if (!db.isEmpty())
        entries->append({QStringLiteral("dbname"), db});
    for (const auto& item : QUrlQuery(url).queryItems(QUrl::FullyDecoded))
        entries->append({item.first, item.second});
    return true;
}

bool parseKeywords(const QString& text, Entries* entries, QString* error) {
    int i = 0;
    const int n = int(text.size());
    auto skipBlanks = [&] {
        while (i < n && text[i].isSpace())
            ++i;
    };
    for (skipBlanks(); i < n; skipBlanks()) {
        const int keyStart = i;
        while (i < n && !text[i].isSpace() && text[i] != QLatin1Char('='))
            ++i;
        const QString key = text.mid(keyStart, i - keyStart);
        skipBlanks();
        if (key.isEmpty() || i >= n || text[i] != QLatin1Char('=')) {
            *error = QStringLiteral("manca \"=\" dopo un nome di parametro");
            return false;
        }
        ++i;
        skipBlanks();
        QString value;
        if (i < n && text[i] == QLatin1Char('\'')) {
            ++i;
            bool closed = false;
            while (i < n) {
                if (text[i] == QLatin1Char('\\') && i + 1 < n) {
                    value += text[i + 1];
                    i += 2;
                } else if (text[i] == QLatin1Char('\'')) {
                    ++i;
                    closed = true;
                    break;
                } else {
                    value += text[i++];
                }
            }
            if (!closed) {
                *error = QStringLiteral("un valore tra apici non è chiuso");
                return false;
            }
        } else {
            while (i < n && !text[i].isSpace()) {
                if (text[i] == QLatin1Char('\\') && i + 1 < n)
                    ++i;
                value += text[i++];
            }
        }
        entries->append({key, value});
    }
    return true;
}

} // namespace

bool parse(const QString& conninfo, Entries* entries, QString* error) {
    entries->clear();
    const QString text = conninfo.trimmed();
    return isUri(text) ? parseUri(text, entries, error) : parseKeywords(text, entries, error);
}

bool holdsSecret(const QString& conninfo) {
    Entries entries;
    QString error;
    if (!parse(conninfo, &entries, &error))
        return true;
    for (const auto& e : entries)
        if (isSecretKey(e.first))
            return true;
    return false;
}

QString forDisplay(const QString& conninfo) {
    static const QStringList shown{QStringLiteral("service"),  QStringLiteral("host"),
                                   QStringLiteral("hostaddr"), QStringLiteral("port"),
                                   QStringLiteral("dbname"),   QStringLiteral("user"),
                                   QStringLiteral("sslmode")};
    Entries entries;
    QString error;
    if (!parse(conninfo, &entries, &error))
        return QStringLiteral("(parametri di connessione non leggibili)");
    QStringList parts;
    for (const auto& e : entries)
        if (shown.contains(e.first.toLower()))
            parts << e.first.toLower() + QLatin1Char('=') + e.second;
    return parts.join(QLatin1Char(' '));
}

} // namespace Conninfo
} // namespace store
