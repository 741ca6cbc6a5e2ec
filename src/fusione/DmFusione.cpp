#include "DmFusione.h"

#include "store/AliasRegistry.h"
#include "store/Connection.h"
#include "store/Query.h"
#include "store/RowCopy.h"
#include "store/StoreError.h"

#include <QFileInfo>

namespace {
const QString kLedora = QStringLiteral("Ledora");
}

const QString TDmFusione::kAlias = QStringLiteral("Fusione");
const QString TDmFusione::kNienteDaFondere =
    QStringLiteral("In questa directory non ci sono archivi da fondere!");
const QString TDmFusione::kFusioneEffettuata = QStringLiteral("Fusione effettuta!");

QString TDmFusione::AvvisoCassaNonPrincipale(int cassaOperativa) {
    return QStringLiteral("Attenzione!!! N.ro Cassa Operativa '") +
           QString::number(cassaOperativa) +
           QStringLiteral(
               "' !!!\rLa fusione con le casse secondarie è possibile solo se è operativa la Cassa "
               "Principale '1' !!!");
}

TDmFusione::TDmFusione(QObject* parent)
    : QObject(parent), TbMovimenti(kLedora, QStringLiteral("Movimenti.db")),
      TbColonne(kLedora, QStringLiteral("Colonne.db")),
      TbFinanziario(kLedora, QStringLiteral("Finanziario.db")),
      TbTitoli(kLedora, QStringLiteral("Titoli.db")),
      TbAssegni(kLedora, QStringLiteral("Assegni.db")), TbCoge(kLedora, QStringLiteral("Coge.DB")),
      TbMovimentiF(kAlias, QStringLiteral("Movimenti.db")),
      TbColonneF(kAlias, QStringLiteral("Colonne.db")),
      TbFinanziarioF(kAlias, QStringLiteral("Finanziario.db")),
      TbTitoliF(kAlias, QStringLiteral("Titoli.db")),
      TbAssegniF(kAlias, QStringLiteral("Assegni.db")), TbCogeF(kAlias, QStringLiteral("Coge.DB")),
      TbAge(kLedora, QStringLiteral("IntestazioneAgenzia.DB")) {
    setObjectName(QStringLiteral("DmFusione"));
}

TDmFusione::~TDmFusione() {
    try {
        CancellaAlias();
    } catch (const std::exception&) {
        // the registry could not be saved; nothing else is left to do while ending
    }
}

QVector<TDmFusione::Pair> TDmFusione::Pairs() {
    return {{&TbMovimenti, &TbMovimentiF, false},     {&TbColonne, &TbColonneF, false},
            {&TbFinanziario, &TbFinanziarioF, false}, {&TbTitoli, &TbTitoliF, false},
            {&TbAssegni, &TbAssegniF, false},         {&TbCoge, &TbCogeF, true}};
}

void TDmFusione::LeggiIntestazione() {
    TbAge.open();
    if (!TbAge.isEmpty()) {
        Coge = TbAge[QStringLiteral("FlagCoge")].asString() == QLatin1String("SI");
        CassaOperativa = TbAge[QStringLiteral("CassaOperativa")].asInteger();
    }
    TbAge.close();
}

void TDmFusione::PuntaAlias(const QString& directory) {
    // adding an alias that exists replaces its driver and path
    store::AliasRegistry::add(kAlias, QStringLiteral("PARADOX"),
                              {QStringLiteral("PATH=") + directory});
}

void TDmFusione::CancellaAlias() {
    if (store::AliasRegistry::exists(kAlias))
        store::AliasRegistry::remove(kAlias);
}

TDmFusione::Risultato TDmFusione::Fondi(const std::function<void()>& tick) {
    Risultato r;
    store::Connection* source = nullptr;
    QVector<Pair> pairs;
    try {
        const QString dir = store::AliasRegistry::directory(kAlias);
        const QFileInfo chosen(dir);
        if (!chosen.isDir()) {
            r.motivo = QStringLiteral("La cartella %1 non esiste.").arg(dir);
            return r;
        }
        // The archives cannot be merged into themselves.
        if (chosen.canonicalFilePath() ==
            QFileInfo(store::AliasRegistry::directory(kLedora)).canonicalFilePath()) {
            r.motivo =
                QStringLiteral("La cartella %1 è quella degli archivi della cassa principale.")
                    .arg(dir);
            return r;
        }
        source = &store::Connection::forDirectory(dir);
        // Another disk may be in the drive since the folder was last read.
        for (const Pair& p : Pairs())
            source->release(p.source->tableName());

        bool senzaCoge = false;
        for (const Pair& p : Pairs()) {
            if (p.coge && !Coge)
                continue;
            if (p.coge && !p.source->exists()) {
                senzaCoge = true; // a desk without the accounting link exports none
                continue;
            }
            pairs << p;
        }
        // Every layout is compared before any row moves: rows go field by field by position.
        for (const Pair& p : pairs) {
            if (!p.source->exists())
                throw store::StoreError(
                    QStringLiteral("Tabella inesistente: %1").arg(p.source->tableName()));
            const QString diff = store::layoutDifference(p.source->layout(), p.main->layout());
            if (!diff.isEmpty())
                throw store::StoreError(diff);
        }
        QStringList mains;
        for (const Pair& p : pairs)
            mains << p.main->tableName();
        store::Transaction tx(TbMovimenti.connection(), mains);
        for (const Pair& p : pairs) {
            r.righe += store::appendRows(*p.source, *p.main, tick);
            r.tabelleFuse << store::Connection::baseName(p.main->tableName());
        }
        tx.commit();
        r.esito = senzaCoge ? Esito::SenzaCoge : Esito::Fusa;
        if (senzaCoge)
            r.motivo = QStringLiteral("Nella cartella %1 manca la tabella Coge.").arg(dir);
    } catch (const store::StoreError& e) {
        r = Risultato{};
        r.motivo = e.message();
    }
    // The source files are not held open once the merge is over.
    if (source) {
        for (const Pair& p : Pairs()) {
            try {
                source->release(p.source->tableName());
            } catch (const store::StoreError&) {
            }
        }
    }
    return r;
}
