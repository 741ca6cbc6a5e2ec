#pragma once
#include <QWidget>
#include <functional>

class CommandButton;

// Stand-in for the suite's general menu: one button per program of the cash book, each
// starting the program of the same bin folder as a separate process.
class MenuWindow : public QWidget {
    Q_OBJECT
public:
    static const char* const kTitle; // "Velmora - Menu Generale"

    struct Entry {
        QString objectName;
        QString caption;
        QString program;   // file name in the bin folder
        QStringList arguments;
    };
    static QVector<Entry> entries();

    explicit MenuWindow(const QString& binDir, QWidget* parent = nullptr);

    QString binDir() const { return binDir_; }
    // Starts a program detached; replaceable so tests can watch it.
    std::function<bool(const QString& program, const QStringList& args)> launcher;

private:
    QString binDir_;
};
