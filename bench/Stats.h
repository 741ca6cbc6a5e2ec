#pragma once
// What the benchmarks report of their timings.
#include <QVector>
#include <QtGlobal>
#include <algorithm>

namespace benchstats {

// The middle one of the times: a stall of the disk or of the machine during a few of them
// moves it little, where it can move a total a lot.
inline double median(QVector<qint64> ns) {
    if (ns.isEmpty())
        return 0;
    std::sort(ns.begin(), ns.end());
    const int n = int(ns.size());
    return n % 2 ? double(ns[n / 2]) : (double(ns[n / 2 - 1]) + double(ns[n / 2])) / 2;
}

} // namespace benchstats
