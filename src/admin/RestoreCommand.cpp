// cassa-admin restore ZIP: puts back the Ledora tables of a day archive.
//
// Only a day archive of this suite is taken: its entries are the table files of Ledora, each
// once, looked at by name, kind and size before anything is unpacked; unpacked into a work
// folder beside Ledora, each file must then be exactly its table (layout, indexes, nothing
// else), sound, and the agency header must follow the rules of `header set`. Ledora itself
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
#include "store/AliasRegistry.h"
#include "store/Aliases.h"
#include "store/Connection.h"
#include "store/RestoreJournal.h"
#include "store/Schema.h"
#include "store/StoreError.h"
#include "store/TableFileCheck.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

#include <optional>
#include <sys/stat.h>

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

// The table of Ledora a file name is the file of ("Movimenti.db", "COLONNE.PX"), else empty.
QString tableOfFile(const QString& name) {
    const int dot = int(name.indexOf('.'));
    if (dot <= 0 || name.indexOf('.', dot + 1) >= 0)
        return {};
    const QString ext = name.mid(dot + 1);
    if (ext.compare(QLatin1String("db"), Qt::CaseInsensitive) != 0 &&
        ext.compare(QLatin1String("px"), Qt::CaseInsensitive) != 0)
        return {};
    for (const QString& t : store::Schema::tablesOf(store::kLedora))
        if (t.compare(name.left(dot), Qt::CaseInsensitive) == 0)
            return t;
    return {};
}

struct Folder {
    QStringList exchanged; // table files and the store's own files: they go aside
    QStringList foreign;   // anything else
};

// What Ledora holds. The agency's lock files stay where they are: whoever waits on them must
// find the same files.
Folder look(const QString& ledora) {
    Folder f;
    const QDir d(ledora);
    for (const QFileInfo& fi : d.entryInfoList(
             QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name)) {
        const QString name = fi.fileName();
        if (fi.isDir() && !fi.isSymLink()) {
            f.foreign << name + '/';
            continue;
        }
        if (store::AgencyLock::isLockFile(name) || store::RestoreJournal::isJournalFile(name))
            continue;
        const QString journalOf = name.endsWith(QLatin1String("-journal"))
                                      ? name.chopped(int(qstrlen("-journal")))
                                      : QString();
        if (!tableOfFile(name).isEmpty() || store::Connection::isSessionFile(name) ||
            (!journalOf.isEmpty() && !tableOfFile(journalOf).isEmpty()))
            f.exchanged << name;
        else
            f.foreign << name;
    }
    return f;
}

// The agency header of the unpacked archive: one row, every value as `header set` takes it.
QStringList headerProblems(const QString& dir) {
    QStringList problems;
    store::Connection& c = store::Connection::forDirectory(dir);
    const QString schema = c.attach(kHeader);
    const QString from = store::quoteIdent(schema) + '.' + store::quoteIdent(kHeader);
    const qint64 rows = c.rowCount(kHeader);
    if (rows != 1) {
        problems
            << (rows == 0
                    ? QStringLiteral("%1: l'intestazione dell'agenzia non ha una riga").arg(kHeader)
                    : QStringLiteral("%1: l'intestazione dell'agenzia ha %2 righe "
                                     "invece di una")
                          .arg(kHeader)
                          .arg(rows));
        c.release(kHeader);
        return problems;
    }
    const store::TableDef& def = store::Schema::table(kHeader);
    {
        store::Statement st = c.prepare(QStringLiteral("SELECT * FROM ") + from);
        st.step();
        for (int i = 0; i < def.fields.size() && i < st.columnCount(); ++i) {
            const store::FieldDef& f = def.fields[i];
            const QVariant v = st.column(i);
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
    c.release(kHeader);
    return problems;
}

bool sameDisk(const QString& a, const QString& b) {
    struct stat sa, sb;
    return ::stat(QFile::encodeName(a).constData(), &sa) == 0 &&
           ::stat(QFile::encodeName(b).constData(), &sb) == 0 && sa.st_dev == sb.st_dev;
}

// Removes the work folder on every way out, unless the exchange took it over.
struct WorkFolder {
    QString path;
    ~WorkFolder() {
        store::Connection::closeAll();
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
    const QString ledora =
        QFileInfo(QDir::cleanPath(store::AliasRegistry::directory(store::kLedora)))
            .absoluteFilePath();
    const QString parent = QFileInfo(ledora).absolutePath();
    if (QFileInfo::exists(ledora) && !QFileInfo(ledora).isDir())
        return refuse(
            QStringLiteral("%1, la cartella di Ledora, è un file e non una cartella.").arg(ledora));
    if (!QFileInfo(ledora).isDir() && !QDir().mkpath(ledora))
        return refuse(
            QStringLiteral("la cartella %1 di Ledora non esiste e non si può creare.").arg(ledora));
    // the files move by renaming: the folders beside Ledora must be on its disk
    if (!sameDisk(ledora, parent))
        return refuse(QStringLiteral("la cartella %1 è la radice di un disco: il ripristino "
                                     "lavora accanto ad essa, in %2, che è su un altro disco.")
                          .arg(ledora, parent));

    // A session that died midway left journals the store rolls back when it opens the folder:
    // done now, so that the files set aside are whole tables.
    for (const QString& f : look(ledora).exchanged)
        if (store::Connection::isSessionFile(f) || f.endsWith(QLatin1String("-journal"))) {
            try {
                store::Connection::forDirectory(ledora);
            } catch (const store::StoreError& e) {
                store::Connection::closeAll();
                return refuse(e.message());
            }
            store::Connection::closeAll();
            break;
        }

    std::optional<store::AgencyLock> lock;
    try {
        lock.emplace(QStringLiteral("ripristino"), store::AgencyLock::Scope::Archive);
        // an exchange a kill cut short is finished first, and what dead runs left is cleared
        store::RestoreJournal::recover(ledora);
    } catch (const store::StoreError& e) {
        return refuse(e.message());
    }
    store::RestoreJournal::removeLeftovers(ledora);

    const Folder folder = look(ledora);
    if (!folder.foreign.isEmpty()) {
        QStringList names;
        for (const QString& f : folder.foreign)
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
        work.path = store::RestoreJournal::makeWorkFolder(ledora);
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
    store::Connection::closeAll();
    if (!problems.isEmpty())
        return refuse(QStringLiteral("l'archivio %1 non contiene le tabelle di Ledora come la "
                                     "suite le scrive:")
                          .arg(archive),
                      problems);

    // the exchange
    store::RestoreJournal::Plan plan;
    plan.dir = ledora;
    plan.work = work.path;
    plan.out = folder.exchanged;
    for (const RestoreArchive::Entry& e : contents.entries)
        plan.in << e.name;
    try {
        plan.aside = store::RestoreJournal::makeAsideFolder(
            ledora, QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")));
    } catch (const store::StoreError& e) {
        return refuse(e.message());
    }
    work.path.clear(); // the exchange's own from here: it removes it, or its journal needs it
    try {
        store::RestoreJournal::exchange(plan);
    } catch (const store::StoreError& e) {
        err << "Ripristino non riuscito: " << e.message() << '\n';
        if (!store::RestoreJournal::pending(ledora))
            err << "Ledora è com'era prima del ripristino.\n";
        return ExitFailed;
    }
    Console::out() << "Ripristino completato: " << plan.in.size() << " file da " << archive
                   << " in " << ledora << ".\n";
    if (QFileInfo(plan.aside).isDir())
        Console::out() << "I file sostituiti sono in " << plan.aside << ".\n";
    else
        Console::out() << "Ledora non aveva file da sostituire.\n";
    return ExitOk;
}
