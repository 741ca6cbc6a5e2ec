#pragma once
#include "store/Table.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

// Data module of the merge: the archive tables of the main cash desk (alias Ledora) paired with
// the same tables of a secondary desk's export (the run-time alias Fusione), and the agency
// header. The merge appends every row of each source table to its main table, all pairs in one
// transaction. No windows here: the merge window and cassa-admin both drive this module.
class TDmFusione : public QObject {
    Q_OBJECT
public:
    static const QString kAlias;           // "Fusione"
    static const QString kNienteDaFondere; // "In questa directory non ci sono archivi da fondere!"
    static const QString kFusioneEffettuata; // "Fusione effettuta!"
    // The warning of a start on any cash desk but the main one.
    static QString AvvisoCassaNonPrincipale(int cassaOperativa);

    explicit TDmFusione(QObject* parent = nullptr);
    ~TDmFusione() override; // deletes the alias Fusione

    // One main table and the source table it takes the rows of.
    struct Pair {
        store::Table* main;
        store::Table* source;
        bool coge; // merged only with the accounting link on
    };

    store::Table TbMovimenti, TbColonne, TbFinanziario, TbTitoli, TbAssegni, TbCoge; // Ledora
    store::Table TbMovimentiF, TbColonneF, TbFinanziarioF, TbTitoliF, TbAssegniF,
        TbCogeF;        // Fusione
    store::Table TbAge; // "IntestazioneAgenzia.DB"

    // The pairs in the order they are merged; Coge last.
    QVector<Pair> Pairs();

    // Reads FlagCoge and CassaOperativa of the agency header, opening and closing it.
    void LeggiIntestazione();
    bool Coge = false;      // FlagCoge is "SI"
    int CassaOperativa = 0; // 0 when the header holds no row

    // Points the alias Fusione at `directory`: added when missing, repointed when present.
    void PuntaAlias(const QString& directory);
    void CancellaAlias(); // when present; the registry is saved

    // What a merge came to.
    enum class Esito {
        Fusa,      // every pair appended
        SenzaCoge, // accounting on and no Coge table in the directory: the other five appended
        Rifiutata  // nothing appended
    };
    struct Risultato {
        Esito esito = Esito::Rifiutata;
        QString motivo;          // why nothing (or not Coge) was appended, for the command line
        QStringList tabelleFuse; // the main tables that took rows, in merge order
        qint64 righe = 0;        // rows appended in all
    };

    // Appends every row of the directory the alias points at. Nothing is appended unless every
    // pair goes through: a missing or unreadable table, a layout that differs from the main
    // table's, a refused row or any other error of the table store takes every pair back. A
    // missing Coge table with accounting on is the one exception: the other pairs are merged.
    // `tick` is called now and then while rows are copied.
    Risultato Fondi(const std::function<void()>& tick = {});

private:
    bool aliasAggiunto_ = false;
};
