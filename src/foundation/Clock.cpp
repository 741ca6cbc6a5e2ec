/*
 * The suite's clock. A moment fixed with setNow wins, then VELMORA_TODAY, then the system time.
 * The environment is read again on every call.
 */
#include "Clock.h"

#include "store/Format.h"

namespace Clock {

namespace {
QDateTime& fixedMoment() {
    static QDateTime t;
    return t;
}

QDateTime fromEnvironment() {
    const QString env = qEnvironmentVariable("VELMORA_TODAY").trimmed();
    if (env.isEmpty())
        return {};
    QDateTime dt = QDateTime::fromString(env, Qt::ISODate);
    // Only a value with a time part keeps its own time. A bare date takes the real time of day.
    if (dt.isValid() && env.contains('T'))
        return dt;
    const QDate d = store::strToDate(env);
    // A value that cannot be read is ignored, and the real clock is used.
    if (!d.isValid())
        return {};
    return QDateTime(d, QTime::currentTime());
}
} // namespace

void setNow(const QDateTime& fixed) {
    fixedMoment() = fixed;
}

QDateTime now() {
    if (fixedMoment().isValid())
        return fixedMoment();
    const QDateTime env = fromEnvironment();
    if (env.isValid())
        return env;
    return QDateTime::currentDateTime();
}

QDate today() {
    return now().date();
}

} // namespace Clock
