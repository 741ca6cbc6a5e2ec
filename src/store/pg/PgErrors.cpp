/*
 * Turns server and libpq error reports into Italian messages for the user. messageForState looks
 * an SQLSTATE up in kStates, first as a whole code and then by its two-character class, and for
 * the two column errors it adds the identifier that quotedName picks from the server's text.
 * connectFailedMessage picks a reason by case-insensitive keyword tests on libpq's text. None of
 * the functions keep state, and logServerText is the only one that writes anywhere, to Qt's
 * warning log.
 */
#include "PgErrors.h"

#include <QtGlobal>

namespace store::pg {

namespace {

// One row of kStates: both pointers are string literals, and messageForState decodes the message
// as UTF-8.
struct StateMessage {
    const char* code; // a whole SQLSTATE, or its two-character class
    const char* text;
};

// Whole codes first: the ones the suite's statements, its locks, its roles and its servers'
// states can give; then the classes, for any other code of them.
const StateMessage kStates[] = {
    // integrity
    {"23505", "Violazione di chiave: esiste già un record con la stessa chiave."},
    {"23503", "Il record è collegato ad altri record: operazione non ammessa."},
    {"23502", "Valore non ammesso per un campo della tabella."},
    {"23514", "Valore non ammesso per un campo della tabella."},
    // values
    {"22001", "Valore non ammesso per un campo della tabella."},
    {"22003", "Valore non ammesso per un campo della tabella."},
    {"22007", "Valore non ammesso per un campo della tabella."},
    {"22008", "Valore non ammesso per un campo della tabella."},
    {"22P02", "Valore non ammesso per un campo della tabella."},
    {"22021", "Valore non ammesso per un campo della tabella."},
    {"22012", "Valore non ammesso per un campo della tabella."},
    // other users, locks, time-outs
    {"55P03", "Tabella bloccata da un altro utente. Riprovare più tardi."},
    {"40P01", "Tabella bloccata da un altro utente. Riprovare più tardi."},
    {"40001", "I dati sono stati modificati da un altro utente nel frattempo: riprovare."},
    {"57014", "Il server non ha risposto in tempo: l'operazione è stata annullata. Riprovare più "
              "tardi."},
    {"25P03", "Il server non ha risposto in tempo: l'operazione è stata annullata. Riprovare più "
              "tardi."},
    {"55006", "L'archivio è in uso da un altro utente. Riprovare più tardi."},
    // rights and roles
    {"42501", "Il ruolo del collegamento al server non ha il permesso per questa operazione (un "
              "ruolo di sola lettura?)."},
    {"25006", "La tabella è in sola lettura."},
    {"28000", "Il server ha rifiutato l'accesso del ruolo indicato nei parametri di connessione."},
    {"28P01", "Il server ha rifiutato l'accesso del ruolo indicato nei parametri di connessione."},
    {"3D000", "Il database indicato nei parametri di connessione non esiste sul server."},
    {"3F000", "Lo schema dell'archivio non esiste sul server."},
    // the statements and the layout
    {"42P01", "Tabella inesistente sul server."},
    {"42703", "Errore nell'istruzione SQL: campo inesistente nella tabella sul server (il "
              "tracciato non è quello atteso)."},
    {"42702", "Errore nell'istruzione SQL: il nome del campo è ambiguo (va preceduto dalla "
              "tabella)."},
    {"42P07", "La tabella esiste già sul server."},
    {"42P06", "Lo schema esiste già sul server."},
    {"2BP01", "La tabella è usata da altri oggetti del server: non si può eliminare."},
    {"25P02", "La transazione è stata annullata per un errore: nessuna modifica è stata "
              "salvata."},
    {"25001", "Una transazione è già aperta su questa connessione."},
    {"40003", "Non si sa se l'operazione sia stata completata: verificare i dati."},
    // the server's resources and state
    {"53100", "Spazio su disco esaurito."},
    {"53200", "Memoria del server esaurita."},
    {"53300", "Il server ha raggiunto il numero massimo di connessioni. Riprovare più tardi."},
    {"57P01", "Il server è stato arrestato."},
    {"57P02", "Il server è stato arrestato."},
    {"57P03", "Il server è in avvio o in arresto: riprovare più tardi."},
    {"58030", "Errore di lettura o scrittura sul disco del server."},
    {"XX001", "Dati danneggiati sul server."},
    {"XX002", "Indice danneggiato sul server."},
    // classes
    {"08", "Connessione al server perduta."},
    {"22", "Valore non ammesso per un campo della tabella."},
    {"23", "Valore non ammesso per un campo della tabella."},
    {"25", "Stato della transazione non valido per questa operazione."},
    {"28", "Il server ha rifiutato l'accesso del ruolo indicato nei parametri di connessione."},
    {"40", "La transazione è stata annullata dal server: riprovare."},
    {"42", "Errore nell'istruzione SQL."},
    {"53", "Risorse del server esaurite. Riprovare più tardi."},
    {"54", "Limite del server superato."},
    {"55", "L'oggetto del server non è nello stato richiesto. Riprovare più tardi."},
    {"57", "Operazione interrotta dal server."},
    {"58", "Errore di sistema sul server."},
    {"XX", "Errore interno del server."},
};

// Case-insensitive substring test that reads `words` as Latin-1, which the ASCII literals passed
// to it are.
bool mentions(const QString& text, const char* words) {
    return text.contains(QLatin1String(words), Qt::CaseInsensitive);
}

// The field or table a statement error is about, as the server's text quotes it: an
// identifier of the suite's own statements, the one part of that text worth showing.
QString quotedName(const QString& serverText) {
    // Takes the first pair of double quotes. For `column "importo" does not exist`, from is the
    // first quote, to is the second, and the result is importo.
    const int from = serverText.indexOf(QLatin1Char('"'));
    const int to = from < 0 ? -1 : serverText.indexOf(QLatin1Char('"'), from + 1);
    // Gives nothing when there is no quote (from and to both -1), no closing quote, an empty pair
    // (to == from + 1), or more than 63 characters between the quotes.
    if (to <= from + 1 || to - from > 64)
        return {};
    return serverText.mid(from + 1, to - from - 1);
}

} // namespace

// Three tiers: the raised text for P0001, then an exact code match, then a class match, and
// otherwise a generic message.
QString messageForState(const QString& sqlstate, const QString& raised) {
    // A P0001 with blank text falls through, and since P0 is not a listed class it ends at the
    // generic message.
    if (sqlstate == QLatin1String("P0001") && !raised.trimmed().isEmpty())
        return raised.trimmed();
    // The exact match comes first, so 23505 gets its own key message rather than the one for class
    // 23.
    for (const StateMessage& m : kStates)
        if (sqlstate == QLatin1String(m.code)) {
            const QString text = QString::fromUtf8(m.text);
            // Only undefined and ambiguous column errors name the field. For example, 42703 with
            // raised `column "cassa" does not exist` ends with " Campo: cassa."
            const bool aboutField =
                sqlstate == QLatin1String("42703") || sqlstate == QLatin1String("42702");
            const QString name = aboutField ? quotedName(raised) : QString();
            return name.isEmpty() ? text : text + QStringLiteral(" Campo: %1.").arg(name);
        }
    // Only two-character entries are tried here, and as prefixes: 22P05, which is not listed
    // whole, gets class 22's message.
    for (const StateMessage& m : kStates)
        if (qstrlen(m.code) == 2 && sqlstate.startsWith(QLatin1String(m.code)))
            return QString::fromUtf8(m.text);
    // Reached for an empty code or a class the table lacks, such as P0.
    return QStringLiteral("Errore del database.");
}

// The tests run in the order written and the first match decides, so a text mentioning both a
// timeout and a password gives the time-out reason.
QString connectFailedMessage(const QString& where, const QString& libpqText) {
    QString why;
    // For example, `FATAL: database "arch" does not exist` contains none of the earlier words, so
    // it reaches the database branch. A text that matches nothing ends at the generic unreachable
    // reason.
    if (mentions(libpqText, "No such file or directory") ||
        mentions(libpqText, "Connection refused"))
        why = QStringLiteral("il server è spento o non accetta collegamenti.");
    else if (mentions(libpqText, "timeout") || mentions(libpqText, "timed out"))
        why = QStringLiteral("il server non ha risposto in tempo.");
    else if (mentions(libpqText, "password") || mentions(libpqText, "authentication") ||
             mentions(libpqText, "role"))
        why = QStringLiteral("il server ha rifiutato l'accesso del ruolo indicato.");
    else if (mentions(libpqText, "database") && mentions(libpqText, "does not exist"))
        why = QStringLiteral("il database indicato non esiste sul server.");
    else if (mentions(libpqText, "too many"))
        why = QStringLiteral("il server ha raggiunto il numero massimo di connessioni.");
    else if (mentions(libpqText, "starting up") || mentions(libpqText, "shutting down"))
        why = QStringLiteral("il server è in avvio o in arresto.");
    else if (mentions(libpqText, "could not translate host name") ||
             mentions(libpqText, "Name or service not known"))
        why = QStringLiteral("il nome del server non è conosciuto.");
    else if (mentions(libpqText, "Permission denied"))
        why = QStringLiteral("permesso negato sulla via di collegamento (socket).");
    else
        why = QStringLiteral("il server non è raggiungibile.");
    // The two-argument arg fills %1 and %2 in one pass, so a % sign in `where` is not taken for a
    // placeholder.
    return QStringLiteral("Impossibile collegarsi al server %1: %2").arg(where, why);
}

QString lostConnectionMessage(const QString& where) {
    return QStringLiteral("Connessione al server %1 perduta.").arg(where);
}

// Trims before both the blank test and the output; qPrintable converts the text to the local 8-bit
// encoding for qWarning.
void logServerText(const QString& what, const QString& serverText) {
    if (!serverText.trimmed().isEmpty())
        qWarning("%s: %s", qPrintable(what), qPrintable(serverText.trimmed()));
}

} // namespace store::pg
