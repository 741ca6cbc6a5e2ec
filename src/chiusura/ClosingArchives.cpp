#include "ClosingArchives.h"

#include "DmChiusura.h"

#include "foundation/AgencyHeader.h"
#include "foundation/ZipError.h"
#include "store/AgencyLock.h"
#include "store/AliasOps.h"
#include "store/Aliases.h"
#include "store/DaySeal.h"
#include "store/Paths.h"
#include "store/Query.h"
#include "store/Schema.h"
#include "store/StoreError.h"
#include "store/SystemError.h"
#include "store/Table.h"
#include "store/TableFolder.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QThread>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

namespace ClosingArchives {

namespace {

using store::kLedora;

struct ProgressState {
    const Progresso* progresso;
};

void onZipProgress(zip_t*, double, void* ud) {
    auto* s = static_cast<ProgressState*>(ud);
    if (s && s->progresso && *s->progresso)
        (*s->progresso)();
}

// How long a backup waits for another backup of the same archive to finish.
constexpr int kAttesaBloccoMs = 120000;

// The names a backup gives what it writes beside the archive: the archive being written
// (and the file libzip writes that into), ".<archive>-XXXXXX" and ".<archive>-XXXXXX.XXXXXX";
// the folder of the tables' snapshot, ".<archive>.snapshot-XXXXXX".
QStringList ParzialiDi(const QString& archivio) {
    const QString nome = QFileInfo(archivio).fileName();
    return {QStringLiteral(".%1-*").arg(nome), QStringLiteral(".%1.snapshot-*").arg(nome)};
}

QString NomeFotografia(const QString& archivio) {
    return QStringLiteral(".%1.snapshot-XXXXXX").arg(QFileInfo(archivio).fileName());
}

// One backup of an archive at a time, on any workstation: an operating-system lock on
// ".<archive>.lock" beside it, which names the workstation and the process holding it and is
// released when that process ends, however it ends. The file goes with the lock.
class BloccoArchivio {
public:
    BloccoArchivio() = default;
    BloccoArchivio(const BloccoArchivio&) = delete;
    BloccoArchivio& operator=(const BloccoArchivio&) = delete;
    ~BloccoArchivio() {
        if (fd_ < 0)
            return;
        // removed while still held: a run waiting on this file finds it gone and starts over
        ::unlink(QFile::encodeName(path_).constData());
        ::close(fd_);
    }

    bool prendi(const QString& archivio, QString* errore) {
        path_ = QStringLiteral("%1/.%2.lock")
                    .arg(QFileInfo(archivio).absolutePath(), QFileInfo(archivio).fileName());
        const QByteArray p = QFile::encodeName(path_);
        QElapsedTimer attesa;
        attesa.start();
        for (;;) {
            const int fd = ::open(p.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
            if (fd < 0) {
                *errore = QStringLiteral("Impossibile scrivere nella cartella dei salvataggi "
                                         "%1: %2.")
                              .arg(QFileInfo(path_).absolutePath(), store::systemErrorText(errno));
                return false;
            }
            struct flock fl {};
            fl.l_type = F_WRLCK;
            fl.l_whence = SEEK_SET;
            if (::fcntl(fd, F_SETLK, &fl) == 0) {
                struct stat aperto {
                }, ora{};
                if (::fstat(fd, &aperto) == 0 && ::stat(p.constData(), &ora) == 0 &&
                    aperto.st_ino == ora.st_ino && aperto.st_dev == ora.st_dev) {
                    fd_ = fd;
                    const QByteArray chi = QStringLiteral("%1 %2\n")
                                               .arg(QSysInfo::machineHostName())
                                               .arg(::getpid())
                                               .toUtf8();
                    // the holder's name is only for another run's message: not having it
                    // written is no fault
                    if (::ftruncate(fd_, 0) == 0) {
                        const ssize_t scritti = ::write(fd_, chi.constData(), size_t(chi.size()));
                        (void)scritti;
                    }
                    return true;
                }
                ::close(fd); // the run before removed it: the next file is the one to lock
                continue;
            }
            const int err = errno;
            ::close(fd);
            if (err != EACCES && err != EAGAIN) {
                *errore = QStringLiteral("Impossibile bloccare il file %1: %2.")
                              .arg(path_, store::systemErrorText(err));
                return false;
            }
            if (attesa.elapsed() > kAttesaBloccoMs) {
                QFile f(path_);
                QString chi;
                if (f.open(QIODevice::ReadOnly))
                    chi = QString::fromUtf8(f.readLine(200)).trimmed();
                const QStringList parti = chi.split(QLatin1Char(' '));
                *errore =
                    QStringLiteral("Un altro salvataggio dell'archivio %1 è in corso%2: riprovare "
                                   "più tardi.")
                        .arg(QFileInfo(archivio).fileName(),
                             parti.size() == 2 ? QStringLiteral(" (postazione %1, processo %2)")
                                                     .arg(parti[0], parti[1])
                                               : QString());
                return false;
            }
            QThread::msleep(100);
        }
    }

private:
    QString path_;
    int fd_ = -1;
};

// What a backup of the same archive that died midway left beside it: its snapshot and its
// unfinished archive. Called only while holding the archive's lock, so nothing of a live run
// is touched.
void RimuoviAvanzi(const QDir& cartella, const QString& archivio) {
    const QFileInfoList avanzi =
        cartella.entryInfoList(ParzialiDi(archivio), QDir::Files | QDir::Dirs | QDir::Hidden |
                                                         QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& fi : avanzi) {
        if (fi.isDir() && !fi.isSymLink())
            QDir(fi.absoluteFilePath()).removeRecursively();
        else
            QFile::remove(fi.absoluteFilePath());
    }
}

// The archive opens, its directory is sound and it holds exactly `files`.
bool ArchivioIntegro(const QString& archive, const QStringList& files, QString* errore) {
    int code = 0;
    zip_t* za = zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (!za) {
        *errore = QStringLiteral("%1: %2").arg(archive, zipErrorText(code, errno));
        return false;
    }
    QStringList names;
    const zip_int64_t n = zip_get_num_entries(za, 0);
    for (zip_int64_t i = 0; i < n; ++i)
        names << QString::fromUtf8(zip_get_name(za, zip_uint64_t(i), ZIP_FL_ENC_GUESS));
    zip_discard(za);
    QStringList wanted = files;
    wanted.sort();
    names.sort();
    if (names != wanted) {
        *errore = QStringLiteral("L'archivio %1 non contiene tutte le tabelle.").arg(archive);
        return false;
    }
    return true;
}

// Puts `from` in the place of `to` in one step, after its contents are on the disk: `to` is
// either the old file or the new one, never neither.
bool SostituisciFile(const QString& from, const QString& to, QString* errore) {
    const int fd = ::open(QFile::encodeName(from).constData(), O_RDONLY | O_CLOEXEC);
    const bool synced = fd >= 0 && ::fsync(fd) == 0;
    if (fd >= 0)
        ::close(fd);
    if (!synced ||
        ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0) {
        *errore = QStringLiteral("Impossibile sostituire l'archivio %1: %2.")
                      .arg(to, store::systemErrorText(errno));
        return false;
    }
    const int dir =
        ::open(QFile::encodeName(QFileInfo(to).absolutePath()).constData(), O_RDONLY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

} // namespace

QString NomeArchivio(int cassa, const QDate& dataCassa) {
    return QStringLiteral("SalvataggiCassa%1Giorno%2.zip")
        .arg(cassa)
        .arg(dataCassa.toString(QStringLiteral("dd")));
}

bool ScriviZip(const QString& archive, const QString& dir, const QStringList& files,
               const Progresso& progresso, QString* errore) {
    auto fail = [&](const QString& why) {
        if (errore)
            *errore = why;
        return false;
    };
    if (files.isEmpty())
        return fail(QStringLiteral("Nessun file da aggiungere all'archivio."));
    int code = 0;
    zip_t* za = zip_open(QFile::encodeName(archive).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!za)
        return fail(QStringLiteral("%1: %2").arg(archive, zipErrorText(code, errno)));
    const QDir d(dir);
    for (const QString& f : files) {
        zip_source_t* src =
            zip_source_file(za, QFile::encodeName(d.absoluteFilePath(f)).constData(), 0, -1);
        if (!src) {
            const QString why = zipErrorText(zip_get_error(za));
            zip_discard(za);
            return fail(QStringLiteral("%1: %2").arg(f, why));
        }
        const zip_int64_t idx =
            zip_file_add(za, f.toUtf8().constData(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
        if (idx < 0) {
            const QString why = zipErrorText(zip_get_error(za));
            zip_source_free(src);
            zip_discard(za);
            return fail(QStringLiteral("%1: %2").arg(f, why));
        }
        if (zip_set_file_compression(za, zip_uint64_t(idx), ZIP_CM_DEFLATE, 9) < 0) {
            const QString why = zipErrorText(zip_get_error(za));
            zip_discard(za);
            return fail(QStringLiteral("%1: %2").arg(f, why));
        }
    }
    ProgressState state{&progresso};
    zip_register_progress_callback_with_state(za, 0.01, &onZipProgress, nullptr, &state);
    if (zip_close(za) < 0) {
        const QString why = zipErrorText(zip_get_error(za));
        zip_discard(za);
        // the tables are read only now: a read error names the table that could not be read
        for (const QString& f : files)
            if (::access(QFile::encodeName(d.absoluteFilePath(f)).constData(), R_OK) != 0)
                return fail(QStringLiteral("%1: %2").arg(f, why));
        return fail(QStringLiteral("%1: %2").arg(archive, why));
    }
    return true;
}

EsitoSalvataggio SalvataggioArchivi(int cassa, const QDate& dataCassa, const Progresso& progresso) {
    EsitoSalvataggio esito;
    try {
        // the folder of the archives, from the agency header
        store::Table age(kLedora, QStringLiteral("IntestazioneAgenzia"));
        age.open();
        age.first();
        const QString dirBackUp = age[QStringLiteral("DirBackUp")].asString().trimmed();
        age.close();
        // checked again here: the header may have been set before these rules held
        const QString inadatta = BackupFolderProblem(dirBackUp);
        if (!inadatta.isEmpty()) {
            esito.errore = dirBackUp.isEmpty()
                               ? QStringLiteral("La cartella dei salvataggi (DirBackUp) non è "
                                                "indicata nell'intestazione dell'agenzia.")
                               : QStringLiteral("Cartella dei salvataggi (DirBackUp) non "
                                                "adatta: %1")
                                     .arg(inadatta);
            return esito;
        }
        esito.archivio = QDir(dirBackUp).absoluteFilePath(NomeArchivio(cassa, dataCassa));
        QDir backUp(dirBackUp);

        // one backup of this archive at a time; what a dead one left goes first
        BloccoArchivio blocco;
        if (!blocco.prendi(esito.archivio, &esito.errore))
            return esito;
        RimuoviAvanzi(backUp, esito.archivio);

        // every table of Ledora as it is at one moment, copied beside the archive (never into
        // the system's temporary folder); a run that dies leaves it to the next one
        QTemporaryDir snapshot(backUp.absoluteFilePath(NomeFotografia(esito.archivio)));
        if (!snapshot.isValid()) {
            esito.errore = QStringLiteral("Impossibile scrivere nella cartella dei salvataggi "
                                          "%1 (%2).")
                               .arg(dirBackUp, snapshot.errorString());
            return esito;
        }
        const QStringList files =
            store::AliasOps::snapshot(kLedora, {}, snapshot.path(), [&](int, int) {
                if (progresso)
                    progresso();
            });
        // The archive is written under a name of its own in the same folder and takes the
        // place of the day's archive only once it is whole: a failure or a kill midway leaves
        // the archive there was as it was.
        QTemporaryFile parziale(backUp.absoluteFilePath(
            QStringLiteral(".%1-XXXXXX").arg(QFileInfo(esito.archivio).fileName())));
        if (!parziale.open()) {
            esito.errore = QStringLiteral("Impossibile scrivere nella cartella dei salvataggi "
                                          "%1 (%2).")
                               .arg(dirBackUp, parziale.errorString());
            return esito;
        }
        parziale.close();
        QString errore;
        if (!ScriviZip(parziale.fileName(), snapshot.path(), files, progresso, &errore) ||
            !ArchivioIntegro(parziale.fileName(), files, &errore)) {
            esito.errore = errore;
            return esito;
        }
        if (!SostituisciFile(parziale.fileName(), esito.archivio, &errore)) {
            esito.errore = errore;
            return esito;
        }
        parziale.setAutoRemove(false);
        esito.voci = files;
        esito.riuscito = true;
    } catch (const store::StoreError& e) {
        esito.errore = e.message();
    }
    return esito;
}

QStringList MaschereEsportazione(bool coge) {
    QStringList m;
    for (const QString& t : store::Schema::archiveTables())
        if (coge || t.compare(QLatin1String("Coge"), Qt::CaseInsensitive) != 0)
            m << t;
    return m;
}

QStringList TabelleDaSvuotare(bool coge) {
    return MaschereEsportazione(coge);
}

QStringList CopiaFileElenco(const QString& sorgente, const QStringList& maschere,
                            const QString& destinazione) {
    const store::TableFolder cartella(sorgente);
    return store::AliasOps::snapshot(cartella.alias(), maschere, destinazione);
}

QString DestinazioneRifiutata(const QString& destinazione) {
    store::Paths::Guarded g;
    if (destinazione.isEmpty() || !store::Paths::inGuardedFolder(destinazione, &g))
        return {};
    return QStringLiteral("La cartella %1 è %2 la cartella %3 (%4): gli archivi della cassa "
                          "non possono essere preparati lì. Scegliere un'altra destinazione.")
        .arg(QDir::toNativeSeparators(destinazione),
             store::Paths::resolved(destinazione) == g.folder ? QStringLiteral("proprio")
                                                              : QStringLiteral("dentro"),
             g.label, QDir::toNativeSeparators(g.folder));
}

EsitoEsportazione CopiaESvuotaArchivi(TdmChiusura& dm, const QString& destinazione, bool coge,
                                      const QDate& dataApertura) {
    if (destinazione.isEmpty() || !QFileInfo(destinazione).isDir())
        return EsitoEsportazione::DestinazioneMancante;
    // before anything is copied or emptied
    if (!DestinazioneRifiutata(destinazione).isEmpty())
        return EsitoEsportazione::DestinazioneNonAmmessa;
    store::Table& age = dm.TbAge;
    if (age.active())
        age.close();
    if (dm.TbSvuotata.active())
        dm.TbSvuotata.close();

    // Nobody posts on the desk, merges, restores or closes anywhere from here to the end.
    age.open();
    age.first();
    const int cassa = age[QStringLiteral("CassaOperativa")].asInteger();
    const QDate chiusa = age[QStringLiteral("DataDiLavoro")].asDate();
    age.close();
    const auto blocco = dm.BloccoPerPasso(cassa);

    // No other workstation writes these tables from here to the commit: the copies hold
    // exactly what is emptied.
    // The closed day sealed first, in a transaction of its own, so that the copies of the export
    // take the seal with the rows; the export's transaction marks it as exported.
    store::DaySeal::ensureTable(kLedora);
    {
        store::Transaction sigillo(kLedora, QStringList(store::DaySeal::sealedTables())
                                                << store::DaySeal::kTable);
        store::DaySeal::write(kLedora, cassa, chiusa);
        sigillo.commit();
    }
    QStringList locked = TabelleDaSvuotare(coge);
    locked << age.tableName() << store::DaySeal::kTable;
    store::Transaction tx(kLedora, locked);

    try {
        store::DaySeal::write(kLedora, cassa, chiusa, true);
        store::AliasOps::snapshot(kLedora, MaschereEsportazione(coge) << store::DaySeal::kTable,
                                  destinazione);
        store::AliasOps::emptyTables(kLedora, TabelleDaSvuotare(coge));
        age.open();
        age.first();
        age.edit();
        age[QStringLiteral("DataDiLavoro")].setAsDate(dataApertura);
        age.post();
        age.close();
        tx.commit();
    } catch (...) {
        // the transaction rolls back; the header is left closed for the next attempt
        try {
            if (age.active()) {
                age.cancel();
                age.close();
            }
        } catch (const std::exception& e) {
            // the first error is the one the user is told about
            qWarning("Intestazione non chiusa dopo un errore: %s", e.what());
        }
        throw;
    }
    return EsitoEsportazione::Fatto;
}

} // namespace ClosingArchives
