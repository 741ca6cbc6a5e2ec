/*
 * Checks a zip archive before a restore and then unpacks it. inspect walks every entry and keeps
 * only plain files of known tables, each table once, with declared sizes, no encryption and a
 * supported compression method, reporting every rejected entry. sizeProblems weighs the kept
 * entries against per-entry, total, ratio and free-space limits. unpack reopens the archive and
 * writes each kept entry, found again by its index, into a folder. Both inspect and unpack open
 * the archive through Zip, which discards the handle when it goes out of scope.
 */
#include "RestoreArchive.h"

#include "store/AliasOps.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QLocale>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

namespace RestoreArchive {

namespace {

// A table file of this suite: a cash book of many years stays far below these.
constexpr quint64 kMaxEntryBytes = quint64(2) << 30;
// These are 2 GiB for one entry and 8 GiB for all entries together.
constexpr quint64 kMaxTotalBytes = quint64(8) << 30;
// Deflate shrinks a table file a few times; an entry that grows a hundredfold and more is
// an archive made to fill the disk (small files, mostly empty pages, may well do so).
constexpr quint64 kRatioFromBytes = quint64(16) << 20;
// The ratio is only checked above 16 MiB. For example, 20 MiB unpacked from 200 KiB gives 20971520
// / 204800 = 102, which is at least 100, so it is flagged.
constexpr quint64 kMaxRatio = 100;
// room kept free beside the unpacked files
constexpr quint64 kSpareBytes = quint64(16) << 20;

QString bytes(quint64 n) {
    // Sizes are formatted with the Italian locale, so every message uses the same language as the
    // rest of the text.
    return QLocale(QLocale::Italian, QLocale::Italy).formattedDataSize(qint64(n));
}

QString systemText(int err) {
    // The strerror text is in the locale's encoding, and ENOSPC and EDQUOT are both shown as a
    // full disk.
    const QString words = QString::fromLocal8Bit(std::strerror(err));
    if (err == ENOSPC || err == EDQUOT)
        return QStringLiteral("disco pieno (%1)").arg(words);
    return words;
}

// libzip's error in Italian, with libzip's own words after it; a full disk named as such.
QString zipText(zip_error_t* e) {
    // libzip's own error code picks the Italian text, and the system errno beside it is used only
    // to spot a full disk.
    const int code = zip_error_code_zip(e);
    const int sys = zip_error_code_system(e);
    QString it;
    switch (code) {
    case ZIP_ER_NOZIP:
        it = QStringLiteral("non è un archivio zip");
        break;
    case ZIP_ER_NOENT:
        it = QStringLiteral("il file non esiste");
        break;
    case ZIP_ER_OPEN:
        it = QStringLiteral("il file non si apre");
        break;
    case ZIP_ER_READ:
    case ZIP_ER_SEEK:
    case ZIP_ER_TELL:
        it = QStringLiteral("errore di lettura del file");
        break;
    case ZIP_ER_WRITE:
        it = QStringLiteral("errore di scrittura");
        break;
    case ZIP_ER_CRC:
        it = QStringLiteral("i dati di una voce non corrispondono al loro codice di controllo");
        break;
    case ZIP_ER_ZLIB:
    case ZIP_ER_COMPRESSED_DATA:
        it = QStringLiteral("i dati compressi sono danneggiati");
        break;
    case ZIP_ER_EOF:
        it = QStringLiteral("l'archivio finisce prima del previsto");
        break;
    case ZIP_ER_INCONS:
        it = QStringLiteral("l'archivio è incoerente o danneggiato");
        break;
    case ZIP_ER_MULTIDISK:
        it = QStringLiteral("l'archivio è diviso su più dischi");
        break;
    case ZIP_ER_MEMORY:
        it = QStringLiteral("memoria insufficiente");
        break;
    case ZIP_ER_COMPNOTSUPP:
        it = QStringLiteral("metodo di compressione non supportato");
        break;
    case ZIP_ER_ENCRNOTSUPP:
    case ZIP_ER_NOPASSWD:
    case ZIP_ER_WRONGPASSWD:
        it = QStringLiteral("l'archivio è cifrato");
        break;
    default:
        it = QStringLiteral("errore della libreria zip");
    }
    // A full disk overrides the Italian text, but libzip's own words still follow in parentheses.
    if (sys == ENOSPC || sys == EDQUOT)
        it = QStringLiteral("disco pieno");
    // With ZIP_ER_OK, libzip's words are not appended.
    if (code == ZIP_ER_OK)
        return it;
    return QStringLiteral("%1 (%2)").arg(it, QString::fromUtf8(zip_error_strerror(e)));
}

// zip_open reports only an int code, so it is wrapped in a zip_error_t long enough to reuse the
// text above, then freed.
QString zipText(int code) {
    zip_error_t e;
    zip_error_init_with_code(&e, code);
    const QString t = zipText(&e);
    zip_error_fini(&e);
    return t;
}

// The archive opened for reading, closed when it goes.
struct Zip {
    explicit Zip(const QString& path) {
        int code = 0;
        // ZIP_CHECKCONS asks libzip for extra consistency checks when opening; on failure za stays
        // null and error holds the reason.
        za = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
        if (!za)
            error = zipText(code);
    }
    // The class cannot be copied, so the handle is discarded exactly once.
    Zip(const Zip&) = delete;
    Zip& operator=(const Zip&) = delete;
    ~Zip() {
        if (za)
            zip_discard(za);
    }
    zip_t* za = nullptr;
    QString error;
};

// The entry's kind from the attributes the packing system kept: empty for a plain file.
QString notAFile(zip_t* za, zip_uint64_t i, const QByteArray& raw) {
    // A trailing slash marks a folder whatever the attributes say.
    if (raw.endsWith('/'))
        return QStringLiteral("è una cartella");
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(za, i, 0, &opsys, &attributes) != 0)
        return QStringLiteral("attributi illeggibili");
    if (opsys == ZIP_OPSYS_UNIX) {
        // With Unix as the packing system, the file mode sits in the upper 16 bits of the external
        // attributes.
        const mode_t mode = mode_t(attributes >> 16);
        if (S_ISLNK(mode))
            return QStringLiteral("è un collegamento simbolico");
        if (S_ISDIR(mode))
            return QStringLiteral("è una cartella");
        // A mode with no type bits is accepted as a plain file; any other type must be a regular
        // file.
        if ((mode & S_IFMT) != 0 && !S_ISREG(mode))
            return QStringLiteral("non è un file ordinario");
    } else if (attributes & 0x10) { // the DOS folder attribute
        return QStringLiteral("è una cartella");
    }
    return {};
}

// Loops over partial writes and retries a write interrupted by a signal. A write that returns 0
// counts as failure, so the loop cannot spin.
bool writeAll(int fd, const char* data, qint64 size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= n;
    }
    return true;
}

} // namespace

// A newline becomes \n, and other C0 controls and DEL become \x followed by two hex digits (a tab
// shows as \x09). Everything else is kept as is.
QString shown(const QString& name) {
    QString out;
    for (const QChar c : name) {
        if (c == '\n')
            out += QStringLiteral("\\n");
        else if (c.unicode() < 32 || c.unicode() == 127)
            out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

Contents inspect(const QString& archive, const QStringList& tables, const QStringList& required) {
    Contents c;
    Zip z(archive);
    if (!z.za) {
        c.error = z.error;
        return c;
    }
    // Keys are lower-cased, so two spellings of one table that differ only in case count as a
    // duplicate.
    QHash<QString, QString> seen; // table, lower case -> name in the archive
    const zip_int64_t n = zip_get_num_entries(z.za, 0);
    for (zip_int64_t k = 0; k < n; ++k) {
        const zip_uint64_t i = zip_uint64_t(k);
        // ZIP_FL_ENC_RAW returns the name bytes as stored, with no code-page conversion, and they
        // are then read as UTF-8.
        const char* rawName = zip_get_name(z.za, i, ZIP_FL_ENC_RAW);
        const QByteArray raw = rawName ? QByteArray(rawName) : QByteArray();
        const QString name = QString::fromUtf8(raw);
        const QString label = QStringLiteral("«%1»").arg(shown(name));
        // plain printable ASCII: no spelling of a table's name needs more
        bool ascii = !raw.isEmpty();
        for (const char ch : raw)
            ascii = ascii && ch > ' ' && ch < 127;
        const QString table = ascii ? store::AliasOps::tableOfFile(name, tables) : QString();
        const QString kind = notAFile(z.za, i, raw);
        if (!kind.isEmpty()) {
            c.problems << QStringLiteral("%1: nome non ammesso (%2)").arg(label, kind);
            continue;
        }
        if (table.isEmpty()) {
            c.problems << QStringLiteral("%1: nome non ammesso (non è il file di una tabella di "
                                         "Ledora)")
                              .arg(label);
            continue;
        }
        // The first entry for a table stays, and each later one is reported alongside the first
        // name.
        if (seen.contains(table.toLower())) {
            c.problems << QStringLiteral("«%1» e %2: la tabella %3 compare due volte")
                              .arg(seen.value(table.toLower()), label, table);
            continue;
        }
        // The table counts as seen before its stat is checked, so an entry rejected below is not
        // also reported as missing.
        seen.insert(table.toLower(), name);
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(z.za, i, 0, &st) != 0) {
            c.problems << QStringLiteral("%1: %2").arg(label, zipText(zip_get_error(z.za)));
            continue;
        }
        // Both sizes are needed later: sizeProblems needs the compressed size for the ratio, and
        // unpack needs the size to bound its reads.
        if (!(st.valid & ZIP_STAT_SIZE) || !(st.valid & ZIP_STAT_COMP_SIZE)) {
            c.problems << QStringLiteral("%1: l'archivio non ne dichiara la dimensione").arg(label);
            continue;
        }
        // Encryption is caught here only when libzip reports the method; otherwise it surfaces
        // when the entry is opened in unpack.
        if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE) {
            c.problems << QStringLiteral("%1: la voce è cifrata").arg(label);
            continue;
        }
        if ((st.valid & ZIP_STAT_COMP_METHOD) &&
            !zip_compression_method_supported(st.comp_method, 0)) {
            c.problems << QStringLiteral("%1: metodo di compressione non supportato").arg(label);
            continue;
        }
        // The index lets unpack open this same entry again without searching by name.
        c.entries.append({i, name, table, st.size, st.comp_size});
    }
    // Required tables are matched case-insensitively against the kept names, which include entries
    // rejected after the stat.
    for (const QString& t : required)
        if (!seen.contains(t.toLower()))
            c.problems << QStringLiteral("%1: tabella mancante nell'archivio").arg(t);
    return c;
}

// A negative freeBytes means the free space is unknown and skips the disk check. For example, a
// 100 MiB total plus the 16 MiB spare against 110 MiB free is too much.
QStringList sizeProblems(const QVector<Entry>& entries, qint64 freeBytes) {
    QStringList problems;
    quint64 total = 0;
    for (const Entry& e : entries) {
        total += e.size;
        // An entry over the per-entry limit is not also ratio-checked, so it gets one message.
        if (e.size > kMaxEntryBytes)
            problems << QStringLiteral("«%1»: estratto occuperebbe %2, oltre il limite di %3 per "
                                       "una tabella")
                            .arg(e.name, bytes(e.size), bytes(kMaxEntryBytes));
        else if (e.size > kRatioFromBytes && e.size / qMax<quint64>(e.compressed, 1) >= kMaxRatio)
            problems << QStringLiteral("«%1»: da %2 compressi diventerebbe %3, una compressione "
                                       "che nessun file di tabella raggiunge")
                            .arg(e.name, bytes(e.compressed), bytes(e.size));
    }
    // When the total is over its limit, the free-space message is not added.
    if (total > kMaxTotalBytes)
        problems << QStringLiteral("estratto l'archivio occuperebbe %1, oltre il limite di %2")
                        .arg(bytes(total), bytes(kMaxTotalBytes));
    else if (freeBytes >= 0 && total + kSpareBytes > quint64(freeBytes))
        problems << QStringLiteral("estratto l'archivio occuperebbe %1, e sul disco restano %2 "
                                   "liberi: disco pieno")
                        .arg(bytes(total), bytes(quint64(freeBytes)));
    return problems;
}

// Stops at the first failure; files already written stay in dir for the caller to handle.
QString unpack(const QString& archive, const QVector<Entry>& entries, const QString& dir) {
    Zip z(archive);
    if (!z.za)
        return QStringLiteral("l'archivio %1 non si apre: %2").arg(archive, z.error);
    // One 64 KiB buffer is reused for every read.
    QByteArray buf(1 << 16, Qt::Uninitialized);
    for (const Entry& e : entries) {
        const QString path = QDir(dir).absoluteFilePath(e.name);
        zip_file_t* zf = zip_fopen_index(z.za, e.index, 0);
        if (!zf)
            return QStringLiteral("«%1»: la voce non si legge: %2")
                .arg(e.name, zipText(zip_get_error(z.za)));
        // O_EXCL fails if the file already exists, and O_NOFOLLOW refuses a symbolic link as the
        // last path component, so nothing already in dir is overwritten or followed.
        const int fd = ::open(QFile::encodeName(path).constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0) {
            // errno is saved because zip_fclose may change it.
            const int err = errno;
            zip_fclose(zf);
            return QStringLiteral("impossibile scrivere %1: %2").arg(path, systemText(err));
        }
        QString error;
        quint64 got = 0;
        for (;;) {
            const zip_int64_t n = zip_fread(zf, buf.data(), zip_uint64_t(buf.size()));
            if (n < 0) {
                error = QStringLiteral("«%1»: la voce non si legge per intero: %2")
                            .arg(e.name, zipText(zip_file_get_error(zf)));
                break;
            }
            if (n == 0)
                break;
            got += quint64(n);
            // This is checked before writing, so no byte beyond the declared size reaches the
            // disk.
            if (got > e.size) {
                error = QStringLiteral("«%1»: la voce contiene più dei %2 che dichiara")
                            .arg(e.name, bytes(e.size));
                break;
            }
            if (!writeAll(fd, buf.constData(), n)) {
                // errno here is the one left by the failed write inside writeAll.
                error = QStringLiteral("impossibile scrivere %1: %2").arg(path, systemText(errno));
                break;
            }
        }
        // An entry shorter than it declares is only detected once reading ends.
        if (error.isEmpty() && got != e.size)
            error = QStringLiteral("«%1»: la voce contiene meno dei %2 che dichiara")
                        .arg(e.name, bytes(e.size));
        // The file is synced only when everything else succeeded. The descriptor and the entry are
        // closed on every path before returning.
        if (error.isEmpty() && ::fsync(fd) != 0)
            error = QStringLiteral("impossibile scrivere %1: %2").arg(path, systemText(errno));
        ::close(fd);
        zip_fclose(zf);
        if (!error.isEmpty())
            return error;
    }
    return {};
}

} // namespace RestoreArchive
