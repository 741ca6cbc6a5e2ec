#include "Help.h"

#include "foundation/Settings.h"

#include <QDesktopServices>
#include <QFileInfo>

namespace {
QString& file() {
    static QString f;
    return f;
}
Help::Opener& opener() {
    static Help::Opener o;
    return o;
}
} // namespace

namespace Help {

void setHelpFile(const QString& path) {
    file() = path;
}

QString helpFile() {
    return file().isEmpty() ? Settings::helpFile() : file();
}

QUrl topicUrl(int topic) {
    QUrl url = QUrl::fromLocalFile(QFileInfo(helpFile()).absoluteFilePath());
    url.setFragment(QStringLiteral("topic%1").arg(topic));
    return url;
}

void openTopic(int topic) {
    const QUrl url = topicUrl(topic);
    if (opener())
        opener()(url);
    else
        QDesktopServices::openUrl(url);
}

void setOpener(Opener o) {
    opener() = std::move(o);
}

} // namespace Help
