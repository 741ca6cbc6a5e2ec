#pragma once
// Day archives made by hand for the restore's tests: table files spoiled with SQLite itself,
// packed with libzip as the backup packs them, with entries of any kind besides.
#include <QDir>
#include <QFile>
#include <QList>
#include <QString>
#include <QtTest>

#include <sqlite3.h>
#include <sys/stat.h>
#include <zip.h>

// Runs one statement on a table file, as any program could.
inline void sql(const QString& file, const char* statement) {
    sqlite3* db = nullptr;
    QVERIFY(sqlite3_open(QFile::encodeName(file).constData(), &db) == SQLITE_OK);
    char* msg = nullptr;
    const int rc = sqlite3_exec(db, statement, nullptr, nullptr, &msg);
    const QString why = msg ? QString::fromUtf8(msg) : QString();
    sqlite3_free(msg);
    sqlite3_close(db);
    QVERIFY2(rc == SQLITE_OK, qPrintable(why));
}

// An entry added to an archive besides the table files.
struct Extra {
    enum Kind { File, Link, Folder };
    QByteArray name;
    QByteArray data;
    Kind kind = File;
};

// Packs the table files of `stage` (and the extras) into `zipPath`, as the backup does.
inline void pack(const QString& stage, const QString& zipPath, const QList<Extra>& extras = {}) {
    int code = 0;
    zip_t* za = zip_open(QFile::encodeName(zipPath).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    QVERIFY(za);
    for (const QString& f : QDir(stage).entryList({QStringLiteral("*.db")}, QDir::Files)) {
        zip_source_t* src = zip_source_file(
            za, QFile::encodeName(QDir(stage).absoluteFilePath(f)).constData(), 0, 0);
        QVERIFY(src);
        QVERIFY(zip_file_add(za, f.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8) >= 0);
    }
    for (const Extra& e : extras) {
        if (e.kind == Extra::Folder) {
            QVERIFY(zip_dir_add(za, e.name.constData(), ZIP_FL_ENC_RAW) >= 0);
            continue;
        }
        zip_source_t* src =
            zip_source_buffer(za, e.data.constData(), zip_uint64_t(e.data.size()), 0);
        const zip_int64_t i = zip_file_add(za, e.name.constData(), src, ZIP_FL_ENC_RAW);
        QVERIFY(i >= 0);
        if (e.kind == Extra::Link)
            QVERIFY(zip_file_set_external_attributes(za, zip_uint64_t(i), 0, ZIP_OPSYS_UNIX,
                                                     zip_uint32_t(S_IFLNK | 0777) << 16) == 0);
    }
    QVERIFY(zip_close(za) == 0);
}
