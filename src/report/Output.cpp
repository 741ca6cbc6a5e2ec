#include "Output.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QPainter>
#include <QPdfWriter>
#include <QTextStream>

namespace report {

QPageLayout::Orientation qtOrientation(Orientation o) {
    return o == Orientation::Landscape ? QPageLayout::Landscape : QPageLayout::Portrait;
}

namespace {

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

void paintPage(QPainter& p, const Page& page, double d) {
    QHash<QString, QFont> fonts;
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    for (const PageItem& it : page.items) {
        switch (it.kind) {
        case PageItem::Kind::Text: {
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

bool writePdf(const QVector<Report*>& reports, const QString& path, int* pages, QString* error) {
    std::unique_ptr<QPdfWriter> writer;
    QPainter painter;
    QString failure;
    const int n = Layout::run(reports, [&](const Page& page) {
        if (!failure.isEmpty())
            return;
        if (!writer) {
            QDir().mkpath(QFileInfo(path).absolutePath());
            writer = std::make_unique<QPdfWriter>(path);
            writer->setResolution(600);
            writer->setCreator(creatorName());
            writer->setTitle(jobName(reports));
            writer->setPageSize(QPageSize(QPageSize::A4));
            writer->setPageOrientation(qtOrientation(page.orientation));
            writer->setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
            if (!painter.begin(writer.get())) {
                failure = QStringLiteral("Impossibile scrivere il file %1.")
                              .arg(QDir::toNativeSeparators(path));
                return;
            }
        } else {
            writer->setPageOrientation(qtOrientation(page.orientation));
            writer->newPage();
        }
        paintPage(painter, page, writer->resolution() / 25.4);
    });
    if (painter.isActive())
        painter.end();
    writer.reset();
    if (pages)
        *pages = failure.isEmpty() ? n : 0;
    if (!failure.isEmpty()) {
        QFile::remove(path);
        if (error)
            *error = failure;
        return false;
    }
    return true;
}

QString documentName(const QString& report, const QString& desk, const QDate& date) {
    return QStringLiteral("%1-cassa%2-%3")
        .arg(report, desk, date.toString(QStringLiteral("yyyy-MM-dd")));
}

QString jobName(const QVector<Report*>& reports) {
    for (const Report* r : reports)
        if (!r->documentName.isEmpty())
            return r->documentName;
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
    dir.mkpath(QStringLiteral(".")); // a folder set up but not there yet
    QString path = dir.absoluteFilePath(base + QStringLiteral(".pdf"));
    for (int i = 2; QFileInfo::exists(path); ++i)
        path = dir.absoluteFilePath(QStringLiteral("%1-%2.pdf").arg(base).arg(i));
    return path;
}

QString dumpPage(const Page& page) {
    QString out;
    QTextStream s(&out);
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
    Layout::run(reports, [&out](const Page& p) { out += dumpPage(p); });
    return out;
}

} // namespace report
