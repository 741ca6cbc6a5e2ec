#include "DmFusione.h"

#include "foundation/CashDesk.h"
#include "store/AgencyLock.h"
#include "store/AliasOps.h"
#include "store/Aliases.h"
#include "store/DaySeal.h"
#include "store/Query.h"
#include "store/RowCopy.h"
#include "store/Schema.h"
#include "store/StoreError.h"
#include "store/TableFolder.h"
#include "store/ValueCheck.h"

#include <QFileInfo>
#include <memory>
#include <utility>

namespace {

using store::kLedora;
const QString kMovimenti = QStringLiteral("Movimenti");
const QStringList kChiave{QStringLiteral("Cassa"), QStringLiteral("NumeroRegistrazione"),
                          QStringLiteral("DataRegistrazione")};
// the rows of one registration: the line's key fields named after the table's alias x and m
const QString kStessaRegistrazione =
    QStringLiteral("x.Cassa = m.Cassa And x.NumeroRegistrazione = m.NumeroRegistrazione And "
                   "x.DataRegistrazione = m.DataRegistrazione");

QString base(const store::Table& t) {
    return t.tableName();
}

// A folder's name as a message shows it: every character there, control characters visible.
QString nomeCartella(const QString& dir) {
    QString out;
    for (const QChar c : dir) {
        if (c == '\n')
            out += QStringLiteral("\\n");
        else if (c.category() == QChar::Other_Control)
            out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return QStringLiteral("«%1»").arg(out);
}

// The key fields of a source table: the registration's, and the line number of a line.
QStringList chiaveDi(const store::Table& t) {
    QStringList k = kChiave;
    if (base(t).compare(kMovimenti, Qt::CaseInsensitive) != 0 &&
        t.layout().indexOf(QStringLiteral("Riga")) >= 0)
        k << QStringLiteral("Riga");
    return k;
}

// The first row a statement of the export's folder (its alias) finds: its first `fields`
// values, none when it finds no row.
QVariantList primaRiga(const QString& alias, const QString& sql, int fields,
                       const QVariantMap& params = {}) {
    store::Query q(alias, sql);
    for (auto it = params.begin(); it != params.end(); ++it)
        q.setParam(it.key(), it.value());
    q.open();
    QVariantList row;
    if (!q.isEmpty())
        for (int i = 0; i < fields; ++i)
            row << q.fields(i).value();
    q.close();
    return row;
}

QString colonne(const QStringList& fields, const QString& alias) {
    QStringList out;
    for (const QString& f : fields)
        out << alias + '.' + f;
    return out.join(QStringLiteral(", "));
}

} // namespace

const QString TDmFusione::kNienteDaFondere =
    QStringLiteral("In questa directory non ci sono archivi da fondere!");
const QString TDmFusione::kFusioneEffettuata = QStringLiteral("Fusione effettuta!");
const QString TDmFusione::kOperazione = QStringLiteral("fusione");

QString TDmFusione::AvvisoCassaNonPrincipale(int cassaOperativa) {
    return QStringLiteral("Attenzione!!! N.ro Cassa Operativa '") +
           QString::number(cassaOperativa) +
           QStringLiteral(
               "' !!!\rLa fusione con le casse secondarie è possibile solo se è operativa la Cassa "
               "Principale '1' !!!");
}

TDmFusione::TDmFusione(QObject* parent)
    : QObject(parent), TbMovimenti(kLedora, QStringLiteral("Movimenti")),
      TbColonne(kLedora, QStringLiteral("Colonne")),
      TbFinanziario(kLedora, QStringLiteral("Finanziario")),
      TbTitoli(kLedora, QStringLiteral("Titoli")), TbAssegni(kLedora, QStringLiteral("Assegni")),
      TbCoge(kLedora, QStringLiteral("Coge")),
      TbAge(kLedora, QStringLiteral("IntestazioneAgenzia")) {
    setObjectName(QStringLiteral("DmFusione"));
    TbMovimentiF.setTableName(QStringLiteral("Movimenti"));
    TbColonneF.setTableName(QStringLiteral("Colonne"));
    TbFinanziarioF.setTableName(QStringLiteral("Finanziario"));
    TbTitoliF.setTableName(QStringLiteral("Titoli"));
    TbAssegniF.setTableName(QStringLiteral("Assegni"));
    TbCogeF.setTableName(QStringLiteral("Coge"));
}

TDmFusione::~TDmFusione() = default;

QVector<TDmFusione::Pair> TDmFusione::Pairs() {
    const std::pair<store::Table*, store::Table*> tables[] = {
        {&TbMovimenti, &TbMovimentiF}, {&TbColonne, &TbColonneF}, {&TbFinanziario, &TbFinanziarioF},
        {&TbTitoli, &TbTitoliF},       {&TbAssegni, &TbAssegniF}, {&TbCoge, &TbCogeF}};
    // the archive tables, in the order the schema gives them
    QVector<Pair> out;
    for (const QString& name : store::Schema::archiveTables())
        for (const auto& t : tables)
            if (base(*t.first).compare(name, Qt::CaseInsensitive) == 0)
                out.append({t.first, t.second, &TbCoge == t.first});
    return out;
}

void TDmFusione::LeggiIntestazione() {
    TbAge.open();
    if (!TbAge.isEmpty()) {
        Coge = TbAge[QStringLiteral("FlagCoge")].asString() == QLatin1String("SI");
        CassaOperativa = TbAge[QStringLiteral("CassaOperativa")].asInteger();
    }
    TbAge.close();
}

void TDmFusione::PuntaCartella(const QString& directory) {
    for (const Pair& p : Pairs())
        if (p.source->active())
            p.source->close();
    cartella_ = directory;
    export_ = std::make_unique<store::TableFolder>(directory);
    for (const Pair& p : Pairs())
        p.source->setDatabaseName(export_->alias());
}

QString TDmFusione::ControllaRighe(const QVector<Pair>& pairs) {
    if (!export_)
        return {};
    const QString dir = export_->alias();
    auto guasto = [](const QString& tabella, const QString& chiave, const QString& cosa) {
        return QStringLiteral("Tabella %1, riga con %2: %3.").arg(tabella, chiave, cosa);
    };
    // 1. every value as its field allows, every key complete
    for (const Pair& p : pairs) {
        const store::ValueFault f =
            store::firstValueFault(*p.source, chiaveDi(*p.source), kImportoMassimo);
        if (f.found())
            return guasto(base(*p.source), f.key,
                          QStringLiteral("il campo %1 %2").arg(f.field, f.problem));
    }
    // 2. one secondary desk: the one of the first row, in every row
    int cassa = 0;
    for (const Pair& p : pairs) {
        const QStringList k = chiaveDi(*p.source);
        const QVariantList r = primaRiga(
            dir, QStringLiteral("Select %1 From %2 x").arg(colonne(k, "x"), base(*p.source)),
            int(k.size()));
        if (r.isEmpty())
            continue;
        cassa = r.first().toInt();
        if (!CashDesk::isSecondary(cassa))
            return guasto(base(*p.source), store::keyText(k, r),
                          QStringLiteral("il campo Cassa vale %1, ma si fondono solo le "
                                         "registrazioni di una cassa secondaria (2 o 3)")
                              .arg(cassa));
        break;
    }
    for (const Pair& p : pairs) {
        const QStringList k = chiaveDi(*p.source);
        const QVariantList r =
            primaRiga(dir,
                      QStringLiteral("Select %1 From %2 x Where x.Cassa <> :Cassa")
                          .arg(colonne(k, "x"), base(*p.source)),
                      int(k.size()), {{QStringLiteral("Cassa"), cassa}});
        if (!r.isEmpty())
            return guasto(base(*p.source), store::keyText(k, r),
                          QStringLiteral("il campo Cassa vale %1, ma le righe da fondere sono "
                                         "della cassa %2")
                              .arg(r.first().toInt())
                              .arg(cassa));
    }
    // 3. every line with its registration, every registration with its lines
    QStringList righe;
    const store::Table* movimenti = nullptr;
    for (const Pair& p : pairs) {
        if (base(*p.source).compare(kMovimenti, Qt::CaseInsensitive) == 0)
            movimenti = p.source;
        else
            righe << base(*p.source);
    }
    if (!movimenti)
        return {};
    const QString mov = base(*movimenti);
    for (const Pair& p : pairs) {
        if (p.source == movimenti)
            continue;
        const QStringList k = chiaveDi(*p.source);
        const QVariantList r = primaRiga(
            dir,
            QStringLiteral("Select %1 From %2 x Where Not Exists (Select 1 From %3 m Where %4)")
                .arg(colonne(k, "x"), base(*p.source), mov, kStessaRegistrazione),
            int(k.size()));
        if (!r.isEmpty())
            return guasto(base(*p.source), store::keyText(k, r),
                          QStringLiteral("la riga non ha la sua registrazione in %1 (campi %2)")
                              .arg(mov, kChiave.join(QStringLiteral(", "))));
    }
    if (righe.isEmpty())
        return {};
    QStringList senza;
    for (const QString& t : righe)
        senza << QStringLiteral("Not Exists (Select 1 From %1 x Where %2)")
                     .arg(t, kStessaRegistrazione);
    const QVariantList r =
        primaRiga(dir,
                  QStringLiteral("Select %1 From %2 m Where %3")
                      .arg(colonne(kChiave, "m"), mov, senza.join(QStringLiteral(" And "))),
                  int(kChiave.size()));
    if (!r.isEmpty())
        return guasto(mov, store::keyText(kChiave, r),
                      QStringLiteral("la registrazione non ha righe (in %1)")
                          .arg(righe.join(QStringLiteral(", "))));
    return {};
}

TDmFusione::Risultato TDmFusione::Fondi(const std::function<void()>& tick) {
    Risultato r;
    // The whole merge excludes restores, other merges and closings anywhere in the agency.
    std::unique_ptr<store::AgencyLock> blocco;
    try {
        blocco = std::make_unique<store::AgencyLock>(kOperazione);
    } catch (const store::StoreError& e) {
        r.esito = Esito::Bloccata;
        r.motivo = e.message();
        return r;
    }
    bool sourceOpened = false;
    QVector<Pair> pairs;
    try {
        const QString dir = cartella_;
        const QFileInfo chosen(dir);
        if (dir.isEmpty()) {
            r.motivo = QStringLiteral("Nessuna cartella indicata.");
            return r;
        }
        if (chosen.exists() && !chosen.isDir()) {
            r.motivo = QStringLiteral("%1 è un file, non una cartella.").arg(nomeCartella(dir));
            return r;
        }
        if (!chosen.isDir()) {
            r.motivo = QStringLiteral("La cartella %1 non esiste.").arg(nomeCartella(dir));
            return r;
        }
        // The archives cannot be merged into themselves.
        if (store::AliasOps::samePlace(export_->alias(), kLedora)) {
            r.motivo =
                QStringLiteral("La cartella %1 è quella degli archivi della cassa principale.")
                    .arg(nomeCartella(dir));
            return r;
        }
        QStringList sources;
        for (const Pair& p : Pairs())
            sources << p.source->tableName();
        sources << store::DaySeal::kTable;
        // Another disk may be in the drive since the folder was last read.
        store::AliasOps::release(export_->alias(), sources);
        sourceOpened = true;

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
        // Every row is checked before the first one is appended.
        const QString guasto = ControllaRighe(pairs);
        if (!guasto.isEmpty())
            throw store::StoreError(guasto);
        // and every closed day of the export against its seal
        const QString sigilli = store::DaySeal::verifyExport(export_->alias(), kLedora);
        if (!sigilli.isEmpty())
            throw store::StoreError(sigilli);
        store::DaySeal::ensureTable(kLedora);
        if (tick)
            tick();
        QStringList mains;
        for (const Pair& p : pairs)
            mains << p.main->tableName();
        store::Transaction tx(kLedora, mains << store::DaySeal::kTable);
        for (const Pair& p : pairs) {
            r.righe += store::appendRows(*p.source, *p.main, tick);
            r.tabelleFuse << base(*p.main);
        }
        store::DaySeal::adopt(export_->alias(), kLedora);
        tx.commit();
        r.esito = senzaCoge ? Esito::SenzaCoge : Esito::Fusa;
        if (senzaCoge)
            r.motivo =
                QStringLiteral("Nella cartella %1 manca la tabella Coge.").arg(nomeCartella(dir));
    } catch (const store::StoreError& e) {
        r = Risultato{};
        r.motivo = e.message();
    }
    // The source files are not held open once the merge is over.
    if (sourceOpened) {
        QStringList held{store::DaySeal::kTable};
        for (const Pair& p : Pairs())
            held << p.source->tableName();
        for (const QString& t : std::as_const(held)) {
            try {
                store::AliasOps::release(export_->alias(), {t});
            } catch (const store::StoreError&) {
            }
        }
    }
    return r;
}
