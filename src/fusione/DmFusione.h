#pragma once
#include "store/Table.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace store {
class TableFolder;
}

// Data module of the merge: the archive tables of the main cash desk (alias Ledora) paired with
// the same tables of a secondary desk's export, read from the export's folder (opened as an
// alias of this module's own, never written to the alias registry), and the agency header. The
// merge reads the export once, at one moment, and appends every row of each source table to its
// main table, checking each row as it is read, all pairs in one transaction, while it holds the
// agency's operation lock. No windows here: the merge window and cassa-admin both drive this
// module.
class TDmFusione : public QObject {
    Q_OBJECT
public:
    static const QString kNienteDaFondere; // "In questa directory non ci sono archivi da fondere!"
    static const QString kFusioneEffettuata; // "Fusione effettuta!"
    static const QString kOperazione;        // "fusione", the merge's name in the agency lock
    // The largest amount a row may carry, in Lire or in Euro, either sign.
    static constexpr double kImportoMassimo = 1e13;
    // The warning of a start on any cash desk but the main one.
    static QString AvvisoCassaNonPrincipale(int cassaOperativa);

    explicit TDmFusione(QObject* parent = nullptr);
    ~TDmFusione() override;

    // One main table and the source table it takes the rows of.
    struct Pair {
        store::Table* main;
        store::Table* source;
        bool coge; // merged only with the accounting link on
    };

    store::Table TbMovimenti, TbColonne, TbFinanziario, TbTitoli, TbAssegni, TbCoge; // Ledora
    store::Table TbMovimentiF, TbColonneF, TbFinanziarioF, TbTitoliF, TbAssegniF,
        TbCogeF;        // the export's folder
    store::Table TbAge; // "IntestazioneAgenzia"

    // The pairs in the order they are merged; Coge last.
    QVector<Pair> Pairs();

    // Reads FlagCoge and CassaOperativa of the agency header, opening and closing it.
    void LeggiIntestazione();
    bool Coge = false;      // FlagCoge is "SI"
    int CassaOperativa = 0; // 0 when the header holds no row

    // The folder of the export the source tables are read from, taken exactly as given (a
    // trailing blank is part of the name). Nothing is written in the alias registry.
    void PuntaCartella(const QString& directory);
    QString Cartella() const { return cartella_; }

    // What a merge came to.
    enum class Esito {
        Fusa,      // every pair appended
        SenzaCoge, // accounting on and no Coge table in the directory: the other five appended
        Rifiutata, // nothing appended: the folder, a table or a row of it is refused
        Bloccata   // nothing read nor appended: another operation of the agency is under way
    };
    struct Risultato {
        Esito esito = Esito::Rifiutata;
        QString motivo;          // why nothing (or not Coge) was appended: table, key and field
        QStringList tabelleFuse; // the main tables that took rows, in merge order
        qint64 righe = 0;        // rows appended in all
    };

    // Appends every row of the folder given to PuntaCartella. The whole merge holds the
    // agency's operation lock ("fusione"): while another workstation (or another process of
    // this one) restores, merges or closes, nothing is read or appended (Bloccata, with the
    // lock's message). The export's tables are locked for reading together for the whole
    // merge, so the rows checked are the rows appended, whatever another process does to the
    // folder meanwhile. Every row must hold values its fields allow (no text or binary data in
    // numeric fields, real dates with a four-digit year, finite amounts within
    // kImportoMassimo, valid UTF-8 texts within their width), a complete key, and the number of
    // one secondary desk (2 or 3), the same in every row; every line must have its
    // registration in Movimenti and every registration at least one line. Nothing is appended
    // unless every pair goes through: a missing or unreadable table, a layout that differs
    // from the main table's, a refused row (the message names table, key and field) or any
    // other error of the table store takes every pair back. A missing Coge table with
    // accounting on is the one exception: the other pairs are merged. `tick` is called now and
    // then while rows are copied.
    Risultato Fondi(const std::function<void()>& tick = {});

private:
    QString cartella_;
    std::unique_ptr<store::TableFolder> export_; // cartella_, opened as an alias of its own
};
