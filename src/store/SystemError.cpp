/*
 * Turns errno values into Italian words for messages. italian() maps the common codes and names
 * any other code by its number. systemErrorName() gives the Italian words alone, and
 * systemErrorText() adds the system's own text; both give "errore sconosciuto" for 0.
 */
#include "SystemError.h"

#include <cerrno>
#include <cstring>

namespace store {

namespace {

QString italian(int err) {
    switch (err) {
    case ENOSPC:
        return QStringLiteral("disco pieno");
#ifdef EDQUOT
    // EDQUOT is not defined on every platform, so this case is compiled only where it exists.
    case EDQUOT:
        return QStringLiteral("disco pieno: spazio concesso all'utente esaurito");
#endif
    case EFBIG:
        return QStringLiteral("file troppo grande");
    case EACCES:
    case EPERM:
        return QStringLiteral("accesso negato");
    case EROFS:
        return QStringLiteral("disco in sola lettura");
    case ENOENT:
        return QStringLiteral("file o cartella inesistente");
    case ENOTDIR:
        return QStringLiteral("non è una cartella");
    case EISDIR:
        return QStringLiteral("è una cartella");
    case EEXIST:
        return QStringLiteral("il file esiste già");
    case ENOTEMPTY:
        return QStringLiteral("la cartella non è vuota");
    case EIO:
        return QStringLiteral("errore di lettura o scrittura sul disco");
    case ENAMETOOLONG:
        return QStringLiteral("nome troppo lungo");
    case EMFILE:
    case ENFILE:
        return QStringLiteral("troppi file aperti");
    case ENOMEM:
        return QStringLiteral("memoria insufficiente");
    case EBUSY:
        return QStringLiteral("risorsa occupata");
    case EXDEV:
        return QStringLiteral("origine e destinazione su dischi diversi");
    case ELOOP:
        return QStringLiteral("troppi collegamenti simbolici");
    case EINVAL:
        return QStringLiteral("argomento non valido");
    default:
        // A code with no Italian name here is shown by its number.
        return QStringLiteral("errore di sistema %1").arg(err);
    }
}

} // namespace

QString systemErrorName(int err) {
    return err == 0 ? QStringLiteral("errore sconosciuto") : italian(err);
}

QString systemErrorText(int err) {
    if (err == 0)
        return QStringLiteral("errore sconosciuto");
    // strerror's text is in the locale's encoding, hence fromLocal8Bit.
    return QStringLiteral("%1 (%2)").arg(italian(err), QString::fromLocal8Bit(std::strerror(err)));
}

} // namespace store
