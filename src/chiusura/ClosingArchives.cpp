#include "ClosingArchives.h"

#include "DmChiusura.h"

#include "store/AgencyLock.h"
#include "store/AliasRegistry.h"
#include "store/Connection.h"
#include "store/Query.h"
#include "store/Snapshot.h"
#include "store/StoreError.h"
#include "store/Table.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <zip.h>

namespace ClosingArchives {

namespace {

const QString kLedora = QStringLiteral("Ledora");

struct ProgressState {
    const Progresso* progresso;
};

void onZipProgress(zip_t*, double, void* ud) {
    auto* s = static_cast<ProgressState*>(ud);
    if (s && s->progresso && *s->progresso)
        (*s->progresso)();
}

QString zipCodeText(int code) {
    zip_error_t e;
    zip_error_init_with_code(&e, code);
    const QString t = QString::fromLocal8Bit(zip_error_strerror(&e));
    zip_error_fini(&e);
    return t;
}

// The names a backup gives the archive it is writing (and libzip the file it writes that
// into): ".<archive>-XXXXXX" and ".<archive>-XXXXXX.XXXXXX".
QString ParzialiDi(const QString& archivio) {
    return QStringLiteral(".%1-*").arg(QFileInfo(archivio).fileName());
}

// The archive opens, its directory is sound and it holds exactly `files`.
bool ArchivioIntegro(const QString& archive, const QStringList& files, QString* errore) {
    int code = 0;
    zip_t* za = zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (!za) {
        *errore = QStringLiteral("%1: %2").arg(archive, zipCodeText(code));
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
        *errore = QStringLiteral("Impossibile sostituire l'archivio %1 (%2).")
                      .arg(to, QString::fromLocal8Bit(std::strerror(errno)));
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
        return fail(QStringLiteral("%1: %2").arg(archive, zipCodeText(code)));
    const QDir d(dir);
    for (const QString& f : files) {
        zip_source_t* src =
            zip_source_file(za, QFile::encodeName(d.absoluteFilePath(f)).constData(), 0, -1);
        if (!src) {
            const QString why = QString::fromLocal8Bit(zip_strerror(za));
            zip_discard(za);
            return fail(QStringLiteral("%1: %2").arg(f, why));
        }
        const zip_int64_t idx =
            zip_file_add(za, f.toUtf8().constData(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
        if (idx < 0) {
            const QString why = QString::fromLocal8Bit(zip_strerror(za));
            zip_source_free(src);
            zip_discard(za);
            return fail(QStringLiteral("%1: %2").arg(f, why));
        }
        if (zip_set_file_compression(za, zip_uint64_t(idx), ZIP_CM_DEFLATE, 9) < 0) {
            const QString why = QString::fromLocal8Bit(zip_strerror(za));
            zip_discard(za);
            return fail(QStringLiteral("%1: %2").arg(f, why));
        }
    }
    ProgressState state{&progresso};
    zip_register_progress_callback_with_state(za, 0.01, &onZipProgress, nullptr, &state);
    if (zip_close(za) < 0) {
        const QString why = QString::fromLocal8Bit(zip_strerror(za));
        zip_discard(za);
        return fail(QStringLiteral("%1: %2").arg(archive, why));
    }
    return true;
}

EsitoSalvataggio SalvataggioArchivi(int cassa, const QDate& dataCassa, const Progresso& progresso) {
    EsitoSalvataggio esito;
    try {
        // the folder of the archives, from the agency header
        store::Table age(kLedora, QStringLiteral("IntestazioneAgenzia.DB"));
        age.open();
        age.first();
        const QString dirBackUp = age[QStringLiteral("DirBackUp")].asString().trimmed();
        age.close();
        if (dirBackUp.isEmpty()) {
            esito.errore = QStringLiteral(
                "La cartella dei salvataggi (DirBackUp) non è indicata nell'intestazione "
                "dell'agenzia.");
            return esito;
        }
        esito.archivio = QDir(dirBackUp).absoluteFilePath(NomeArchivio(cassa, dataCassa));
        if (!QFileInfo(dirBackUp).isDir()) {
            esito.errore =
                QStringLiteral("La cartella dei salvataggi %1 non esiste.").arg(dirBackUp);
            return esito;
        }
        // what a backup killed midway left behind
        QDir backUp(dirBackUp);
        for (const QString& f : backUp.entryList({ParzialiDi(esito.archivio)},
                                                 QDir::Files | QDir::Hidden | QDir::System))
            backUp.remove(f);

        // every table of Ledora as it is at one moment
        const QString ledora = store::AliasRegistry::directory(kLedora);
        QTemporaryDir snapshot(
            QDir(QDir::tempPath()).absoluteFilePath(QStringLiteral("velmora-salvataggio-XXXXXX")));
        if (!snapshot.isValid()) {
            esito.errore = QStringLiteral("Impossibile creare una cartella temporanea (%1).")
                               .arg(snapshot.errorString());
            return esito;
        }
        const QStringList files = store::Snapshot::copy(ledora, snapshot.path(), {}, [&](int, int) {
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
    QStringList m{QStringLiteral("Colonne"), QStringLiteral("Movimenti"),
                  QStringLiteral("Finanziario"), QStringLiteral("Titoli"),
                  QStringLiteral("Assegni")};
    if (coge)
        m << QStringLiteral("Coge");
    return m;
}

QStringList TabelleDaSvuotare(bool coge) {
    QStringList t{QStringLiteral("Movimenti.db"), QStringLiteral("Colonne.db"),
                  QStringLiteral("Finanziario.db"), QStringLiteral("Titoli.db"),
                  QStringLiteral("Assegni.db")};
    if (coge)
        t << QStringLiteral("Coge.db");
    return t;
}

QStringList CopiaFileElenco(const QString& sorgente, const QStringList& maschere,
                            const QString& destinazione) {
    return store::Snapshot::copy(sorgente, destinazione, maschere);
}

EsitoEsportazione CopiaESvuotaArchivi(TdmChiusura& dm, const QString& destinazione, bool coge,
                                      const QDate& dataApertura) {
    if (destinazione.isEmpty() || !QFileInfo(destinazione).isDir())
        return EsitoEsportazione::DestinazioneMancante;
    const QString ledora = store::AliasRegistry::directory(kLedora);
    store::Table& age = dm.TbAge;
    store::Table& svuotata = dm.TbSvuotata;
    if (age.active())
        age.close();
    if (svuotata.active())
        svuotata.close();

    // Nobody posts on the desk, merges, restores or closes anywhere from here to the end.
    age.open();
    age.first();
    const int cassa = age[QStringLiteral("CassaOperativa")].asInteger();
    age.close();
    const auto blocco = dm.BloccoPerPasso(cassa);

    // No other workstation writes these tables from here to the commit: the copies hold
    // exactly what is emptied.
    QStringList locked = TabelleDaSvuotare(coge);
    locked << age.tableName();
    store::Transaction tx(store::Connection::forDirectory(ledora), locked);

    try {
        CopiaFileElenco(ledora, MaschereEsportazione(coge), destinazione);

        for (const QString& t : TabelleDaSvuotare(coge)) {
            svuotata.setTableName(t);
            svuotata.emptyTable();
        }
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
        } catch (...) {
        }
        throw;
    }
    return EsitoEsportazione::Fatto;
}

} // namespace ClosingArchives
