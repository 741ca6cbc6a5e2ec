#include "Fixture.h"

#include "Clock.h"
#include "Installation.h"

#include "store/Aliases.h"
#include "store/Connection.h"
#include "store/Query.h"
#include "store/Table.h"
#include "store/WriteGuard.h"

#include <QDir>

Fixture::Fixture(int cassa, const QDate& workingDate) {
    // every test shows that the archive tables are written inside a transaction
    store::WriteGuard::setStrict(true);
    store::Connection::closeAll();
    Installation::Options o;
    o.cassa = cassa;
    o.workingDate = workingDate;
    Installation::create(dir_.path(), o);
}

Fixture::~Fixture() { store::Connection::closeAll(); }

QString Fixture::ledora() const { return Installation::ledoraDir(dir_.path()); }
QString Fixture::local() const { return Installation::localDir(dir_.path()); }
QString Fixture::history() const { return Installation::historyDir(dir_.path()); }

void Fixture::addRow(const QString& alias, const QString& table, const QVariantMap& values) {
    store::Transaction tx(alias, {table});
    store::Table t(alias, table);
    t.open();
    t.append();
    for (auto it = values.begin(); it != values.end(); ++it)
        t.fieldByName(it.key()).setValue(it.value());
    t.post();
    t.close();
    tx.commit();
}

int Fixture::count(const QString& alias, const QString& table) {
    store::Table t(alias, table);
    t.open();
    const int n = t.recordCount();
    t.close();
    return n;
}

void Fixture::setHeader(const QVariantMap& values) {
    store::Transaction tx(store::kLedora, {QStringLiteral("IntestazioneAgenzia")});
    store::Table t(store::kLedora, QStringLiteral("IntestazioneAgenzia"));
    t.open();
    t.edit();
    for (auto it = values.begin(); it != values.end(); ++it)
        t.fieldByName(it.key()).setValue(it.value());
    t.post();
    t.close();
    tx.commit();
}

QVariant Fixture::header(const QString& field) {
    store::Table t(store::kLedora, QStringLiteral("IntestazioneAgenzia"));
    t.open();
    const QVariant v = t.fieldByName(field).value();
    t.close();
    return v;
}

void Fixture::loadReferenceData() {
    const QString L = QStringLiteral("Ledora");
    auto row = [&](const char* table, const QVariantMap& m) { addRow(L, QString::fromLatin1(table), m); };
    row("Gruppi", {{"Flag", 1}, {"Descrizione", "DISPONIBILITA' LIQUIDE"}});
    row("Gruppi", {{"Flag", 2}, {"Descrizione", "IMPEGNI"}});
    row("Gruppi", {{"Flag", 3}, {"Descrizione", "CONTI VINCOLATI"}});
    row("DsColonne", {{"Colonna", "AGEN"}, {"Descrizione", "AGENZIA GENERALE"}, {"Visualizzazione", 1}, {"Flag", 1}, {"Impegno", 0}});
    row("DsColonne", {{"Colonna", "CASS"}, {"Descrizione", "CASSA CONTANTI"}, {"Visualizzazione", 2}, {"Flag", 1}, {"Impegno", 0}});
    row("DsColonne", {{"Colonna", "SOSP"}, {"Descrizione", "SOSPESI DA INCASSARE"}, {"Visualizzazione", 3}, {"Flag", 2}, {"Impegno", 1}});
    row("CausaliMastrino", {{"Causale", "GIRO"}, {"Descrizione", "GIROCONTO BANCA"}});
    row("CausaliMastrino", {{"Causale", "VERS"}, {"Descrizione", "VERSAMENTO IN BANCA"}});
    row("CausaliMastrino", {{"Causale", "MO01"}, {"Descrizione", "RIPORTO SALDI"}});
    row("ContiCorrentiBancari", {{"NumeroCC", "000000012345"}, {"ABI", "3069"}, {"CAB", "01600"}, {"Descrizione", "INTESA SANPAOLO C/C ORDINARIO"}, {"Ragioneria", 1}});
    row("ContiCorrentiBancari", {{"NumeroCC", "000000067890"}, {"ABI", "5034"}, {"CAB", "11700"}, {"Descrizione", "BANCO BPM C/C PREMI"}, {"Ragioneria", 2}});
    row("ContiCorrentiBancari", {{"NumeroCC", "000000099999"}, {"ABI", "1030"}, {"CAB", "02800"}, {"Descrizione", "MPS CONTO VINCOLATO"}, {"Ragioneria", 3}});
    row("Abi", {{"ABI", "3069"}, {"CAB", "00000"}, {"Banca", "INTESA SANPAOLO"}, {"Filiale", "SEDE CENTRALE"}});
    row("Abi", {{"ABI", "3069"}, {"CAB", "01600"}, {"Banca", "INTESA SANPAOLO"}, {"Filiale", "MILANO AG. 16"}});
    row("Abi", {{"ABI", "5034"}, {"CAB", "00000"}, {"Banca", "BANCO BPM"}, {"Filiale", "SEDE CENTRALE"}});
    row("Abi", {{"ABI", "5034"}, {"CAB", "11700"}, {"Banca", "BANCO BPM"}, {"Filiale", "VERONA CENTRO"}});
    row("Abi", {{"ABI", "1030"}, {"CAB", "02800"}, {"Banca", "MONTE DEI PASCHI"}, {"Filiale", "SIENA AG. 28"}});
    row("CausaliCoge", {{"Codice", "001"}, {"Classe", "GI"}, {"Descrizione", "GIROCONTO DA AGENTE"}, {"DaAv1", "d"}, {"Conto1", "40100000"}, {"DaAv2", "a"}, {"Conto2", "18010001"}});
    row("CausaliCoge", {{"Codice", "002"}, {"Classe", "VE"}, {"Descrizione", "VERSAMENTO IN BANCA"}, {"DaAv1", "d"}, {"Conto1", "18010001"}, {"DaAv2", "a"}, {"Conto2", "18020001"}});
    row("PianoConti", {{"Mastro", "40"}, {"Conto", "100000"}, {"Descrizione", "AGENTI C/ANTICIPI"}, {"Tipo", "P"}});
    row("PianoConti", {{"Mastro", "40"}, {"Conto", "100001"}, {"Descrizione", "AGENTE ROSSI MARIO"}, {"Tipo", "P"}});
    row("PianoConti", {{"Mastro", "18"}, {"Conto", "010001"}, {"Descrizione", "CASSA CONTANTI"}, {"Tipo", "A"}});
    row("PianoConti", {{"Mastro", "18"}, {"Conto", "020001"}, {"Descrizione", "BANCA INTESA C/C"}, {"Tipo", "A"}});
    row("Zone", {{"Codice", "MI01"}, {"Descrizione", "MILANO CENTRO"}});
    row("Produttori", {{"Codice", "0001"}, {"Nominativo", "ROSSI MARIO"}, {"Citta", "MILANO"}});
}
