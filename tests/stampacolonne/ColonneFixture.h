#pragma once
// A small archive of column lines for the column report: ordinary lines on desks 1, 2 and 3,
// lines of desks 4 and 9, carry-forward lines (number 0) on the 1st and the 2nd, a line dated
// after today, a line with an empty exit, a policy "00000000", the giro's compensation line, an
// uncoded reason, a column missing from DsColonne and a line without column.
#include "Fixture.h"

#include "foundation/Clock.h"
#include "store/Connection.h"

#include <QDate>
#include <QSet>

namespace colonne_fixture {

const QDate kToday(2001, 12, 12);

inline QDate day(int d) {
    return QDate(2001, 12, d);
}

struct Line {
    int cassa, numero, giorno;
    const char* colonna;
    const char* causale;
    QVariant entrata, uscita;
    const char* polizza;
    const char* quietanza;
    const char* descrizione;
};

inline void addRegistration(const QString& alias, int cassa, int numero, const QDate& data,
                            const char* causale, const char* agente = "0001",
                            const char* zona = "MI01") {
    Fixture::addRow(alias, QStringLiteral("Movimenti"),
                    {{"Cassa", cassa},
                     {"NumeroRegistrazione", numero},
                     {"DataRegistrazione", data},
                     {"CausaleMastrino", causale},
                     {"Agente", agente},
                     {"Zona", zona},
                     {"DescrizioneOperazione", "OPERAZIONE"}});
}

inline void addLine(const QString& alias, const Line& l) {
    QVariantMap m{{"Cassa", l.cassa},
                  {"NumeroRegistrazione", l.numero},
                  {"DataRegistrazione", day(l.giorno)},
                  {"Polizza", l.polizza},
                  {"Quietanza", l.quietanza},
                  {"DescrizioneOperazione", l.descrizione},
                  {"ColonnaEntrata", l.entrata},
                  {"ColonnaUscita", l.uscita},
                  {"CausaleMastrino", l.causale}};
    if (l.colonna)
        m.insert(QStringLiteral("Colonna"), l.colonna);
    Fixture::addRow(alias, QStringLiteral("Colonne"), m);
}

inline const QVector<Line>& lines() {
    static const QVector<Line> l{
        // carry-forward of the 1st and of the 2nd (desk 1, number 0)
        {1, 0, 1, "AGEN", "MO01", 1000.0, QVariant(), "00000000", "0000000000", "Riporto Saldi"},
        {1, 0, 1, "CASS", "MO01", 500.0, QVariant(), "00000000", "0000000000", "Riporto Saldi"},
        {1, 0, 2, "AGEN", "MO01", 1100.0, QVariant(), "00000000", "0000000000", "Riporto Saldi"},
        {1, 1, 1, "AGEN", "GIRO", 250.5, 0.0, "00012345", "0000067890", "INCASSO PREMIO"},
        {1, 2, 3, "AGEN", "VERS", QVariant(), 100.0, "00012346", "0000067891",
         "VERSAMENTO IN BANCA"},
        {2, 1, 4, "CASS", "GIRO", 75.25, 0.0, "00000000", "1234567890", "INCASSO CONTANTI"},
        {3, 1, 5, "SOSP", "ZZZZ", 10.0, 0.0, "00000000", "0000000000", "SOSPESO"},
        {4, 1, 3, "AGEN", "GIRO", 40.0, 0.0, "00000000", "0000000000", "CASSA QUATTRO"},
        {9, 1, 3, "AGEN", "GIRO", 90.0, 0.0, "00000000", "0000000000", "SUPPLETIVO"},
        {1, 3, 6, "AGEN", "GIRO", 5.0, 0.0, "99999999", "9999999999",
         "GIRO                 (Acc/Add)"},
        {1, 4, 20, "AGEN", "GIRO", 77.0, 0.0, "00000000", "0000000000", "DOPO OGGI"},
        {1, 5, 6, nullptr, "GIRO", 3.0, 0.0, "00000000", "0000000000", "SENZA COLONNA"},
        {1, 6, 7, "XTRA", "GIRO", 1234567.89, 0.0, "00000000", "0000000000",
         "COLONNA NON CODIFICATA"},
    };
    return l;
}

// Loads the reference data and the lines (with their registrations) into `alias`.
inline void load(Fixture& fx, const QString& alias = QStringLiteral("Ledora")) {
    fx.loadReferenceData();
    Fixture::setHeader({{"Citta", "MILANO"}, {"DescrizioneAG", "AGENZIA DI PROVA"}});
    QSet<QString> regs;
    for (const Line& l : lines()) {
        const QString key = QStringLiteral("%1/%2/%3").arg(l.cassa).arg(l.numero).arg(l.giorno);
        if (!regs.contains(key)) {
            regs.insert(key);
            addRegistration(alias, l.cassa, l.numero, day(l.giorno), l.causale);
        }
        addLine(alias, l);
    }
    store::Connection::closeAll();
}

} // namespace colonne_fixture
