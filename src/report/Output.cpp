/*
 * Writes laid-out pages to report files and checks where such a file may go. writePdf runs the
 * Layout and, from the first page on, paints each page through a QPdfWriter into a FileSink over a
 * PartFile. putInPlace then flushes and syncs that file and renames it over the target. writeFile
 * takes the same route for other kinds of file, with a callback filling the temporary file.
 * targetProblem runs before anything is written and again just before the rename, so a path that
 * changed in between is still refused. dumpPage and dumpReports give the same pages as text.
 */
#include "Output.h"

#include "store/ResolvedPath.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QPainter>
#include <QPdfWriter>
#include <QRandomGenerator>
#include <QTextStream>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace report {

QPageLayout::Orientation qtOrientation(Orientation o) {
    return o == Orientation::Landscape ? QPageLayout::Landscape : QPageLayout::Portrait;
}

namespace {

// The comparison ignores case, so "arial" is mapped too.
QString fontFamily(const QString& family) {
    return family.compare(QLatin1String("Arial"), Qt::CaseInsensitive) == 0
               ? QStringLiteral("Liberation Sans")
               : family;
}

int alignFlags(Align a) {
    switch (a) {
    case Align::Center:
        return Qt::AlignHCenter;
    case Align::Right:
        return Qt::AlignRight;
    default:
        return Qt::AlignLeft;
    }
}

QString num(double v) {
    return QString::number(v, 'f', 2);
}

} // namespace

// Item coordinates and pen widths are millimetres, multiplied by d to give device units. Fonts are
// built once per family, size, bold and italic and reused for the later items of the page. The
// painter's state is saved and restored around the drawing.
void paintPage(QPainter& p, const Page& page, double d) {
    QHash<QString, QFont> fonts;
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    for (const PageItem& it : page.items) {
        switch (it.kind) {
        case PageItem::Kind::Text: {
            // The key joins family, size and two flag letters, e.g. "Arial10BN" for bold upright
            // Arial at 10 points.
            const QString key = it.font.family + QString::number(it.font.size) +
                                QChar(it.font.bold ? 'B' : 'N') + QChar(it.font.italic ? 'I' : 'N');
            auto f = fonts.find(key);
            if (f == fonts.end()) {
                QFont font(fontFamily(it.font.family));
                font.setPointSizeF(it.font.size);
                font.setBold(it.font.bold);
                font.setItalic(it.font.italic);
                f = fonts.insert(key, font);
            }
            p.setFont(f.value());
            p.setPen(it.color);
            QRectF r(it.rect.x() * d, it.rect.y() * d, it.rect.width() * d, it.rect.height() * d);
            int flags = Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip;
            // A text with no width runs from its x to the paper's right edge and is left-aligned
            // whatever its align. TextDontClip lets text longer than its rect show in full.
            if (it.rect.width() <= 0) {
                r.setWidth((page.paper.width() - it.rect.x()) * d);
                flags |= Qt::AlignLeft;
            } else {
                flags |= alignFlags(it.align);
            }
            p.drawText(r, flags, it.text);
            break;
        }
        case PageItem::Kind::Line: {
            p.setPen(QPen(it.color, it.pen * d));
            p.drawLine(QPointF(it.rect.left() * d, it.rect.top() * d),
                       QPointF(it.rect.right() * d, it.rect.bottom() * d));
            break;
        }
        case PageItem::Kind::Frame: {
            p.setPen(QPen(it.color, it.pen * d));
            const QRectF r(it.rect.x() * d, it.rect.y() * d, it.rect.width() * d,
                           it.rect.height() * d);
            // Each side is drawn only when its bit is set, so a frame can be open on any of its
            // sides.
            if (it.sides & SideLeft)
                p.drawLine(r.topLeft(), r.bottomLeft());
            if (it.sides & SideTop)
                p.drawLine(r.topLeft(), r.topRight());
            if (it.sides & SideRight)
                p.drawLine(r.topRight(), r.bottomRight());
            if (it.sides & SideBottom)
                p.drawLine(r.bottomLeft(), r.bottomRight());
            break;
        }
        }
    }
    p.restore();
}

namespace {

QString native(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// `resolved` must already be resolved. The '/' appended to the folder keeps "/data2/x" from
// counting as inside "/data".
bool isWithin(const QString& resolved, const QString& folder) {
    const QString f = store::Paths::resolved(folder);
    return resolved == f || resolved.startsWith(f.endsWith(QLatin1Char('/')) ? f : f + '/');
}

// What the system said when a file could not be made or written, in Italian with its own
// words.
QString writeFailure(int err) {
    const QString words = QString::fromLocal8Bit(std::strerror(err));
    // Each known errno gets an Italian reason followed by the system's text in brackets. ENOSPC
    // and EDQUOT (where defined) share "disco pieno", and an errno of 0 gives the bare message.
    switch (err) {
    case ENAMETOOLONG:
        return QStringLiteral("nome troppo lungo (%1)").arg(words);
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
        return QStringLiteral("disco pieno (%1)").arg(words);
    case EFBIG:
        return QStringLiteral("file troppo grande (%1)").arg(words);
    case EACCES:
    case EPERM:
        return QStringLiteral("accesso negato (%1)").arg(words);
    case EROFS:
        return QStringLiteral("disco in sola lettura (%1)").arg(words);
    case EIO:
        return QStringLiteral("errore di scrittura sul disco (%1)").arg(words);
    default:
        return err == 0 ? QStringLiteral("errore di scrittura")
                        : QStringLiteral("errore di scrittura (%1)").arg(words);
    }
}

// The default kind. An existing file counts as a PDF when it starts with "%PDF"; its suffix is not
// read because the magic is set.
const FileKind kPdf{QStringLiteral("file PDF"), QByteArray("%PDF"), QString()};

// The reason a report cannot go to `path`; *create is set when its folder is the one that
// may be created.
QString targetProblem(const QString& path, const OutputRules& rules, bool* create,
                      const FileKind& kind = kPdf) {
    *create = false;
    if (path.trimmed().isEmpty())
        return QStringLiteral("Indicare il %1 da scrivere.").arg(kind.label);
    // The path is made absolute first, so a relative path is checked against the working folder.
    const QFileInfo fi(QFileInfo(path).absoluteFilePath());
    const QString name = fi.fileName();
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return QStringLiteral("%1 non è il nome di un file: indicare il %2 da scrivere.")
            .arg(native(path), kind.label);
    const QString folder = fi.absolutePath();
    // Links in the folder are followed but the final name is kept as given, so the refused-folder
    // test sees where the file really lands, while a link at the name itself is caught below.
    const QString real = store::Paths::resolved(folder) + QLatin1Char('/') + name;
    for (const OutputRules::Refused& r : rules.refused)
        if (isWithin(real, r.folder))
            return QStringLiteral("Il file %1 è nella cartella %2 (%3): lì non si scrivono "
                                  "stampe. Indicare un file in un'altra cartella.")
                .arg(native(path), r.label, native(store::Paths::resolved(r.folder)));
    // This test comes before exists(), which would follow the link.
    if (fi.isSymLink())
        return QStringLiteral("%1 è un collegamento simbolico: le stampe si scrivono solo su un "
                              "file vero e proprio.")
            .arg(native(path));
    if (fi.exists()) {
        if (fi.isDir())
            return QStringLiteral("%1 è una cartella: indicare il nome del %2 da scrivere.")
                .arg(native(path), kind.label);
        if (!fi.isFile())
            return QStringLiteral("%1 non è un file ordinario: non viene sostituito.")
                .arg(native(path));
        QFile existing(fi.absoluteFilePath());
        if (!existing.open(QIODevice::ReadOnly))
            return QStringLiteral("Il file %1 esiste e non si può leggere: non viene sostituito.")
                .arg(native(path));
        // With a magic, the first bytes must equal it, so an empty existing file never passes as a
        // PDF. Without one, the name must end with the suffix, ignoring case.
        const bool same = kind.magic.isEmpty() ? name.endsWith(kind.suffix, Qt::CaseInsensitive)
                                               : existing.read(kind.magic.size()) == kind.magic;
        if (!same)
            return QStringLiteral("Il file %1 esiste e non è un %2: non viene sostituito.")
                .arg(native(path), kind.label);
    }
    const QFileInfo dir(folder);
    // A dangling link used as the folder is refused here. A missing folder is accepted only when
    // it resolves to the same place as rules.creatable, and then *create is set and no problem is
    // returned.
    if (dir.isSymLink() && !dir.exists())
        return QStringLiteral("%1 non è una cartella.").arg(native(folder));
    if (!dir.exists()) {
        if (!rules.creatable.isEmpty() &&
            store::Paths::resolved(folder) == store::Paths::resolved(rules.creatable)) {
            *create = true;
            return {};
        }
        return QStringLiteral("La cartella %1 non esiste: il file %2 non è stato scritto.")
            .arg(native(folder), name);
    }
    if (!dir.isDir())
        return QStringLiteral("%1 non è una cartella.").arg(native(folder));
    return {};
}

// The PDF writer's device: the open temporary file, written straight through its descriptor
// with a buffer of its own, so that the first failure of the system (a full disk above all)
// is kept with its errno instead of being lost in a buffered QFile.
class FileSink : public QIODevice {
public:
    explicit FileSink(int fd) : fd_(fd) {}
    ~FileSink() override { FileSink::close(); }
    int failure() const { return errno_; }
    // Writes the buffer in a loop, retrying after EINTR and stopping at any other error, which is
    // kept in errno_ from then on. The buffer is cleared either way.
    bool flushAll() {
        const char* p = buffer_.constData();
        qint64 left = buffer_.size();
        while (left > 0 && errno_ == 0) {
            const ssize_t n = ::write(fd_, p, size_t(left));
            if (n < 0) {
                if (errno != EINTR)
                    errno_ = errno;
                continue;
            }
            p += n;
            left -= n;
        }
        buffer_.clear();
        return errno_ == 0;
    }
    // Buffered bytes are written before the descriptor moves; otherwise they would land at the new
    // offset.
    bool seek(qint64 pos) override {
        if (!flushAll())
            return false;
        if (::lseek(fd_, pos, SEEK_SET) < 0) {
            errno_ = errno;
            return false;
        }
        return QIODevice::seek(pos);
    }
    void close() override {
        if (isOpen())
            flushAll();
        QIODevice::close();
    }

protected:
    // The device is write-only: every read fails.
    qint64 readData(char*, qint64) override { return -1; }
    // After a recorded failure, every write returns -1. Data is gathered until the buffer reaches
    // 64 KiB and then written out.
    qint64 writeData(const char* data, qint64 len) override {
        if (errno_ != 0)
            return -1;
        buffer_.append(data, len);
        if (buffer_.size() >= (1 << 16) && !flushAll())
            return -1;
        return len;
    }

private:
    int fd_;
    int errno_ = 0;
    QByteArray buffer_;
};

// The file a report is written into before it takes its place: ".<name>.XXXXXX" in the
// target's folder, made new by this run (never an existing file, never through a link), and
// removed again unless it was put in place.
class PartFile {
public:
    PartFile() = default;
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;
    // Closes the descriptor and, unless keep() was called, removes the file by its name.
    ~PartFile() {
        if (fd_ >= 0)
            ::close(fd_);
        if (!kept_ && !path_.isEmpty())
            ::unlink(QFile::encodeName(path_).constData());
    }
    // false with the errno in *err when no such file can be made
    bool create(const QString& folder, const QString& name, int* err) {
        static const char kChars[] =
            "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
        // Tries up to 100 random six-character names made of the 62 letters and digits. O_EXCL and
        // O_NOFOLLOW make open fail on any existing name or link. Only EEXIST leads to another
        // try, and after 100 clashes the result is EEXIST. The file starts with mode 0600.
        for (int attempt = 0; attempt < 100; ++attempt) {
            QString suffix;
            for (int i = 0; i < 6; ++i)
                suffix += QLatin1Char(kChars[QRandomGenerator::global()->bounded(62)]);
            const QString candidate =
                QDir(folder).absoluteFilePath(QStringLiteral(".%1.%2").arg(name, suffix));
            const int fd = ::open(QFile::encodeName(candidate).constData(),
                                  O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
            if (fd >= 0) {
                fd_ = fd;
                path_ = candidate;
                return true;
            }
            if (errno != EEXIST) {
                *err = errno;
                return false;
            }
        }
        *err = EEXIST;
        return false;
    }
    int handle() const { return fd_; }
    QString fileName() const { return path_; }
    void keep() { kept_ = true; }

private:
    int fd_ = -1;
    QString path_;
    bool kept_ = false;
};

// Puts the whole temporary file in the place of `path`: its contents on the disk first, then
// one rename, which replaces the previous PDF in a single step.
QString putInPlace(PartFile& part, FileSink& sink, const QString& path, const OutputRules& rules) {
    if (!sink.flushAll())
        return QStringLiteral("Impossibile scrivere il file %1: %2.")
            .arg(native(path), writeFailure(sink.failure()));
    // umask can only be read by setting it, so it is set to 0 and put back. The file then gets
    // 0666 less the umask instead of the 0600 it was made with.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(part.handle(), 0666 & ~mask);
    // The data is synced before the rename, so the name never points at a file whose bytes are not
    // yet on disk.
    if (::fsync(part.handle()) != 0)
        return QStringLiteral("Impossibile scrivere il file %1: %2.")
            .arg(native(path), writeFailure(errno));
    // what may have appeared at the path meanwhile is looked at again
    bool create = false;
    const QString problem = targetProblem(path, rules, &create);
    if (!problem.isEmpty())
        return problem;
    // rename replaces whatever is at the path in one step. The temporary file is in the same
    // folder, so the rename stays on one file system.
    if (::rename(QFile::encodeName(part.fileName()).constData(),
                 QFile::encodeName(path).constData()) != 0)
        return QStringLiteral("Impossibile scrivere il file %1: %2.")
            .arg(native(path), writeFailure(errno));
    // keep() comes right after the rename because the temporary name no longer exists. The folder
    // is then synced so that the rename itself lasts; a failure to open or sync the folder is
    // ignored.
    part.keep();
    const int dir =
        ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return {};
}

} // namespace

QString fileTargetProblem(const QString& path, const FileKind& kind, const OutputRules& rules) {
    bool create = false;
    return targetProblem(path, rules, &create, kind);
}

// Follows the steps of writePdf and putInPlace, but the callback writes by file name while the
// PartFile descriptor stays open. No FileSink is used, so errors come from the callback, fsync or
// rename, and the folder is not synced after the rename.
bool writeFile(const QString& path, const FileKind& kind,
               const std::function<QString(const QString&)>& write, QString* error,
               const OutputRules& rules) {
    auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    bool create = false;
    QString problem = targetProblem(path, rules, &create, kind);
    if (!problem.isEmpty())
        return fail(problem);
    const QString target = QFileInfo(path).absoluteFilePath();
    const QString folder = QFileInfo(target).absolutePath();
    // create comes only from the first check, so the one folder ever made is the rules.creatable
    // one.
    if (create && !QDir().mkpath(folder))
        return fail(QStringLiteral("Impossibile creare la cartella %1.").arg(native(folder)));
    PartFile part;
    int err = 0;
    if (!part.create(folder, QFileInfo(target).fileName(), &err))
        return fail(QStringLiteral("Impossibile scrivere nella cartella %1: %2.")
                        .arg(native(folder), writeFailure(err)));
    problem = write(part.fileName());
    if (!problem.isEmpty())
        return fail(problem);
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(part.handle(), 0666 & ~mask);
    if (::fsync(part.handle()) != 0)
        return fail(QStringLiteral("Impossibile scrivere il file %1: %2.")
                        .arg(native(path), writeFailure(errno)));
    // what may have appeared at the path meanwhile is looked at again
    problem = targetProblem(path, rules, &create, kind);
    if (!problem.isEmpty())
        return fail(problem);
    if (::rename(QFile::encodeName(part.fileName()).constData(),
                 QFile::encodeName(target).constData()) != 0)
        return fail(QStringLiteral("Impossibile scrivere il file %1: %2.")
                        .arg(native(path), writeFailure(errno)));
    part.keep();
    return true;
}

QString pdfTargetProblem(const QString& path, const OutputRules& rules) {
    bool create = false;
    return targetProblem(path, rules, &create);
}

// Makes the folder only when the checks pass and name it as the creatable one; otherwise gives the
// checks' result unchanged.
QString preparePdfTarget(const QString& path, const OutputRules& rules) {
    bool create = false;
    const QString problem = targetProblem(path, rules, &create);
    if (!problem.isEmpty() || !create)
        return problem;
    const QString folder = QFileInfo(QFileInfo(path).absoluteFilePath()).absolutePath();
    if (!QDir().mkpath(folder))
        return QStringLiteral("Impossibile creare la cartella %1.").arg(native(folder));
    return {};
}

bool writePdf(const QVector<Report*>& reports, const QString& path, int* pages, QString* error,
              const OutputRules& rules) {
    bool create = false;
    QString failure = targetProblem(path, rules, &create);
    // When the first check fails, no layout runs, pages is 0 and nothing is touched.
    if (!failure.isEmpty()) {
        if (pages)
            *pages = 0;
        if (error)
            *error = failure;
        return false;
    }
    const QString target = QFileInfo(path).absoluteFilePath();
    const QString folder = QFileInfo(target).absolutePath();
    std::unique_ptr<PartFile> part;
    std::unique_ptr<FileSink> sink;
    std::unique_ptr<QPdfWriter> writer;
    QPainter painter;
    // The lambda does all the writing, one page at a time. After a failure it returns at once for
    // the rest of the pages while Layout still runs to the end, so n counts laid-out pages, not
    // written ones.
    const int n = Layout::run(reports, [&](const Page& page) {
        if (!failure.isEmpty())
            return;
        if (!writer) {
            // the file is begun with the first page: nothing to print, nothing written
            if (create && !QDir().mkpath(folder)) {
                failure = QStringLiteral("Impossibile creare la cartella %1.").arg(native(folder));
                return;
            }
            part = std::make_unique<PartFile>();
            int err = 0;
            if (!part->create(folder, QFileInfo(target).fileName(), &err)) {
                failure = QStringLiteral("Impossibile scrivere nella cartella %1: %2.")
                              .arg(native(folder), writeFailure(err));
                return;
            }
            sink = std::make_unique<FileSink>(part->handle());
            sink->open(QIODevice::WriteOnly);
            writer = std::make_unique<QPdfWriter>(sink.get());
            // At 600 dots per inch, the d passed to paintPage is 600 / 25.4 ≈ 23.62 dots per
            // millimetre.
            writer->setResolution(600);
            writer->setCreator(creatorName());
            writer->setTitle(jobName(reports));
            writer->setPageSize(QPageSize(QPageSize::A4));
            writer->setPageOrientation(qtOrientation(page.orientation));
            // A4 with no margins puts the device origin at the paper's corner, as paintPage
            // expects. The orientation is set again for each later page before newPage.
            writer->setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
            if (!painter.begin(writer.get())) {
                failure = QStringLiteral("Impossibile scrivere il file %1.").arg(native(path));
                return;
            }
        } else {
            writer->setPageOrientation(qtOrientation(page.orientation));
            writer->newPage();
        }
        paintPage(painter, page, writer->resolution() / 25.4);
    });
    // The painter is ended and the writer destroyed before putInPlace, so everything they write
    // has reached the sink before its buffer is flushed.
    if (painter.isActive())
        painter.end();
    writer.reset();
    if (failure.isEmpty() && part)
        failure = putInPlace(*part, *sink, target, rules);
    // The sink goes before the part, so the flush in its close still has an open descriptor.
    sink.reset();
    part.reset(); // an unfinished file goes with it; nothing else is removed
    if (pages)
        *pages = failure.isEmpty() ? n : 0;
    if (!failure.isEmpty()) {
        if (error)
            *error = failure;
        return false;
    }
    return true;
}

// The desk follows "cassa" and the date is written as yyyy-MM-dd.
QString documentName(const QString& report, const QString& desk, const QDate& date) {
    return QStringLiteral("%1-cassa%2-%3")
        .arg(report, desk, date.toString(QStringLiteral("yyyy-MM-dd")));
}

QString jobName(const QVector<Report*>& reports) {
    for (const Report* r : reports)
        if (!r->documentName.isEmpty())
            return r->documentName;
    // An empty list gives an empty name.
    return reports.isEmpty() ? QString() : reports.first()->name;
}

QString creatorName() {
    return QStringLiteral("Velmora");
}

QString pdfFileName(const QString& folder, const QString& report, const QString& desk,
                    const QDate& date) {
    return pdfFileName(folder, documentName(report, desk, date));
}

QString pdfFileName(const QString& folder, const QString& base) {
    const QDir dir(folder);
    QString path = dir.absoluteFilePath(base + QStringLiteral(".pdf"));
    // Numbering starts at 2: "base.pdf", then "base-2.pdf", "base-3.pdf" and so on. A dangling
    // link counts as taken just like an existing file. The name is only free when checked; nothing
    // is reserved.
    for (int i = 2; QFileInfo::exists(path) || QFileInfo(path).isSymLink(); ++i)
        path = dir.absoluteFilePath(QStringLiteral("%1-%2.pdf").arg(base).arg(i));
    return path;
}

QString dumpPage(const Page& page) {
    QString out;
    QTextStream s(&out);
    // Millimetres with two decimals. A text's colour is written only when it is not black, and a
    // frame's sides are written as the letters L, T, R and B.
    s << "== pagina " << page.number << " (" << page.report << ", " << num(page.paper.width())
      << " x " << num(page.paper.height()) << " mm)\n";
    auto sides = [](int m) {
        QString t;
        if (m & SideLeft)
            t += QLatin1Char('L');
        if (m & SideTop)
            t += QLatin1Char('T');
        if (m & SideRight)
            t += QLatin1Char('R');
        if (m & SideBottom)
            t += QLatin1Char('B');
        return t;
    };
    for (const PageItem& it : page.items) {
        switch (it.kind) {
        case PageItem::Kind::Text:
            s << "testo  " << num(it.rect.x()) << ' ' << num(it.rect.y()) << " w "
              << num(it.rect.width()) << "  " << it.font.family << ' ' << it.font.size
              << (it.font.bold ? " grassetto" : "")
              << (it.align == Align::Right    ? " destra"
                  : it.align == Align::Center ? " centro"
                                              : " sinistra");
            if (it.color != QColor(Qt::black))
                s << ' ' << it.color.name();
            s << "  \"" << it.text << "\"\n";
            break;
        case PageItem::Kind::Line:
            s << "linea  " << num(it.rect.left()) << ' ' << num(it.rect.top()) << " -> "
              << num(it.rect.right()) << ' ' << num(it.rect.bottom()) << '\n';
            break;
        case PageItem::Kind::Frame:
            s << "cornice " << num(it.rect.x()) << ' ' << num(it.rect.y()) << ' '
              << num(it.rect.width()) << " x " << num(it.rect.height()) << ' ' << sides(it.sides)
              << '\n';
            break;
        }
    }
    return out;
}

QString dumpReports(const QVector<Report*>& reports) {
    QString out;
    // Runs the same Layout as writePdf, so the text follows the same pages a PDF of these reports
    // would hold.
    Layout::run(reports, [&out](const Page& p) { out += dumpPage(p); });
    return out;
}

} // namespace report
