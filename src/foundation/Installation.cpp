#include "Installation.h"

#include "Clock.h"

#include "store/AgencyLock.h"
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

#include <list>
#include <utility>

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

// A place of the installation opened as an alias of this process alone while it is being made:
// the registry names it only once the whole installation is there.
struct Place {
    QString alias;
    bool server = false;
    bool made = false; // a schema this run made (else one that was there, kept when given up)
    Place(const QString& a, bool onServer) : alias(a), server(onServer) {}
    Place(const Place&) = delete;
    Place& operator=(const Place&) = delete;
    ~Place() {
        if (server)
            store::AliasRegistry::removeServer(alias);
        else
            store::AliasRegistry::removeFolder(alias);
    }
};

const QString kOperation = QStringLiteral("installazione");

// The schemas of the installation on a server (Ledora's first) and, for a replacement, the agency
// lock of every place that is there already: no program of any workstation may have it open.
// Taken before anything is changed, so that a refusal leaves everything as it was.
void takePlaces(const QString& root, const Options& o, std::list<Place>& places,
                std::list<store::AgencyLock>& locks) {
    if (o.server.isEmpty()) {
        if (o.replace)
            for (const QString& d : {ledoraDir(root), historyDir(root)})
                if (QFileInfo(d).isDir())
                    locks.emplace_back(kOperation, store::AgencyLock::Scope::Replace, 0,
                                       store::TableFolder(d).alias());
        return;
    }
    for (const QString& alias : {store::kLedora, store::kLedoraStorico}) {
        places.emplace_back(
            store::AliasRegistry::addServer(o.server, serverSchema(alias, o.schemaPrefix)), true);
        const bool there = store::ServerTables::exists(places.back().alias);
        places.back().made = !there;
        if (there && o.replace)
            locks.emplace_back(kOperation, store::AgencyLock::Scope::Replace, 0,
                               places.back().alias);
    }
}

// Makes the schemas of Ledora and LedoraStorico in `places`. On a failure the schemas this run
// made are dropped again (only what the suite made in them).
void createOnServer(const QString& root, const Options& o, const std::list<Place>& places,
                    QVector<store::AliasRegistry::Entry>* entries) {
    QStringList made; // schemas filled by this run
    try {
        auto place = places.begin();
        for (const QString& alias : {store::kLedora, store::kLedoraStorico}) {
            const QString schema = serverSchema(alias, o.schemaPrefix);
            store::ServerTables::create(place->alias, o.replace, alias);
            made << place->alias;
            ++place;
            *entries << store::AliasRegistry::Entry{
                alias,
                QStringLiteral("POSTGRESQL"),
                {QStringLiteral("CONNINFO=") + o.server, QStringLiteral("SCHEMA=") + schema}};
        }
        // the workstation's own tables, once the server has taken the installation
        if (!QDir().mkpath(localDir(root)))
            throw store::StoreError(
                QStringLiteral("Impossibile creare la cartella %1.").arg(localDir(root)));
        store::Schema::createAll(store::kLedoraLocale, localDir(root));
    } catch (...) {
        for (const Place& p : places) {
            if (!made.contains(p.alias))
                continue;
            try {
                store::ServerTables::drop(p.alias, !p.made);
            } catch (const store::StoreError&) {
                // left as it is: what is in it is named by the next attempt
            }
        }
        throw;
    }
    *entries << store::AliasRegistry::Entry{store::kLedoraLocale,
                                            QStringLiteral("PARADOX"),
                                            {QStringLiteral("PATH=") + localDir(root)}};
}

void createInFolders(const QString& root, std::list<Place>& places,
                     QVector<store::AliasRegistry::Entry>* entries) {
    QFile::remove(serverMark(root));
    for (const QString& d : {ledoraDir(root), localDir(root), historyDir(root)})
        if (!QDir().mkpath(d))
            throw store::StoreError(QStringLiteral("Impossibile creare la cartella %1.").arg(d));
    store::Schema::createAll(store::kLedora, ledoraDir(root));
    store::Schema::createAll(store::kLedoraLocale, localDir(root));
    store::Schema::createAll(store::kLedoraStorico, historyDir(root));
    places.emplace_back(store::AliasRegistry::addFolder(ledoraDir(root)), false);
    for (const auto& [alias, dir] : {std::pair{store::kLedora, ledoraDir(root)},
                                     std::pair{store::kLedoraLocale, localDir(root)},
                                     std::pair{store::kLedoraStorico, historyDir(root)}})
        *entries << store::AliasRegistry::Entry{
            alias, QStringLiteral("PARADOX"), {QStringLiteral("PATH=") + dir}};
}

} // namespace

void create(const QString& root, const Options& o) {
    // an installation counts as existing only once its last step is done
    const bool ownMark = !isUnfinished(root);
    std::list<Place> places;
    std::list<store::AgencyLock> locks;
    takePlaces(root, o, places, locks);
    QDir().mkpath(root);
    markUnfinished(root);
    QVector<store::AliasRegistry::Entry> entries;
    if (!o.server.isEmpty())
        createOnServer(root, o, places, &entries);
    else
        createInFolders(root, places, &entries);
    const QString ledora = places.front().alias;

    try {
        const QDate day = o.workingDate.isValid() ? o.workingDate : Clock::today();
        const QString backup = o.backupDir.isEmpty()
                                   ? QDir(root).absoluteFilePath(QStringLiteral("BackUp"))
                                   : o.backupDir;
        QDir().mkpath(backup);
        store::Transaction tx(ledora, {QStringLiteral("IntestazioneAgenzia")});
        store::Table h(ledora, QStringLiteral("IntestazioneAgenzia"));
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
        if (!o.server.isEmpty()) {
            QFile mark(serverMark(root));
            if (!mark.open(QIODevice::WriteOnly) || mark.write("server\n") < 0 || !mark.flush())
                throw store::StoreError(
                    QStringLiteral("Impossibile scrivere nella cartella %1.").arg(root));
        }
        // the last step: the workstation is pointed at the installation once it is whole
        locks.clear();
        store::AliasOps::closeAll();
        store::AliasRegistry::addAll(entries);
    } catch (...) {
        store::AliasOps::closeAll();
        if (!o.server.isEmpty()) {
            QFile::remove(serverMark(root));
            for (const Place& p : places)
                try {
                    store::ServerTables::drop(p.alias, !p.made);
                } catch (const store::StoreError&) {
                    // left as it is: what is in it is named by the next attempt
                }
        }
        throw;
    }
    if (ownMark && !o.leaveUnfinished)
        markFinished(root);
}

} // namespace Installation
