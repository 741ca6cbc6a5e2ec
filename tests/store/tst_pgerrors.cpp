// The server's errors as the user reads them: every code the suite's statements, locks, roles
// and servers can give has words of its own, and libpq's English never reaches the message.
#include "store/pg/PgErrors.h"

#include <QtTest>

using namespace store::pg;

class TestPgErrors : public QObject {
    Q_OBJECT
private slots:
    void everyStateHasItsWords_data();
    void everyStateHasItsWords();
    void raisedErrorKeepsItsWords();
    void connectionRefusedInWords_data();
    void connectionRefusedInWords();
};

void TestPgErrors::everyStateHasItsWords_data() {
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("words"); // a part of the message
    const struct {
        const char* state;
        const char* words;
    } cases[] = {
        {"23505", "Violazione di chiave"},
        {"23503", "collegato ad altri record"},
        {"23502", "Valore non ammesso"},
        {"23514", "Valore non ammesso"},
        {"22001", "Valore non ammesso"},
        {"22003", "Valore non ammesso"},
        {"22007", "Valore non ammesso"},
        {"22P02", "Valore non ammesso"},
        {"55P03", "bloccata da un altro utente"},
        {"40P01", "bloccata da un altro utente"},
        {"40001", "modificati da un altro utente"},
        {"57014", "non ha risposto in tempo"},
        {"42501", "non ha il permesso"},
        {"25006", "sola lettura"},
        {"28P01", "rifiutato l'accesso"},
        {"28000", "rifiutato l'accesso"},
        {"3D000", "database indicato"},
        {"3F000", "schema dell'archivio"},
        {"42P01", "Tabella inesistente"},
        {"42703", "campo inesistente"},
        {"42P07", "esiste già"},
        {"25P02", "annullata per un errore"},
        {"53100", "Spazio su disco"},
        {"53300", "numero massimo di connessioni"},
        {"57P01", "arrestato"},
        {"57P03", "in avvio o in arresto"},
        {"08006", "perduta"},
        {"42601", "istruzione SQL"},
        {"22999", "Valore non ammesso"}, // any other code of a known class
        {"XX000", "Errore interno del server"},
    };
    for (const auto& c : cases)
        QTest::newRow(c.state) << QString::fromLatin1(c.state) << QString::fromUtf8(c.words);
}

void TestPgErrors::everyStateHasItsWords() {
    QFETCH(QString, state);
    QFETCH(QString, words);
    const QString msg = messageForState(state);
    QVERIFY2(msg.contains(words), qPrintable(msg));
}

// An error the database's own code raises speaks the agency's words; nothing else does.
void TestPgErrors::raisedErrorKeepsItsWords() {
    QCOMPARE(messageForState(QStringLiteral("P0001"), QStringLiteral("tabella bloccata")),
             QStringLiteral("tabella bloccata"));
    QCOMPARE(messageForState(QStringLiteral("23505"),
                             QStringLiteral("duplicate key value violates unique constraint")),
             QStringLiteral("Violazione di chiave: esiste già un record con la stessa chiave."));
}

void TestPgErrors::connectionRefusedInWords_data() {
    QTest::addColumn<QString>("libpq");
    QTest::addColumn<QString>("why");
    QTest::newRow("server stopped (socket)")
        << "connection to server on socket \"/tmp/vpg/.s.PGSQL.5432\" failed: No such file or "
           "directory"
        << "il server è spento o non accetta collegamenti.";
    QTest::newRow("refused (TCP)")
        << "connection to server at \"db\" (10.0.0.1), port 5432 failed: Connection refused"
        << "il server è spento o non accetta collegamenti.";
    QTest::newRow("time-out") << "connection to server at \"db\" failed: timeout expired"
                              << "il server non ha risposto in tempo.";
    QTest::newRow("password") << "FATAL:  password authentication failed for user \"x\""
                              << "il server ha rifiutato l'accesso del ruolo indicato.";
    QTest::newRow("no database") << "FATAL:  database \"nessuno\" does not exist"
                                 << "il database indicato non esiste sul server.";
    QTest::newRow("anything else") << "something unheard of"
                                   << "il server non è raggiungibile.";
}

void TestPgErrors::connectionRefusedInWords() {
    QFETCH(QString, libpq);
    QFETCH(QString, why);
    const QString msg = connectFailedMessage(QStringLiteral("service=agenzia"), libpq);
    QCOMPARE(msg, QStringLiteral("Impossibile collegarsi al server service=agenzia: ") + why);
    QVERIFY(!msg.contains(QStringLiteral("failed")));
}

QTEST_MAIN(TestPgErrors)
#include "tst_pgerrors.moc"
