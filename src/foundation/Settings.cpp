/*
 * Loads and saves workstation settings kept in one section of an INI file in the alias registry's
 * configuration folder, and derives a few named settings from it with fallbacks. Each value() and
 * setValue() call loads the file afresh, so nothing is cached between calls.
 */
#include "Settings.h"

#include "store/AliasRegistry.h"
#include "store/IniFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace Settings {

namespace {
const QString kSection = QStringLiteral("Velmora");
}

QString path() {
    return QDir(store::AliasRegistry::configDir()).absoluteFilePath(QStringLiteral("velmora.ini"));
}

QString value(const QString& key, const QString& fallback) {
    store::IniFile ini(path());
    ini.load();
    return ini.value(kSection, key, fallback);
}

void setValue(const QString& key, const QString& v) {
    store::IniFile ini(path());
    ini.load();
    ini.setValue(kSection, key, v);
    ini.save();
}

QString helpFile() {
    QString f = value(QStringLiteral("HelpFile"));
    if (f.isEmpty())
        f = QDir(QCoreApplication::applicationDirPath())
                .absoluteFilePath(QStringLiteral("../share/velmora/help/velmora.html"));
    return f;
}

// COM numbers start at 1 and device numbers at 0: COM1 falls back to /dev/ttyS0, COM3 to
// /dev/ttyS2.
QString serialDevice(int comNumber) {
    return value(QStringLiteral("SerialDevice%1").arg(comNumber),
                 QStringLiteral("/dev/ttyS%1").arg(comNumber - 1));
}

QString pdfDir() {
    QString d = value(QStringLiteral("PdfDir"));
    if (d.isEmpty()) {
        // only the folder set here is created when missing: otherwise one that is there
        d = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        // An unknown Documents location, or one that is not a folder, falls back to the home
        // folder.
        if (d.isEmpty() || !QFileInfo(d).isDir())
            d = QDir::homePath();
    }
    return d;
}

} // namespace Settings
