#include "DmFusione.h"

#include "foundation/CashDesk.h"
#include "store/AgencyLock.h"
#include "store/AliasOps.h"
#include "store/Aliases.h"
#include "store/DaySeal.h"
#include "store/Query.h"
#include "store/ReadTransaction.h"
#include "store/RowCopy.h"
#include "store/Schema.h"
#include "store/StoreError.h"
#include "store/TableFolder.h"
#include "store/ValueCheck.h"

#include <QFileInfo>
#include <algorithm>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

using store::kLedora;
const QString kMovimenti = QStringLiteral("Movimenti");
const QStringList kChiave{QStringLiteral("Cassa"), QStringLiteral("NumeroRegistrazione"),
                          QStringLiteral("DataRegistrazione")};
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

QString guasto(const QString& tabella, const QString& chiave, const QString& cosa) {
    return QStringLiteral("Tabella %1, riga con %2: %3.").arg(tabella, chiave, cosa);
}

// The merge's checks of the export's rows, made on each row as it is read to be appended, so
// that every row appended is a row checked, however the export changes meanwhile: every value
// as its field allows it and a complete key; one secondary desk (2 or 3), the first row's, in
// every row; every line with its registration in Movimenti (read first) and every registration
// with at least one line (once all are read).
class ControlloRighe {
public:
    explicit ControlloRighe(const QVector<TDmFusione::Pair>& pairs) {
        for (const TDmFusione::Pair& p : pairs) {
            if (base(*p.source).compare(kMovimenti, Qt::CaseInsensitive) == 0)
                movimenti_ = base(*p.source);
            else
                righe_ << base(*p.source);
        }
    }

    // The check of each row of the pair's source table.
    store::RowFilter per(const TDmFusione::Pair& p) {
        const QString tabella = base(*p.source);
        auto check =
            std::make_shared<store::RowCheck>(p.source->layout(), chiaveDi(*p.source),
                                              store::ValueRules{TDmFusione::kImportoMassimo, true});
        const bool testata = tabella == movimenti_;
        return [this, check, tabella, testata](const store::StoredValue* row) {
            const int bad = check->misfit(row);
            if (bad >= 0)
                throw store::StoreError(check->fault(row, bad).text(tabella));
            const QVector<int>& k = check->keyColumns();
            const qint64 cassa = row[k[0]].integer;
            if (cassa_ == 0) {
                if (!CashDesk::isSecondary(int(cassa)))
                    throw store::StoreError(
                        guasto(tabella, check->key(row),
                               QStringLiteral("il campo Cassa vale %1, ma si fondono solo le "
                                              "registrazioni di una cassa secondaria (2 o 3)")
                                   .arg(cassa)));
                cassa_ = cassa;
            } else if (cassa != cassa_) {
                throw store::StoreError(guasto(tabella, check->key(row),
                                               QStringLiteral("il campo Cassa vale %1, ma le "
                                                              "righe da fondere sono della "
                                                              "cassa %2")
                                                   .arg(cassa)
                                                   .arg(cassa_)));
            }
            if (movimenti_.isEmpty())
                return;
            const Registrazione chiave = registrazione(row, k);
            if (testata) {
                if (indice_.emplace(chiave, int(ordine_.size())).second) {
                    ordine_.push_back(chiave);
                    conRighe_.push_back(0);
                }
                return;
            }
            const auto it = indice_.find(chiave);
            if (it == indice_.end())
                throw store::StoreError(
                    guasto(tabella, check->key(row),
                           QStringLiteral("la riga non ha la sua registrazione in %1 (campi %2)")
                               .arg(movimenti_, kChiave.join(QStringLiteral(", ")))));
            conRighe_[size_t(it->second)] = 1;
        };
    }

    // Once every row is read: the first registration without lines.
    void fine() const {
        if (movimenti_.isEmpty() || righe_.isEmpty())
            return;
        for (size_t i = 0; i < ordine_.size(); ++i) {
            if (conRighe_[i])
                continue;
            const Registrazione& r = ordine_[i];
            const QVariantList k{qlonglong(r.cassa), qlonglong(r.numero),
                                 QString::fromLatin1(r.data, sizeof r.data)};
            throw store::StoreError(guasto(movimenti_, store::keyText(kChiave, k),
                                           QStringLiteral("la registrazione non ha righe (in %1)")
                                               .arg(righe_.join(QStringLiteral(", ")))));
        }
    }

private:
    // A registration's key as checked: two integers and a date yyyy-mm-dd.
    struct Registrazione {
        qint64 cassa = 0;
        qint64 numero = 0;
        char data[10] = {};
        bool operator==(const Registrazione& o) const {
            return cassa == o.cassa && numero == o.numero &&
                   std::memcmp(data, o.data, sizeof data) == 0;
        }
    };
    struct Hash {
        size_t operator()(const Registrazione& r) const {
            size_t h = std::hash<qint64>()(r.numero) * 31 + std::hash<qint64>()(r.cassa);
            for (const char c : r.data)
                h = h * 131 + size_t(static_cast<unsigned char>(c));
            return h;
        }
    };
    static Registrazione registrazione(const store::StoredValue* row, const QVector<int>& k) {
        Registrazione r;
        r.cassa = row[k[0]].integer;
        r.numero = row[k[1]].integer;
        std::memcpy(r.data, row[k[2]].bytes,
                    std::min(sizeof r.data, size_t(std::max(0, row[k[2]].size))));
        return r;
    }

    QString movimenti_;
    QStringList righe_;
    qint64 cassa_ = 0;
    std::unordered_map<Registrazione, int, Hash> indice_;
    std::vector<Registrazione> ordine_;
    std::vector<char> conRighe_;
};

} // namespace

static_assert(TDmFusione::kImportoMassimo == store::kLargestAmount,
              "the merge lets in the amounts the archives hold");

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
            if (!p.source->exists())
                throw store::StoreError(
                    QStringLiteral("Tabella inesistente: %1").arg(p.source->tableName()));
            pairs << p;
        }
        // The export is read once, at one moment: every table of it locked for reading
        // together and held until the merge is over, so no writer changes it meanwhile (a file
        // put in its place is not the one read); each row is checked as it is read and
        // appended from that same read.
        QStringList read;
        for (const Pair& p : pairs)
            read << p.source->tableName();
        if (store::AliasOps::hasTable(export_->alias(), store::DaySeal::kTable))
            read << store::DaySeal::kTable;
        store::ReadTransaction esportazione(export_->alias(), read);
        // Every layout is compared before any row moves: rows go field by field by position.
        for (const Pair& p : pairs) {
            const QString diff = store::layoutDifference(p.source->layout(), p.main->layout());
            if (!diff.isEmpty())
                throw store::StoreError(diff);
        }
        // Every closed day of the export against its seal, in the same read.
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
        ControlloRighe controllo(pairs);
        for (const Pair& p : pairs) {
            r.righe += store::appendRows(*p.source, *p.main, tick, controllo.per(p));
            r.tabelleFuse << base(*p.main);
        }
        controllo.fine();
        store::DaySeal::adopt(export_->alias(), kLedora);
        tx.commit();
        esportazione.end();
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
