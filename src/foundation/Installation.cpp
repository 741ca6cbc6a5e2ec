#include "Installation.h"

#include "Clock.h"

#include "store/AliasOps.h"
#include "store/AliasRegistry.h"
#include "store/Aliases.h"
#include "store/Query.h"
#include "store/Schema.h"
#include "store/ServerTables.h"
#include "store/StoreError.h"
#include "store/Table.h"
#include "store/TableFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace Installation {

QString ledoraDir(const QString& root) {
    return QDir(root).absoluteFilePath(store::kLedora);
}
QString localDir(const QString& root) {
    return QDir(root).absoluteFilePath(store::kLedoraLocale);
}
QString historyDir(const QString& root) {
    return QDir(root).absoluteFilePath(store::kLedoraStorico);
}

namespace {
QString unfinishedMark(const QString& root) {
    return QDir(root).absoluteFilePath(QStringLiteral(".velmora-installazione-incompleta"));
}
// An installation whose archives are on a server keeps this mark in its root.
QString serverMark(const QString& root) {
    return QDir(root).absoluteFilePath(QStringLiteral(".velmora-archivio-sul-server"));
}
} // namespace

bool isUnfinished(const QString& root) {
    return QFileInfo::exists(unfinishedMark(root));
}

void markUnfinished(const QString& root) {
    QFile f(unfinishedMark(root));
    if (!f.open(QIODevice::WriteOnly) || f.write("init\n") < 0 || !f.flush())
        throw store::StoreError(
            QStringLiteral("Impossibile scrivere nella cartella %1.").arg(root));
}

void markFinished(const QString& root) {
    QFile::remove(unfinishedMark(root));
}

bool onServer(const QString& root) {
    return QFileInfo::exists(serverMark(root));
}

bool existsAt(const QString& root) {
    if (!isUnfinished(root) && QFileInfo::exists(serverMark(root)))
        return true;
    if (!QFileInfo(ledoraDir(root)).isDir() || isUnfinished(root))
        return false;
    const store::TableFolder ledora(ledoraDir(root));
    return store::AliasOps::hasTable(ledora.alias(), QStringLiteral("IntestazioneAgenzia"));
}

void registerAliases(const QString& root) {
    store::AliasRegistry::add(store::kLedora, QStringLiteral("PARADOX"),
                              {QStringLiteral("PATH=") + ledoraDir(root)});
    store::AliasRegistry::add(store::kLedoraLocale, QStringLiteral("PARADOX"),
                              {QStringLiteral("PATH=") + localDir(root)});
    store::AliasRegistry::add(store::kLedoraStorico, QStringLiteral("PARADOX"),
                              {QStringLiteral("PATH=") + historyDir(root)});
}

QString serverSchema(const QString& alias, const QString& prefix) {
    const QString base =
        alias == store::kLedora ? QStringLiteral("ledora") : QStringLiteral("ledorastorico");
    return prefix.isEmpty() ? base : prefix + '_' + base;
}

namespace {

void createOnServer(const QString& root, const Options& o) {
    if (!QDir().mkpath(localDir(root)))
        throw store::StoreError(
            QStringLiteral("Impossibile creare la cartella %1.").arg(localDir(root)));
    store::Schema::createAll(store::kLedoraLocale, localDir(root));
    for (const QString& alias : {store::kLedora, store::kLedoraStorico})
        store::AliasRegistry::add(
            alias, QStringLiteral("POSTGRESQL"),
            {QStringLiteral("CONNINFO=") + o.server,
             QStringLiteral("SCHEMA=") + serverSchema(alias, o.schemaPrefix)});
    store::AliasRegistry::add(store::kLedoraLocale, QStringLiteral("PARADOX"),
                              {QStringLiteral("PATH=") + localDir(root)});
    for (const QString& alias : {store::kLedora, store::kLedoraStorico})
        store::ServerTables::create(alias, o.replace);
    QFile mark(serverMark(root));
    if (!mark.open(QIODevice::WriteOnly) || mark.write("server\n") < 0 || !mark.flush())
        throw store::StoreError(
            QStringLiteral("Impossibile scrivere nella cartella %1.").arg(root));
}

} // namespace

void create(const QString& root, const Options& o) {
    // an installation counts as existing only once its last step is done
    const bool ownMark = !isUnfinished(root);
    QDir().mkpath(root);
    markUnfinished(root);
    if (!o.server.isEmpty()) {
        createOnServer(root, o);
    } else {
        QFile::remove(serverMark(root));
        for (const QString& d : {ledoraDir(root), localDir(root), historyDir(root)})
            if (!QDir().mkpath(d))
                throw store::StoreError(
                    QStringLiteral("Impossibile creare la cartella %1.").arg(d));
        store::Schema::createAll(store::kLedora, ledoraDir(root));
        store::Schema::createAll(store::kLedoraLocale, localDir(root));
        store::Schema::createAll(store::kLedoraStorico, historyDir(root));
        registerAliases(root);
    }

    const QDate day = o.workingDate.isValid() ? o.workingDate : Clock::today();
    const QString backup =
        o.backupDir.isEmpty() ? QDir(root).absoluteFilePath(QStringLiteral("BackUp")) : o.backupDir;
    QDir().mkpath(backup);
    store::Transaction tx(store::kLedora, {QStringLiteral("IntestazioneAgenzia")});
    store::Table h(store::kLedora, QStringLiteral("IntestazioneAgenzia"));
    h.open();
    h.append();
    h[QStringLiteral("MastroContoAgenti")].setAsString(QStringLiteral("4010"));
    h[QStringLiteral("AnnoDiLavoro")].setAsString(QString::number(day.year()));
    h[QStringLiteral("CassaOperativa")].setAsInteger(o.cassa);
    h[QStringLiteral("CodiceAgente")].setAsString(QStringLiteral("0001"));
    h[QStringLiteral("DescrizioneAG")].setAsString(o.descrizioneAG);
    h[QStringLiteral("FlagLettore")].setAsString(QStringLiteral("NO"));
    h[QStringLiteral("PortaCom")].setAsInteger(1);
    h[QStringLiteral("FlagCoge")].setAsString(QStringLiteral("NO"));
    for (const char* f :
         {"NumRegCassa1", "NumRegCassa2", "NumRegCassa3", "NumRegCassa4", "NumRegCassa9"})
        h[QString::fromLatin1(f)].setAsInteger(0);
    h[QStringLiteral("DataDiLavoro")].setAsDate(day);
    h[QStringLiteral("DataCassa4")].setAsDate(day);
    h[QStringLiteral("DataCassa9")].setAsDate(day);
    h[QStringLiteral("ValoreEuro")].setAsFloat(o.valoreEuro);
    h[QStringLiteral("DirBackUp")].setAsString(backup);
    h.post();
    h.close();
    tx.commit();
    if (ownMark)
        markFinished(root);
}

} // namespace Installation
