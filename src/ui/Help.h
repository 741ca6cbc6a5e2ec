#pragma once
#include <QString>
#include <QUrl>
#include <functional>

class QWidget;

// The suite's help: an HTML file whose topics are anchors ("topic10"). Opening a topic shows
// the file at that anchor in a help window of the suite (no web browser needed), or hands the
// URL to the opener a test installs.
namespace Help {
using Opener = std::function<void(const QUrl&)>;

void setHelpFile(const QString& path); // default: Settings::helpFile()
QString helpFile();
QUrl topicUrl(int topic);
void openTopic(int topic);
void setOpener(Opener opener); // empty: the suite's help window again
// The help window while it is open (objectName "FrmAiuto"), else nullptr.
QWidget* window();
} // namespace Help
