/*
 * Keeps an INI file as an ordered list of section names plus, per section, its raw KEY=VALUE
 * lines, so saving writes sections in the order they were read or added. load replaces whatever
 * was held before. Lookups of sections and keys ignore case but keep the spelling first stored.
 * Setters refuse control characters before anything changes. save rewrites the whole file through
 * QSaveFile and throws StoreError when the file cannot be opened or committed.
 */
#include "IniFile.h"

#include "Format.h"
#include "StoreError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTextStream>

namespace store {

IniFile::IniFile(QString path) : path_(std::move(path)) {}

void IniFile::load() {
    // Cleared first, so a file that cannot be opened reads as empty rather than keeping earlier
    // content.
    order_.clear();
    data_.clear();
    QFile f(path_);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    QString current;
    QTextStream in(&f);
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        // Comment and blank lines are dropped, so a later save does not write them back.
        if (line.isEmpty() || line.startsWith(';') || line.startsWith('#'))
            continue;
        if (line.startsWith('[') && line.endsWith(']')) {
            current = line.mid(1, line.size() - 2);
            // A header repeated with the same spelling adds its lines to the first one; order_
            // lists it once.
            if (!data_.contains(current)) {
                order_ << current;
                data_.insert(current, {});
            }
        } else if (!current.isEmpty()) {
            // Lines before the first section header are dropped.
            data_[current] << line;
        }
    }
}

void IniFile::save() const {
    // The folder is created so that a first save into a new location can succeed.
    QDir().mkpath(QFileInfo(path_).absolutePath());
    QSaveFile f(path_);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Text))
        throw StoreError(QStringLiteral("Impossibile scrivere il file %1.").arg(path_));
    QTextStream out(&f);
    for (const QString& s : order_) {
        out << '[' << s << "]\n";
        for (const QString& e : data_.value(s))
            out << e << '\n';
        out << '\n';
    }
    out.flush();
    // Until commit the previous file stays untouched; commit puts the new content in its place.
    if (!f.commit())
        throw StoreError(QStringLiteral("Impossibile scrivere il file %1.").arg(path_));
}

// Returns the stored spelling, because data_ is a case-sensitive QMap and must be indexed with it;
// empty when there is no such section.
QString IniFile::findSection(const QString& section) const {
    for (const QString& s : order_)
        if (s.compare(section, Qt::CaseInsensitive) == 0)
            return s;
    return {};
}

bool IniFile::hasSection(const QString& section) const {
    return !findSection(section).isEmpty();
}

QStringList IniFile::entries(const QString& section) const {
    return data_.value(findSection(section));
}

QString IniFile::value(const QString& section, const QString& key, const QString& fallback) const {
    for (const QString& e : entries(section)) {
        const int eq = e.indexOf('=');
        // eq > 0 skips lines without '=' or starting with it; both key and value are trimmed.
        if (eq > 0 && e.left(eq).trimmed().compare(key, Qt::CaseInsensitive) == 0)
            return e.mid(eq + 1).trimmed();
    }
    return fallback;
}

// A value with a line break would read back as two lines, or as none.
void IniFile::refuseControlCharacters(const QString& section, const QStringList& texts) const {
    QStringList all = texts;
    // The section is checked too, since it is written as its own "[...]" line.
    all << section;
    for (const QString& t : std::as_const(all))
        if (hasControlCharacters(t))
            throw StoreError(QStringLiteral("Valore non ammesso nel file %1: \"%2\" contiene "
                                            "caratteri di controllo (a capo, tabulazione o "
                                            "simili).\nNulla è stato modificato.")
                                 .arg(QDir::toNativeSeparators(path_), visibleText(t)));
}

void IniFile::setEntries(const QString& section, const QStringList& entries) {
    refuseControlCharacters(section, entries);
    QString s = findSection(section);
    if (s.isEmpty()) {
        // A new section keeps the caller's spelling and goes last in the file.
        s = section;
        order_ << s;
    }
    data_[s] = entries;
}

void IniFile::setValue(const QString& section, const QString& key, const QString& value) {
    refuseControlCharacters(section, {key, value});
    QStringList list = entries(section);
    bool done = false;
    for (QString& e : list) {
        const int eq = e.indexOf('=');
        if (eq > 0 && e.left(eq).trimmed().compare(key, Qt::CaseInsensitive) == 0) {
            // Every line with that key is rewritten, in the caller's spelling and without spaces
            // around '='.
            e = key + '=' + value;
            done = true;
        }
    }
    if (!done)
        list << key + '=' + value;
    // setEntries checks again and stores the list under the section's stored spelling.
    setEntries(section, list);
}

void IniFile::removeSection(const QString& section) {
    const QString s = findSection(section);
    if (s.isEmpty())
        return;
    order_.removeAll(s);
    data_.remove(s);
}

} // namespace store
