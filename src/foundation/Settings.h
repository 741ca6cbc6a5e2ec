#pragma once
#include <QString>

// Workstation settings beyond the aliases (velmora.ini beside the alias registry):
// HelpFile, SerialDevice<N> for COM number N, PdfDir, and the like.
namespace Settings {
QString path();
QString value(const QString& key, const QString& fallback = {});
void setValue(const QString& key, const QString& value);
QString helpFile();                  // the suite's HTML help
QString serialDevice(int comNumber); // default /dev/ttyS{N-1}
QString pdfDir(); // where the PDF-file printer writes: PdfDir, else Documents, else home
} // namespace Settings
