/*
 * Keeps result rows in a memory buffer that goes to an unnamed temporary file each time it reaches
 * about 1 MiB, and hands them back by row number. Both append overloads fill cells_ and call
 * write(), which encodes the row and notes in blocks_ the byte offset of every 64th row. Offsets
 * below written_ lie in the file and the rest in the buffer, so read() finds a range's first block
 * through blocks_ and decodes rows from there. The file is only opened by the first flush.
 */
#include "ResultFile.h"

#include "StoreError.h"

#include <QDir>
#include <QString>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

namespace store {

namespace {

// Rows are found by block: where each block of this many rows starts is noted.
constexpr qint64 kBlockRows = 64;
// The buffer goes to the file when it holds this much.
constexpr size_t kFlushBytes = size_t(1) << 20;
// A read back takes at most this many blocks from the file at once.
constexpr qint64 kReadBlocks = 32;

// How a value is written: a tag byte, then 8 bytes for a number, or the length (4 bytes) and
// the bytes of a text.
enum Tag : char { TagNull = 0, TagInteger = 1, TagReal = 2, TagText = 3 };

QString systemText() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

// cells_ gets max(columns, 0) entries, so a negative column count makes every row empty.
ResultFile::ResultFile(int columns) : columns_(columns), cells_(size_t(std::max(columns, 0))) {}

ResultFile::~ResultFile() {
    if (fd_ >= 0)
        ::close(fd_);
}

void ResultFile::create() {
    QByteArray name = QDir(QDir::tempPath())
                          .absoluteFilePath(QStringLiteral("velmora-risultato-XXXXXX"))
                          .toLocal8Bit();
    // mkostemp fills in the XXXXXX of `name` in place, and O_CLOEXEC keeps the descriptor out of
    // programs this process execs.
    fd_ = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd_ < 0)
        throw StoreError(QStringLiteral("Impossibile creare il file temporaneo del risultato "
                                        "della query nella cartella %1 (%2).")
                             .arg(QDir::tempPath(), systemText()));
    ::unlink(name.constData()); // the open file stays, without a name
}

char* ResultFile::room(size_t bytes) {
    // The buffer doubles, but it always gets at least the room asked for and at least kFlushBytes
    // + 4096 bytes. For example, the first 20-byte row grows an empty buffer to 1,052,672 bytes.
    if (used_ + bytes > buffer_.size())
        buffer_.resize(std::max(buffer_.size() * 2, std::max(used_ + bytes, kFlushBytes + 4096)));
    char* p = buffer_.data() + used_;
    used_ += bytes;
    return p;
}

// written_ grows only once all of used_ has gone out. Partial writes and EINTR are retried until
// then.
void ResultFile::flush() {
    if (used_ == 0)
        return;
    if (fd_ < 0)
        create();
    const char* p = buffer_.data();
    size_t left = used_;
    while (left > 0) {
        const ssize_t n = ::write(fd_, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw StoreError(QStringLiteral("Impossibile scrivere il file temporaneo del "
                                            "risultato della query (%1).")
                                 .arg(systemText()));
        p += n;
        left -= size_t(n);
    }
    // From here the buffer starts again at its first byte, which stands for file offset written_.
    written_ += qint64(used_);
    used_ = 0;
}

void ResultFile::append(const QVector<QVariant>& values) {
    // c.text points into these arrays, so they must outlive the loop until write() has copied
    // them.
    QVector<QByteArray> texts(columns_); // the bytes of the row's texts, while it is written
    for (int i = 0; i < columns_; ++i) {
        RawCell& c = cells_[size_t(i)];
        // QVector::value gives an invalid QVariant past the end, so a short `values` stores null
        // in the missing columns.
        const QVariant& v = values.value(i);
        if (!v.isValid() || v.isNull()) {
            c.type = SQLITE_NULL;
            continue;
        }
        switch (v.typeId()) {
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::LongLong:
            c.type = SQLITE_INTEGER;
            c.integer = v.toLongLong();
            break;
        case QMetaType::Double:
            c.type = SQLITE_FLOAT;
            c.real = v.toDouble();
            break;
        default:
            // Dates become yyyy-MM-dd and times HH:mm:ss, without milliseconds. Anything else is
            // stored as its text.
            texts[i] = v.typeId() == QMetaType::QDate ? v.toDate().toString(Qt::ISODate).toUtf8()
                       : v.typeId() == QMetaType::QTime
                           ? v.toTime().toString(QStringLiteral("HH:mm:ss")).toUtf8()
                           : v.toString().toUtf8();
            c.type = SQLITE_TEXT;
            c.text = texts[i].constData();
            c.size = int(texts[i].size());
        }
    }
    write();
}

const RawCell* ResultFile::append(sqlite3_stmt* s) {
    for (int i = 0; i < columns_; ++i) {
        RawCell& c = cells_[size_t(i)];
        // the statement's connection serves one thread: its values are read directly
        sqlite3_value* v = sqlite3_column_value(s, i);
        c.type = sqlite3_value_type(v);
        switch (c.type) {
        case SQLITE_NULL:
            break;
        case SQLITE_INTEGER:
            c.integer = sqlite3_value_int64(v);
            break;
        case SQLITE_FLOAT:
            c.real = sqlite3_value_double(v);
            break;
        default:
            c.type = SQLITE_TEXT; // a blob is kept as its bytes
            c.text = reinterpret_cast<const char*>(sqlite3_value_text(v));
            c.size = sqlite3_value_bytes(v);
            break;
        }
    }
    write();
    return cells_.data();
}

// The flush test comes before the row, so the buffer can go past kFlushBytes by one row. The
// offset noted in blocks_ is where this row will start: rows 0, 64, 128… each open a block.
void ResultFile::write() {
    if (used_ >= kFlushBytes)
        flush();
    if (rows_ % kBlockRows == 0)
        blocks_.push_back(written_ + qint64(used_));
    size_t bytes = 0;
    // Each cell takes 1 byte for null, 9 for an integer or real, and 5 plus the length for text.
    // For example, integer, null, "abc" takes 9 + 1 + 8 = 18 bytes.
    for (const RawCell& c : cells_)
        bytes += c.type == SQLITE_NULL      ? 1
                 : c.type == SQLITE_INTEGER ? 1 + sizeof c.integer
                 : c.type == SQLITE_FLOAT   ? 1 + sizeof c.real
                                            : 1 + sizeof(quint32) + size_t(c.size);
    char* p = room(bytes);
    for (const RawCell& c : cells_) {
        switch (c.type) {
        case SQLITE_NULL:
            *p++ = TagNull;
            break;
        case SQLITE_INTEGER:
            *p++ = TagInteger;
            // Numbers are copied in the machine's own byte order, and read() copies them back the
            // same way.
            std::memcpy(p, &c.integer, sizeof c.integer);
            p += sizeof c.integer;
            break;
        case SQLITE_FLOAT:
            *p++ = TagReal;
            std::memcpy(p, &c.real, sizeof c.real);
            p += sizeof c.real;
            break;
        default: {
            const quint32 n = quint32(c.size);
            *p++ = TagText;
            std::memcpy(p, &n, sizeof n);
            p += sizeof n;
            if (n > 0)
                std::memcpy(p, c.text, n);
            p += n;
            break;
        }
        }
    }
    ++rows_;
}

void ResultFile::read(qint64 from, qint64 count,
                      const std::function<void(qint64, const RawCell*)>& row) {
    // The range is clamped to the rows held. For example, from = 100, count = 50 and 120 rows
    // gives rows 100 to 119; a negative count gives nothing.
    from = std::max<qint64>(from, 0);
    const qint64 end = std::min(from + std::max<qint64>(count, 0), rows_);
    while (from < end) {
        // a few blocks at a time, from the file or from the buffer
        const qint64 first = from / kBlockRows;
        // For from = 100 and end = 120, first and last are both block 1. start is blocks_[1], and
        // stop is blocks_[2] or, failing that, the end of all the data.
        const qint64 last = std::min((end - 1) / kBlockRows, first + kReadBlocks - 1);
        const qint64 start = blocks_[size_t(first)];
        const qint64 stop = last + 1 < qint64(blocks_.size()) ? blocks_[size_t(last + 1)]
                                                              : written_ + qint64(used_);
        const char* p = nullptr;
        // The buffer follows the file, so a chunk starting at or after written_ lies wholly in the
        // buffer.
        if (start >= written_) {
            p = buffer_.data() + (start - written_);
        } else {
            // A chunk that reaches into the buffer is flushed first, so one pread covers it. start
            // and stop are file offsets and stay right after the flush.
            if (stop > written_)
                flush();
            page_.resize(size_t(stop - start));
            size_t got = 0;
            while (got < page_.size()) {
                const ssize_t n = ::pread(fd_, page_.data() + got, page_.size() - got,
                                          off_t(start + qint64(got)));
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    throw StoreError(
                        QStringLiteral("Impossibile leggere il file temporaneo del "
                                       "risultato della query (%1).")
                            .arg(n == 0 ? QStringLiteral("file troncato") : systemText()));
                got += size_t(n);
            }
            p = page_.data();
        }
        const qint64 upTo = std::min(end, (last + 1) * kBlockRows);
        // Only block starts are known, so decoding starts at the block's first row. Rows before
        // `from` (64 to 99 in the example) are decoded but not handed on.
        for (qint64 r = first * kBlockRows; r < upTo; ++r) {
            for (RawCell& c : cells_) {
                c.type = *p++;
                switch (c.type) {
                case TagInteger:
                    std::memcpy(&c.integer, p, sizeof c.integer);
                    p += sizeof c.integer;
                    c.type = SQLITE_INTEGER;
                    break;
                case TagReal:
                    std::memcpy(&c.real, p, sizeof c.real);
                    p += sizeof c.real;
                    c.type = SQLITE_FLOAT;
                    break;
                case TagText: {
                    quint32 n = 0;
                    std::memcpy(&n, p, sizeof n);
                    // The text points into page_ or buffer_, which the next chunk or the next
                    // append may overwrite or move.
                    c.text = p + sizeof n;
                    c.size = int(n);
                    p += sizeof n + n;
                    c.type = SQLITE_TEXT;
                    break;
                }
                // Tag 0, and any other byte, reads back as null.
                default:
                    c.type = SQLITE_NULL;
                    break;
                }
            }
            if (r >= from)
                row(r, cells_.data());
        }
        // The next pass starts on a block boundary, so it finds its block directly in blocks_.
        from = upTo;
    }
}

} // namespace store
