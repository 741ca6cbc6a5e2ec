#pragma once
#include <QMap>
#include <QString>
#include <QStringList>

namespace store {

// A small INI file: sections of KEY=VALUE lines, kept in file order. Saving goes through
// QSaveFile, so a crash never leaves a half-written file behind. A section or a value with a
// control character in it is refused (StoreError): it would not read back as written.
class IniFile {
public:
    explicit IniFile(QString path);
    void load(); // a missing file reads as empty
    void save() const;

    QStringList sections() const { return order_; }
    bool hasSection(const QString& section) const;
    QString value(const QString& section, const QString& key, const QString& fallback = {}) const;
    QStringList entries(const QString& section) const; // "KEY=VALUE" lines in order
    void setEntries(const QString& section, const QStringList& entries);
    void setValue(const QString& section, const QString& key, const QString& value);
    void removeSection(const QString& section);
    QString path() const { return path_; }

private:
    QString findSection(const QString& section) const;
    void refuseControlCharacters(const QString& section, const QStringList& texts) const;
    QString path_;
    QStringList order_;
    QMap<QString, QStringList> data_;
};

} // namespace store
