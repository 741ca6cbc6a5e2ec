#pragma once
#include <QtGlobal>

namespace store {

class Connection;

// Counts the engine's work on one connection while it lives: the virtual-machine
// instructions its statements run, in steps of 100. For tests and benchmarks that show an
// operation touches a page of rows and not the whole archive.
class WorkMeter {
public:
    explicit WorkMeter(Connection& conn);
    ~WorkMeter();
    WorkMeter(const WorkMeter&) = delete;
    WorkMeter& operator=(const WorkMeter&) = delete;
    qint64 instructions() const { return ticks_ * kStep; }

private:
    static constexpr int kStep = 100;
    static int tick(void* self);
    Connection& conn_;
    qint64 ticks_ = 0;
};

} // namespace store
