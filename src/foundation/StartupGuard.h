#pragma once
#include <QString>

// "A program with this title is running" is an exclusive lock held on a file named after the
// title in the runtime folder ($VELMORA_RUNTIME_DIR, else $XDG_RUNTIME_DIR/velmora, else a
// per-user folder under /tmp). A crash releases the lock with the process.
class ProgramLock {
public:
    explicit ProgramLock(const QString& title);
    ~ProgramLock();
    ProgramLock(const ProgramLock&) = delete;
    ProgramLock& operator=(const ProgramLock&) = delete;

    bool acquire(); // false when someone else holds it
    void release();
    bool held() const { return fd_ >= 0; }

    static bool isHeld(const QString& title);
    static QString runtimeDir();
    static QString lockPath(const QString& title);

private:
    QString title_;
    int fd_ = -1;
};
