#pragma once
#include <QFileInfo>
// What the merge tests share: a secondary desk's export built in a folder of its own, and the
// content of the main archives to compare before and after.
#include "AdminRun.h"
#include "store/AliasOps.h"
#include "store/AliasRegistry.h"
#include "store/Connection.h"
#include "store/Query.h"
#include "store/Schema.h"
#include "store/Table.h"
#include "store/TableFolder.h"

#include <QCryptographicHash>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QVariantMap>
#include <memory>

namespace merge_test {

// The tables of `where`: an alias of the registry ("Ledora"), or a folder of table files.
struct Place {
    explicit Place(const QString& where) {
        if (store::AliasRegistry::exists(where)) {
            alias = where;
        } else {
            folder = std::make_unique<store::TableFolder>(where);
            alias = folder->alias();
        }
    }
    QString alias;
    std::unique_ptr<store::TableFolder> folder;
};

inline const QStringList& archiveTables() {
    static const QStringList t{"Movimenti", "Colonne", "Finanziario", "Titoli", "Assegni", "Coge"};
    return t;
}

// Every row of a table of a folder (or an alias), one text line a row, in key order.
inline QStringList dump(const QString& dir, const QString& table) {
    const Place p(dir);
    store::Table t(p.alias, table);
    t.open();
    QStringList out;
    for (t.first(); !t.eof(); t.next()) {
        QStringList f;
        for (int i = 0; i < t.fieldCount(); ++i)
            f << t.fields(i).name() + '=' + t.fields(i).asString();
        out << f.join('|');
    }
    t.close();
    return out;
}

// The six archive tables of a folder.
inline QMap<QString, QStringList> archives(const QString& dir) {
    QMap<QString, QStringList> m;
    for (const QString& t : archiveTables())
        m.insert(t, dump(dir, t));
    return m;
}

inline int count(const QString& dir, const QString& table) {
    return int(dump(dir, table).size());
}

inline void addRow(const QString& dir, const QString& table, const QVariantMap& values) {
    const Place p(dir);
    store::Transaction tx(p.alias, {QFileInfo(table).completeBaseName()});
    store::Table t(p.alias, table);
    t.open();
    t.append();
    for (auto it = values.begin(); it != values.end(); ++it)
        t.fieldByName(it.key()).setValue(it.value());
    t.post();
    t.close();
    tx.commit();
}

// Runs one SQL statement on a table file of a folder, as any program could; `table` is the
// table the statement names.
inline void tamper(const QString& dir, const QString& table, const QString& sql) {
    store::Connection& c = store::Connection::forDirectory(dir);
    c.attach(table);
    c.exec(sql);
    store::Connection::closeAll();
}

// One registration in the archive tables of a folder: its Movimenti row, two column lines,
// the drawer and a bank line, a cheque, a policy and, when the folder has a Coge table, two
// accounting rows.
inline void addRegistration(const QString& d, int cassa, int numero, const QDate& data,
                            double euro) {
    const QVariantMap key{
        {"Cassa", cassa}, {"NumeroRegistrazione", numero}, {"DataRegistrazione", data}};
    auto with = [&key](QVariantMap m) {
        for (auto it = key.begin(); it != key.end(); ++it)
            m.insert(it.key(), it.value());
        return m;
    };
    addRow(d, "Movimenti",
           with({{"CausaleMastrino", "GIRO"},
                 {"DescrizioneOperazione", QString("GIRO %1").arg(numero)},
                 {"TotaleOperazione", euro},
                 {"DataOperazione", data},
                 {"OraOperazione", QTime(9, 30)},
                 {"Storno", false},
                 {"Stornato", false}}));
    addRow(d, "Colonne",
           with({{"Colonna", "AGEN"},
                 {"Polizza", "00000000"},
                 {"Quietanza", "0000000000"},
                 {"DescrizioneOperazione", "ENTRATA"},
                 {"ColonnaEntrata", euro},
                 {"ColonnaUscita", 0.0},
                 {"CausaleMastrino", "GIRO"}}));
    addRow(d, "Colonne",
           with({{"Colonna", "CASS"},
                 {"Polizza", "00000000"},
                 {"Quietanza", "0000000000"},
                 {"DescrizioneOperazione", "USCITA"},
                 {"ColonnaEntrata", 0.0},
                 {"ColonnaUscita", euro / 2},
                 {"CausaleMastrino", "GIRO"}}));
    addRow(d, "Finanziario",
           with({{"ABICAB", "000000001"},
                 {"NumeroCC", "00000000000000000000"},
                 {"Ragioneria", 1},
                 {"DataValuta", data},
                 {"DataEC", data},
                 {"CausaleMastrino", "GIRO"},
                 {"ContanteLire", 0.0},
                 {"ContanteEuro", euro},
                 {"AssegnoLire", 0.0},
                 {"AssegnoEuro", 0.0}}));
    addRow(d, "Finanziario",
           with({{"ABICAB", "306901600"},
                 {"NumeroCC", "000000012345"},
                 {"Ragioneria", 1},
                 {"DataValuta", data},
                 {"DataEC", data},
                 {"CausaleMastrino", "GIRO"},
                 {"ContanteEuro", -euro}}));
    addRow(d, "Assegni",
           with({{"ABI", "3069"},
                 {"CAB", "01600"},
                 {"NumeroAssegno", QString("A%1").arg(numero)},
                 {"FlagDistinta", "0"},
                 {"TipoPagamento", "B"},
                 {"DataAssegno", data},
                 {"ImportoEuro", euro}}));
    addRow(d, "Titoli", with({{"Polizza", "12345678"}, {"Ramo", "RCA"}, {"ImportoEuro", euro}}));
    if (store::AliasOps::hasTable(Place(d).alias, "Coge")) {
        addRow(d, "Coge",
               with({{"Riga", 1}, {"Conto", "18010001"}, {"ImportoEntrata", euro}, {"Flag", 0}}));
        addRow(d, "Coge",
               with({{"Riga", 2}, {"Conto", "40100000"}, {"ImportoUscita", euro}, {"Flag", 0}}));
    }
}

// The archive tables a secondary desk's closing copies out, each with its registrations.
class Export {
public:
    // In a folder of its own, made inside `parent` when one is given.
    explicit Export(bool withCoge = false, const QString& parent = {})
        : dir_(parent.isEmpty()
                   ? std::make_unique<QTemporaryDir>()
                   : std::make_unique<QTemporaryDir>(parent + QStringLiteral("/cassa2-XXXXXX"))) {
        for (const QString& t : archiveTables())
            if (t != QLatin1String("Coge") || withCoge)
                store::TableFiles::create(path(), store::Schema::table(t));
    }
    QString path() const { return dir_->path(); }

    // One registration (see addRegistration above).
    void addRegistration(int cassa, int numero, const QDate& data, double euro) {
        merge_test::addRegistration(path(), cassa, numero, data, euro);
    }

private:
    std::unique_ptr<QTemporaryDir> dir_;
};

} // namespace merge_test
