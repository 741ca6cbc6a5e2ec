#pragma once
#include <QString>
#include <QUrl>
#include <functional>

// The suite's help: an HTML file whose topics are anchors ("topic10"). Opening a topic hands
// the file's URL at that anchor to the desktop's viewer, or to the opener a test installs.
namespace Help {
using Opener = std::function<void(const QUrl&)>;

void setHelpFile(const QString& path); // default: Settings::helpFile()
QString helpFile();
QUrl topicUrl(int topic);
void openTopic(int topic);
void setOpener(Opener opener); // empty: QDesktopServices::openUrl again
} // namespace Help
