#pragma once
#include <QString>
#include <QStringList>

namespace store {

// The tables of an alias replaced by the table files of a day archive (the restore), on the
// alias's folder: the unpacked files are written beside it, checked, then exchanged for the
// tables' files under the folder's restore journal (see RestoreJournal), so the tables are
// only ever seen as they were or restored whole. The files replaced are kept in a dated folder
// beside it. An alias on a server is restored in one transaction of the server, after its
// tables have been copied as table files into the dated folder, on this workstation beside
// its local tables.
class AliasRestore {
public:
    explicit AliasRestore(const QString& alias);

    // Where the tables are, as the restore's messages name it.
    QString location() const { return location_; }
    // Where the archive is unpacked (its free space is what counts).
    QString unpackArea() const { return parent_; }

    // Why the tables cannot take a restore at all (in Italian, to follow "Ripristino
    // rifiutato: "), empty when they can; a missing folder is made. Then what a session that
    // died midway left is rolled back, so that the files set aside are whole tables.
    QString prepare();
    // Under the restore's agency lock: an exchange a kill cut short is finished first (throws
    // StoreError when it can be neither finished nor undone), then what dead runs left beside
    // the tables is cleared.
    void recover();
    // What lies among the tables and is neither a table nor the store's own (shown as one
    // line each, folders with a trailing '/').
    QStringList foreignFiles() const;
    // A new, empty folder beside the tables for the unpacked files. Throws StoreError.
    QString makeWorkArea();
    // A new, empty folder beside the tables for the files a restore replaces, named with
    // `stamp` (yyyyMMdd-HHmmss). Throws StoreError.
    QString makeAsideArea(const QString& stamp);
    // The files `in` of `work` replace the tables' files, which go into `aside` (removed when
    // there were none); `work` is removed. Throws StoreError; see pending().
    void exchange(const QString& work, const QStringList& in, const QString& aside);
    // Whether, after a failed exchange, the tables may not be as they were: on a folder, an
    // exchange cut short waits to be finished by the next opening; on a server, the commit
    // went unanswered.
    bool pending() const;

private:
    void exchangeOnServer(const QString& work, const QStringList& in, const QString& aside);

    QString alias_;
    QString dir_; // on a server: where a folder of the alias would be, naming the work folders
    QString parent_;
    QString location_;
    bool server_ = false;
    bool uncertain_ = false; // on a server: the commit went unanswered
};

} // namespace store
