#pragma once
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>

class ProgramLock;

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
        QString program; // file name in the bin folder
        QStringList arguments;
        QString title; // the title the running program holds its lock under
    };
    static QVector<Entry> entries();

    // Takes the menu title's lock for its whole life (the programs look for it).
    explicit MenuWindow(const QString& binDir, QWidget* parent = nullptr);
    ~MenuWindow() override;
    bool ownsLock() const;
    // The programs of the menu running now on this workstation (their titles).
    static QStringList runningPrograms();

    QString binDir() const { return binDir_; }
    // Starts a program detached; replaceable so tests can watch it.
    std::function<bool(const QString& program, const QStringList& args)> launcher;

protected:
    // Closing the menu while programs of it run takes a Yes (No is the default).
    void closeEvent(QCloseEvent* e) override;

private:
    QString binDir_;
    std::unique_ptr<ProgramLock> lock_;
};
