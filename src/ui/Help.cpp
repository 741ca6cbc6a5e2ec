/*
 * Keeps the help file path, an optional opener and the one help window in function-local statics,
 * so each is built on first use and shared by every caller. openTopic builds a local-file URL for
 * the set or settings-supplied file with a "topicN" fragment. It hands that URL to the installed
 * opener or, when none is set, to showInWindow, which reuses a single text browser while it lives.
 */
#include "Help.h"

#include "foundation/Settings.h"

#include <QFileInfo>
#include <QPointer>
#include <QTextBrowser>

namespace {
QString& file() {
    static QString f;
    return f;
}
Help::Opener& opener() {
    static Help::Opener o;
    return o;
}
QPointer<QTextBrowser>& browser() {
    static QPointer<QTextBrowser> b;
    return b;
}

// The help topic in a window of the suite: the shipped HTML read by a text browser.
void showInWindow(const QUrl& url) {
    QPointer<QTextBrowser>& b = browser();
    // The QPointer turns null once WA_DeleteOnClose has deleted a closed window, so the next topic
    // builds a new browser instead of touching a dead one.
    if (!b) {
        b = new QTextBrowser;
        b->setObjectName(QStringLiteral("FrmAiuto"));
        b->setAttribute(Qt::WA_DeleteOnClose);
        b->setWindowTitle(QStringLiteral("Aiuto - Velmora"));
        b->setOpenLinks(true);
        b->setOpenExternalLinks(false);
        b->resize(640, 480);
    }
    // A missing file still opens the window, with a note naming the path; the path is HTML-escaped
    // so it shows as text.
    if (QFileInfo::exists(url.toLocalFile())) {
        b->setSource(url);
        // Scrolls to the fragment, e.g. "topic10" for topicUrl(10).
        b->scrollToAnchor(url.fragment());
    } else {
        b->setHtml(QStringLiteral("<p>La guida non è disponibile: manca il file <b>%1</b>.</p>")
                       .arg(url.toLocalFile().toHtmlEscaped()));
    }
    b->show();
    b->raise();
    b->activateWindow();
}
} // namespace

namespace Help {

void setHelpFile(const QString& path) {
    file() = path;
}

QString helpFile() {
    // An empty override falls back to Settings, so setHelpFile with an empty string restores the
    // default.
    return file().isEmpty() ? Settings::helpFile() : file();
}

QUrl topicUrl(int topic) {
    QUrl url = QUrl::fromLocalFile(QFileInfo(helpFile()).absoluteFilePath());
    url.setFragment(QStringLiteral("topic%1").arg(topic));
    return url;
}

void openTopic(int topic) {
    const QUrl url = topicUrl(topic);
    // An empty std::function tests false, so the window is used after setOpener is passed an empty
    // opener.
    if (opener())
        opener()(url);
    else
        showInWindow(url);
}

void setOpener(Opener o) {
    opener() = std::move(o);
}

QWidget* window() {
    return browser().data();
}

} // namespace Help
