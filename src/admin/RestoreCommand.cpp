// cassa-admin restore ZIP: puts back the Ledora tables of a day archive.
//
// Only a day archive of this suite is taken: its entries are the table files of Ledora, each
// once, looked at by name, kind and size before anything is unpacked; unpacked into a work
// folder beside Ledora, each file must then be exactly its table (layout, indexes, nothing
// else), sound, every value one the archives may hold (as the merge checks them), and the
// agency header must follow the rules of `header set`. Ledora itself
// may hold only table files and the store's own files, and only those are exchanged: the old
// ones go into a dated folder beside it, the unpacked ones come in, under a journal that lets
// the next opening of Ledora finish an exchange a kill cut short.
//
// The restore holds the agency lock of Ledora for its whole run, with every session kept
// out: it is refused while any program of any workstation has Ledora open or another
// operation of the agency runs, and nobody opens Ledora until it is done.
#include "AdminCommands.h"
#include "Console.h"
#include "HeaderRules.h"
#include "RestoreArchive.h"

#include "foundation/StartupGuard.h"
#include "store/AgencyLock.h"
#include "store/AliasOps.h"
#include "store/AliasRestore.h"
#include "store/Aliases.h"
#include "store/Schema.h"
#include "store/StoreError.h"
#include "store/Table.h"
#include "store/TableFileCheck.h"
#include "store/TableFolder.h"
#include "store/ValueCheck.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

#include <optional>

int RestoreCommand(const QStringList& args);

namespace {

// Programs of the suite that do not go through this store hold a lock named after their
// title while they run; the programs of this system hold Ledora open, which the agency lock
// sees on every workstation.
const char* const kPrograms[] = {"Velmora - Menu Generale",
                                 "Giro/Conto Finanziario",
                                 "Chiusura",
                                 "Fusione cassa principale con casse secondarie",
                                 "Stampa Colonne",
                                 "Incasso con Rendiconto",
                                 "Operazioni su Colonne",
                                 "Incasso Quietanze",
                                 "Evidenzia",
                                 "Quadratura di Cassa",
                                 "Incasso con C/C Postale",
                                 "Saldo anticipi"};

const QString kHeader = QStringLiteral("IntestazioneAgenzia");

int refuse(const QString& why) {
    Console::err() << "Ripristino rifiutato: " << why << "\nLedora non è stata modificata.\n";
    return ExitFailed;
}

int refuse(const QString& why, const QStringList& problems) {
    Console::err() << "Ripristino rifiutato: " << why << '\n';
    for (const QString& p : problems)
        Console::err() << "  " << p << '\n';
    Console::err() << "Ledora non è stata modificata.\n";
    return ExitFailed;
}

// The agency header of the unpacked archive: one row, every value as `header set` takes it.
QStringList headerProblems(const QString& dir) {
    QStringList problems;
    const store::TableFolder unpacked(dir);
    const QString alias = unpacked.alias();
    const qint64 rows = store::AliasOps::rowCount(alias, kHeader);
    if (rows != 1) {
        problems
            << (rows == 0
                    ? QStringLiteral("%1: l'intestazione dell'agenzia non ha una riga").arg(kHeader)
                    : QStringLiteral("%1: l'intestazione dell'agenzia ha %2 righe "
                                     "invece di una")
                          .arg(kHeader)
                          .arg(rows));
        store::AliasOps::release(alias, {kHeader});
        return problems;
    }
    const store::TableDef& def = store::Schema::table(kHeader);
    {
        const QVariantList row = store::AliasOps::storedRows(alias, kHeader, 1).value(0);
        for (int i = 0; i < def.fields.size() && i < row.size(); ++i) {
            const store::FieldDef& f = def.fields[i];
            const QVariant& v = row[i];
            const bool text = v.typeId() == QMetaType::QString;
            const bool numeric = f.type == store::FieldType::Integer ||
                                 f.type == store::FieldType::AutoInc ||
                                 f.type == store::FieldType::Float;
            if (!v.isNull() && numeric && text) {
                problems << QStringLiteral("%1: il campo %2 contiene il testo \"%3\" invece di "
                                           "un numero")
                                .arg(kHeader, f.name, RestoreArchive::shown(v.toString()));
                continue;
            }
            QString error;
            checkedHeaderValue(f, headerValueText(f, v), &error);
            if (!error.isEmpty())
                problems << QStringLiteral("%1: %2").arg(kHeader, RestoreArchive::shown(error));
        }
    }
    store::AliasOps::release(alias, {kHeader});
    return problems;
}

// The first value of the unpacked tables that the archives must not hold (the merge's checks
// of every value: type, range, date, desk, complete key, UTF-8 text within its width, no NUL),
// naming table, key and field; the server would otherwise cut or refuse it only later, and a
// folder would keep it.
QStringList valueProblems(const QString& dir, const QVector<RestoreArchive::Entry>& entries) {
    const store::TableFolder unpacked(dir);
    for (const RestoreArchive::Entry& e : entries) {
        store::Table t;
        t.setDatabaseName(unpacked.alias());
        t.setTableName(e.table);
        const store::ValueFault f =
            store::firstValueFault(t, store::Schema::table(e.table).primaryKey);
        store::AliasOps::release(unpacked.alias(), {e.table});
        if (f.found())
            return {f.text(e.table)};
    }
    return {};
}

// Removes the work folder on every way out, unless the exchange took it over.
struct WorkFolder {
    QString path;
    ~WorkFolder() {
        store::AliasOps::closeAll();
        if (!path.isEmpty() && QFileInfo(path).isDir())
            QDir(path).removeRecursively();
    }
};

} // namespace

int RestoreCommand(const QStringList& args) {
    QTextStream& err = Console::err();
    if (args.size() != 1 || args.first().startsWith(QLatin1Char('-'))) {
        err << "Uso: cassa-admin restore ARCHIVIO.zip\n"
               "  ripristina le tabelle di Ledora da un archivio della giornata; i file "
               "sostituiti\n"
               "  restano in una cartella datata accanto a Ledora\n";
        return ExitUsage;
    }
    for (const char* p : kPrograms) {
        const QString title = QString::fromUtf8(p);
        if (ProgramLock::isHeld(title)) {
            err << "Il programma \"" << title
                << "\" è in esecuzione su questa postazione: chiuderlo prima del ripristino.\n";
            return ExitFailed;
        }
    }
    const QString archive = QFileInfo(args.first()).absoluteFilePath();
    if (QFileInfo(archive).isDir()) {
        err << "Il percorso " << archive << " è una cartella, non un archivio zip.\n";
        return ExitFailed;
    }
    if (!QFileInfo(archive).isFile()) {
        err << "Archivio non trovato: " << archive << '\n';
        return ExitFailed;
    }
    std::optional<store::AliasRestore> target;
    try {
        target.emplace(store::kLedora);
    } catch (const store::StoreError& e) {
        return refuse(e.message());
    }
    const QString ledora = target->location();
    const QString parent = target->unpackArea();
    const QString unusable = target->prepare();
    if (!unusable.isEmpty())
        return refuse(unusable);

    std::optional<store::AgencyLock> lock;
    try {
        lock.emplace(QStringLiteral("ripristino"), store::AgencyLock::Scope::Archive);
        // an exchange a kill cut short is finished first, and what dead runs left is cleared
        target->recover();
    } catch (const store::StoreError& e) {
        return refuse(e.message());
    }

    const QStringList foreign = target->foreignFiles();
    if (!foreign.isEmpty()) {
        QStringList names;
        for (const QString& f : foreign)
            names << RestoreArchive::shown(f);
        return refuse(QStringLiteral("la cartella %1 contiene file che non sono tabelle della "
                                     "suite: %2. Il ripristino sostituisce solo le tabelle: "
                                     "spostare altrove quei file e riprovare.")
                          .arg(ledora, names.join(QStringLiteral(", "))));
    }

    // the archive, looked at before a byte of it is unpacked
    QStringList required;
    for (const QString& t : store::Schema::tablesOf(store::kLedora))
        if (!store::Schema::createdByPrograms(t))
            required << t;
    const RestoreArchive::Contents contents =
        RestoreArchive::inspect(archive, store::Schema::tablesOf(store::kLedora), required);
    if (!contents.error.isEmpty())
        return refuse(
            QStringLiteral("l'archivio %1 non si apre: %2.").arg(archive, contents.error));
    if (!contents.problems.isEmpty())
        return refuse(QStringLiteral("l'archivio %1 non è un archivio della giornata di Ledora:")
                          .arg(archive),
                      contents.problems);
    QStorageInfo disk(parent);
    const QStringList sizes = RestoreArchive::sizeProblems(
        contents.entries, disk.isValid() ? disk.bytesAvailable() : qint64(-1));
    if (!sizes.isEmpty())
        return refuse(
            QStringLiteral("l'archivio %1 non si può estrarre in %2:").arg(archive, parent), sizes);

    // unpacked beside Ledora, then every file checked
    WorkFolder work;
    try {
        work.path = target->makeWorkArea();
    } catch (const store::StoreError& e) {
        return refuse(e.message());
    }
    const QString unpacked = RestoreArchive::unpack(archive, contents.entries, work.path);
    if (!unpacked.isEmpty())
        return refuse(unpacked + '.');
    QStringList problems;
    for (const RestoreArchive::Entry& e : contents.entries)
        problems << store::tableFileProblems(QDir(work.path).absoluteFilePath(e.name), e.table);
    if (problems.isEmpty()) {
        try {
            problems << headerProblems(work.path);
        } catch (const store::StoreError& e) {
            problems << QStringLiteral("%1: %2").arg(kHeader, e.message().simplified());
        }
    }
    if (problems.isEmpty()) {
        try {
            problems << valueProblems(work.path, contents.entries);
        } catch (const store::StoreError& e) {
            problems << e.message().simplified();
        }
    }
    store::AliasOps::closeAll();
    if (!problems.isEmpty())
        return refuse(QStringLiteral("l'archivio %1 non contiene le tabelle di Ledora come la "
                                     "suite le scrive:")
                          .arg(archive),
                      problems);

    // the exchange
    QStringList in;
    for (const RestoreArchive::Entry& e : contents.entries)
        in << e.name;
    QString aside;
    try {
        aside = target->makeAsideArea(
            QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")));
    } catch (const store::StoreError& e) {
        return refuse(e.message());
    }
    const QString unpackedFolder = work.path;
    work.path.clear(); // the exchange's own from here: it removes it, or its journal needs it
    try {
        target->exchange(unpackedFolder, in, aside);
    } catch (const store::StoreError& e) {
        err << "Ripristino non riuscito: " << e.message() << '\n';
        if (!target->pending())
            err << "Ledora è com'era prima del ripristino.\n";
        return ExitFailed;
    }
    Console::out() << "Ripristino completato: " << in.size() << " file da " << archive << " in "
                   << ledora << ".\n";
    if (QFileInfo(aside).isDir())
        Console::out() << "I file sostituiti sono in " << aside << ".\n";
    else
        Console::out() << "Ledora non aveva file da sostituire.\n";
    return ExitOk;
}
