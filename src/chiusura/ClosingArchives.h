#pragma once
#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>

class TdmChiusura;

// The closing's work on the archive files, without windows: the zip archive of the day and
// the export of a secondary cash desk's archives.
namespace ClosingArchives {

// Called at each progress event of the snapshot and of the archiver.
using Progresso = std::function<void()>;

// "SalvataggiCassa" + desk + "Giorno" + the cash date's day of month (two digits) + ".zip"
QString NomeArchivio(int cassa, const QDate& dataCassa);

struct EsitoSalvataggio {
    bool riuscito = false;
    QString archivio; // full name of the zip archive
    QStringList voci; // its entries
    QString errore;   // why it failed: the archiver's own words where it spoke
};

// The day's zip archive of `cassa`: a snapshot of every table of Ledora taken at one moment,
// packed with deflate level 9 under flat names into DirBackUp of the agency header. It is
// written under a temporary name in that folder and replaces an archive of the same name
// only once it is whole, so a failure or a kill midway leaves the previous archive as it
// was. Never throws: a failure is in the result.
EsitoSalvataggio SalvataggioArchivi(int cassa, const QDate& dataCassa,
                                    const Progresso& progresso = {});

// Writes `files` of `dir` into the zip archive `archive` (flat names, deflate level 9).
// Gives false and the archiver's message in *errore when it fails.
bool ScriviZip(const QString& archive, const QString& dir, const QStringList& files,
               const Progresso& progresso, QString* errore);

// The tables a secondary desk exports: the archive tables, Coge only with accounting on.
QStringList MaschereEsportazione(bool coge);
// The tables emptied after the export: the same as exported.
QStringList TabelleDaSvuotare(bool coge);

// Copies every table of `maschere` (base names) from the folder of table files `sorgente`
// into `destinazione`, each copy verified (it opens and holds the rows of its source). Throws
// StoreError.
QStringList CopiaFileElenco(const QString& sorgente, const QStringList& maschere,
                            const QString& destinazione);

enum class EsitoEsportazione { Fatto, DestinazioneMancante, DestinazioneNonAmmessa };

// Why `destinazione` cannot receive a secondary desk's export, in Italian; empty when it can.
// The folder of an alias (Ledora above all: the copies would land on the tables to be
// emptied) and the configuration folder are refused, and so is any folder inside one,
// however it is spelled (symbolic links followed).
QString DestinazioneRifiutata(const QString& destinazione);

// A secondary desk's export: while the closing of the desk (CassaOperativa) holds the agency
// lock (see TdmChiusura::BloccoPerPasso) and the archive tables and the header are
// write-locked, the tables are copied into `destinazione` and every copy verified; then each
// table is emptied and DataDiLavoro becomes `dataApertura`, all in one transaction. Refused
// with StoreError, nothing written, while another operation of the agency holds the lock. A
// missing destination and a refused one (DestinazioneRifiutata) do nothing; a failed copy or
// emptying throws StoreError and leaves every table and the working date as they were.
EsitoEsportazione CopiaESvuotaArchivi(TdmChiusura& dm, const QString& destinazione, bool coge,
                                      const QDate& dataApertura);

} // namespace ClosingArchives
