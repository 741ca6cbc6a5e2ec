// The restore's exchange of a folder's files, cut short after any of its moves: the next
// connection opened on the folder finishes it (or undoes it when it cannot be finished), so
// the folder is only ever seen as it was or exchanged whole; dead runs' folders are cleared.
#include "store/Connection.h"
#include "store/RestoreJournal.h"
#include "store/StoreError.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace store;

namespace {

// Three names go out of the folder and two come in. The hidden session file is listed among them,
// so it takes part in the exchange like the tables. Colonne.db and COLONNE.DB differ only in case,
// but they are never in the folder together, because every outgoing move comes before any incoming
// one.
const QStringList kOut{"Movimenti.db", "Colonne.db", ".velmora-altra-99999-1.session"};
const QStringList kIn{"Movimenti.db", "COLONNE.DB"};
const QString kAside = QStringLiteral("Ledora-prima-del-ripristino-20260101-120000");
const QString kWork = QStringLiteral("Ripristino-Ledora-abc123");

// Opening WriteOnly truncates, so a file that already exists is overwritten whole. A failed open
// ends only this helper, and the test itself goes on.
void put(const QString& path, const QByteArray& content) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
}

// A file that cannot be opened reads as a marker instead of as empty content, so a file that was
// expected but is absent shows up in a QCOMPARE of contents.
QByteArray contentOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(manca)");
}

// The files of a folder and what they hold, the agency's lock files aside.
QMap<QString, QByteArray> filesOf(const QString& dir) {
    // QDir::Hidden brings in the dot files, the journal among them. A comparison against
    // newFiles() or oldFiles() therefore also proves that the journal is gone.
    QMap<QString, QByteArray> m;
    for (const QString& f : QDir(dir).entryList(QDir::Files | QDir::Hidden))
        if (!f.startsWith(QLatin1String(".agenzia-")))
            m.insert(f, contentOf(QDir(dir).absoluteFilePath(f)));
    return m;
}

// root is declared before the three paths built from it, and members are initialised in
// declaration order, so root.path() is valid when they are set. The folder starts with the old
// content of every kOut name and the work folder with the new content of every kIn name. The aside
// folder starts empty.
struct Layout {
    QTemporaryDir root;
    QString ledora = root.path() + QStringLiteral("/Ledora");
    QString aside = root.path() + '/' + kAside;
    QString work = root.path() + '/' + kWork;

    Layout() {
        QDir().mkpath(ledora);
        QDir().mkpath(aside);
        QDir().mkpath(work);
        for (const QString& f : kOut)
            put(ledora + '/' + f, "vecchio " + f.toUtf8());
        for (const QString& f : kIn)
            put(work + '/' + f, "nuovo " + f.toUtf8());
    }
    void writeJournal(const QByteArray& text) {
        put(ledora + QStringLiteral("/.ripristino-journal"), text);
    }
    // Each kOut name gets one "fuori=" line and each kIn name one "dentro=" line, and the text
    // ends with "fine". The unreadable cases below build texts that leave lines out or point
    // outside the root.
    QByteArray journal() const {
        QByteArray t = "velmora-ripristino 1\naccanto=" + kAside.toUtf8() +
                       "\nlavoro=" + kWork.toUtf8() + '\n';
        for (const QString& f : kOut)
            t += "fuori=" + f.toUtf8() + '\n';
        for (const QString& f : kIn)
            t += "dentro=" + f.toUtf8() + '\n';
        return t + "fine\n";
    }
    // The first `n` moves of the exchange, in its order.
    void moved(int n) {
        // One counter runs across both loops, so n counts moves over the whole sequence. With
        // three out and two in, n = 4 moves all three old files aside and then only Movimenti.db
        // in.
        int k = 0;
        for (const QString& f : kOut)
            if (k++ < n)
                QVERIFY(QFile::rename(ledora + '/' + f, aside + '/' + f));
        for (const QString& f : kIn)
            if (k++ < n)
                QVERIFY(QFile::rename(work + '/' + f, ledora + '/' + f));
    }
    QMap<QString, QByteArray> oldFiles() const {
        QMap<QString, QByteArray> m;
        for (const QString& f : kOut)
            m.insert(f, "vecchio " + f.toUtf8());
        return m;
    }
    QMap<QString, QByteArray> newFiles() const {
        QMap<QString, QByteArray> m;
        for (const QString& f : kIn)
            m.insert(f, "nuovo " + f.toUtf8());
        return m;
    }
};

} // namespace

class RestoreJournalTest : public QObject {
    Q_OBJECT
private slots:
    // Every connection is closed after each test function, so no test inherits one that has
    // already recovered its folder.
    void cleanup() { Connection::closeAll(); }

    void cutShortIsFinishedByTheNextOpening_data() {
        QTest::addColumn<int>("moves");
        // There are six rows, n = 0 to 5, from nothing moved to everything moved. Each must end in
        // the same finished state.
        for (int n = 0; n <= kOut.size() + kIn.size(); ++n)
            QTest::newRow(qPrintable(QStringLiteral("after %1 moves").arg(n))) << n;
    }
    void cutShortIsFinishedByTheNextOpening() {
        QFETCH(int, moves);
        Layout l;
        l.writeJournal(l.journal());
        l.moved(moves);
        QVERIFY(RestoreJournal::pending(l.ledora));
        // Opening the connection is what runs the recovery. Closing it afterwards shows that the
        // result stays on disk.
        Connection::forDirectory(l.ledora);
        Connection::closeAll();
        QVERIFY(!RestoreJournal::pending(l.ledora));
        QCOMPARE(filesOf(l.ledora), l.newFiles());
        QCOMPARE(filesOf(l.aside), l.oldFiles());
        QVERIFY(!QFileInfo::exists(l.work));
    }

    // The unpacked files are gone: the exchange cannot be finished and is undone.
    void unfinishableIsUndone() {
        Layout l;
        l.writeJournal(l.journal());
        // After four moves, COLONNE.DB is the only file still waiting in the work folder. Removing
        // it leaves nothing to finish the exchange with, so recover() must move Movimenti.db back
        // out and the three old files back in.
        l.moved(kOut.size() + 1);
        QVERIFY(QFile::remove(l.work + QStringLiteral("/COLONNE.DB")));
        QVERIFY(RestoreJournal::recover(l.ledora));
        QCOMPARE(filesOf(l.ledora), l.oldFiles());
        QVERIFY(!QFileInfo::exists(l.aside)); // left empty, removed
        QVERIFY(!QFileInfo::exists(l.work));
        QVERIFY(!RestoreJournal::pending(l.ledora));
    }

    // A journal that does not read as one stops every opening and touches nothing.
    void unreadableJournalStopsTheOpening_data() {
        QTest::addColumn<QByteArray>("text");
        // This row has no "lavoro=" line and no "fine" line.
        QTest::newRow("cut short") << QByteArray("velmora-ripristino 1\naccanto=") +
                                          kAside.toUtf8() + "\nfuori=Movimenti.db\n";
        QTest::newRow("folder elsewhere")
            << QByteArray("velmora-ripristino 1\naccanto=../../etc\nlavoro=") + kWork.toUtf8() +
                   "\nfine\n";
        QTest::newRow("file elsewhere") << QByteArray("velmora-ripristino 1\naccanto=") +
                                               kAside.toUtf8() + "\nlavoro=" + kWork.toUtf8() +
                                               "\nfuori=../aliases.ini\nfine\n";
    }
    void unreadableJournalStopsTheOpening() {
        QFETCH(QByteArray, text);
        Layout l;
        l.writeJournal(text);
        // This snapshot includes the journal, so the comparison below also proves the journal was
        // neither removed nor rewritten.
        const QMap<QString, QByteArray> before = filesOf(l.ledora);
        QString why;
        try {
            Connection::forDirectory(l.ledora);
        } catch (const StoreError& e) {
            why = e.message();
        }
        QVERIFY2(why.contains(QStringLiteral("giornale del ripristino")), qPrintable(why));
        QCOMPARE(filesOf(l.ledora), before);
        QCOMPARE(filesOf(l.work), l.newFiles());
    }

    // An exchange that fails midway puts every file back before it reports.
    void failedExchangePutsBack() {
        Layout l;
        // No journal is written here. exchange() is given the plan directly, with one incoming
        // file missing, and afterwards nothing must be left pending.
        QVERIFY(QFile::remove(l.work + QStringLiteral("/COLONNE.DB")));
        // The Plan fields are given in this order: folder, aside folder, work folder, outgoing
        // names, incoming names.
        RestoreJournal::Plan p{l.ledora, l.aside, l.work, kOut, kIn};
        QString why;
        try {
            RestoreJournal::exchange(p);
        } catch (const StoreError& e) {
            why = e.message();
        }
        QVERIFY2(why.contains(QStringLiteral("COLONNE.DB")), qPrintable(why));
        QCOMPARE(filesOf(l.ledora), l.oldFiles());
        QVERIFY(!RestoreJournal::pending(l.ledora));
        QVERIFY(!QFileInfo::exists(l.aside));
        QVERIFY(!QFileInfo::exists(l.work));
    }

    void exchangeReplacesWhole() {
        Layout l;
        RestoreJournal::exchange({l.ledora, l.aside, l.work, kOut, kIn});
        QCOMPARE(filesOf(l.ledora), l.newFiles());
        QCOMPARE(filesOf(l.aside), l.oldFiles());
        QVERIFY(!QFileInfo::exists(l.work));
        QVERIFY(!RestoreJournal::pending(l.ledora));
    }

    // Dead runs' work folders and empty set-aside folders go; kept copies and the folders of
    // another table folder beside it stay.
    void leftoversOfThisFolderOnly() {
        QTemporaryDir root;
        const QString ledora = root.path() + QStringLiteral("/Ledora");
        // The "-2" aside folder is left empty and must go. The work folder goes too, even though
        // it holds a half-written file.
        const QStringList gone{"Ripristino-Ledora-a1B2c3", "Ledora-prima-del-ripristino-20260101-"
                                                           "120000-2"};
        // The aside folder given a file below must stay. The other kept names either belong to
        // Ledora-Prova or do not fit the work folder's pattern.
        const QStringList kept{
            "Ledora-prima-del-ripristino-20260101-120000", "Ripristino-Ledora-Prova-a1B2c3",
            "Ledora-Prova-prima-del-ripristino-20260101-120000", "Ripristino-Ledora-troppolungo"};
        QDir().mkpath(ledora);
        for (const QString& d : gone + kept)
            QDir().mkpath(root.path() + '/' + d);
        put(root.path() + QStringLiteral("/Ripristino-Ledora-a1B2c3/Movimenti.db"), "mezzo");
        put(root.path() +
                QStringLiteral("/Ledora-prima-del-ripristino-20260101-120000/Movimenti.db"),
            "copia");
        // The returned entries are reduced to file names and sorted, since no order is promised.
        QStringList removed = RestoreJournal::removeLeftovers(ledora);
        for (QString& r : removed)
            r = QFileInfo(r).fileName();
        removed.sort();
        QStringList want = gone;
        want.sort();
        QCOMPARE(removed, want);
        for (const QString& d : kept)
            QVERIFY2(QFileInfo(root.path() + '/' + d).isDir(), qPrintable(d));
    }
};

QTEST_GUILESS_MAIN(RestoreJournalTest)
#include "tst_restorejournal.moc"
