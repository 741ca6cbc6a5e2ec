/*
 * Turns a libzip error code, with the errno that may come with it, into an Italian message that
 * keeps libzip's own text in parentheses. The integer overload builds a temporary libzip error
 * record to ask the library whether the code is of the system's kind and for its text. The record
 * overload reads the code and the errno out of an existing record and hands them to the integer
 * one.
 */
#include "ZipError.h"

#include "store/SystemError.h"

#include <cerrno>
#include <zip.h>

namespace {

// Seek and tell errors share one text; a code not listed reads as the generic text with its
// number, e.g. 99 gives "errore dell'archiviatore 99".
QString italian(int code) {
    switch (code) {
    case ZIP_ER_MULTIDISK:
        return QStringLiteral("archivio zip su più dischi, non gestito");
    case ZIP_ER_RENAME:
        return QStringLiteral("impossibile rinominare il file temporaneo");
    case ZIP_ER_CLOSE:
        return QStringLiteral("impossibile chiudere l'archivio zip");
    case ZIP_ER_SEEK:
    case ZIP_ER_TELL:
        return QStringLiteral("errore di posizionamento nel file");
    case ZIP_ER_READ:
        return QStringLiteral("errore di lettura");
    case ZIP_ER_WRITE:
        return QStringLiteral("errore di scrittura");
    case ZIP_ER_CRC:
        return QStringLiteral("dati danneggiati (controllo di integrità fallito)");
    case ZIP_ER_ZIPCLOSED:
        return QStringLiteral("l'archivio zip è già chiuso");
    case ZIP_ER_NOENT:
        return QStringLiteral("file inesistente");
    case ZIP_ER_EXISTS:
        return QStringLiteral("il file esiste già");
    case ZIP_ER_OPEN:
        return QStringLiteral("impossibile aprire il file");
    case ZIP_ER_TMPOPEN:
        return QStringLiteral("impossibile creare il file temporaneo");
    case ZIP_ER_ZLIB:
        return QStringLiteral("errore di compressione");
    case ZIP_ER_MEMORY:
        return QStringLiteral("memoria insufficiente");
    case ZIP_ER_CHANGED:
        return QStringLiteral("voce dell'archivio modificata");
    case ZIP_ER_COMPNOTSUPP:
        return QStringLiteral("metodo di compressione non gestito");
    case ZIP_ER_EOF:
        return QStringLiteral("il file finisce prima del previsto (archivio troncato)");
    case ZIP_ER_INVAL:
        return QStringLiteral("argomento non valido");
    case ZIP_ER_NOZIP:
        return QStringLiteral("il file non è un archivio zip");
    case ZIP_ER_INTERNAL:
        return QStringLiteral("errore interno dell'archiviatore");
    case ZIP_ER_INCONS:
        return QStringLiteral("archivio zip incoerente o danneggiato");
    case ZIP_ER_REMOVE:
        return QStringLiteral("impossibile cancellare il file");
    case ZIP_ER_DELETED:
        return QStringLiteral("voce dell'archivio cancellata");
    case ZIP_ER_ENCRNOTSUPP:
        return QStringLiteral("metodo di cifratura non gestito");
    case ZIP_ER_RDONLY:
        return QStringLiteral("archivio in sola lettura");
    case ZIP_ER_NOPASSWD:
        return QStringLiteral("manca la password");
    case ZIP_ER_WRONGPASSWD:
        return QStringLiteral("password errata");
    case ZIP_ER_OPNOTSUPP:
        return QStringLiteral("operazione non gestita");
    case ZIP_ER_INUSE:
        return QStringLiteral("risorsa in uso");
    case ZIP_ER_COMPRESSED_DATA:
        return QStringLiteral("dati compressi non validi");
    case ZIP_ER_CANCELLED:
        return QStringLiteral("operazione annullata");
    default:
        return QStringLiteral("errore dell'archiviatore %1").arg(code);
    }
}

} // namespace

QString zipErrorText(int zipErrorCode, int systemErrno) {
    if (zipErrorCode == ZIP_ER_OK) {
        // libzip says "No error": only the system's own error, if any, tells what went wrong
        return systemErrno != 0 ? store::systemErrorText(systemErrno)
                                : QStringLiteral("errore sconosciuto dell'archiviatore");
    }
    // The record exists only to get libzip's words and the code's kind: zip_error_fini frees the
    // string that zip_error_strerror built, so the words are copied into a QString before it.
    zip_error_t e;
    zip_error_init(&e);
    zip_error_set(&e, zipErrorCode, systemErrno);
    // An errno counts only for codes libzip classes as system errors: with ZIP_ER_NOZIP and errno
    // 5, fromSystem is false and the errno is left out of the Italian part.
    const bool fromSystem = zip_error_system_type(&e) == ZIP_ET_SYS && systemErrno != 0;
    const QString words = QString::fromLocal8Bit(zip_error_strerror(&e));
    zip_error_fini(&e);
    // A full disk or an exceeded quota (where the platform defines EDQUOT) gets its own wording
    // whatever the zip code, e.g. ZIP_ER_WRITE with ENOSPC.
    if (fromSystem && (systemErrno == ENOSPC
#ifdef EDQUOT
                       || systemErrno == EDQUOT
#endif
                       ))
        return QStringLiteral("disco pieno (%1)").arg(words);
    if (fromSystem) {
        // "errore di scrittura: accesso negato (Write error: Permission denied)"
        return QStringLiteral("%1: %2 (%3)")
            .arg(italian(zipErrorCode), store::systemErrorName(systemErrno), words);
    }
    // A code not of the system kind, or a system one that came without an errno: the Italian text
    // and libzip's words only.
    return QStringLiteral("%1 (%2)").arg(italian(zipErrorCode), words);
}

QString zipErrorText(zip_error* error) {
    // A null record reads as the unknown-archiver error, through the no-error branch with no
    // errno.
    if (!error)
        return zipErrorText(ZIP_ER_OK, 0);
    const int code = zip_error_code_zip(error);
    // The record's second code is passed on only when it is an errno; a code of another kind, such
    // as a zlib one, would otherwise be read as an errno.
    const int sys = zip_error_system_type(error) == ZIP_ET_SYS ? zip_error_code_system(error) : 0;
    return zipErrorText(code, sys);
}
