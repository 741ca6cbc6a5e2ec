#pragma once
#include "ChequeReaderParser.h"

#include <QObject>
#include <QString>

class QSerialPort;

// The serial cheque reader: 9600 baud, 8 data bits, no parity, 1 stop bit, RTS/CTS flow
// control, DTR and RTS on. COM number N is the device Settings::serialDevice(N).
// Received characters are handled on the thread that owns the object (readyRead); every
// completed line is handed on through lineReceived. Nothing is ever sent to the reader.
class ChequeReader : public QObject {
    Q_OBJECT
public:
    explicit ChequeReader(QObject* parent = nullptr);
    ~ChequeReader() override;

    void setPortNumber(int comNumber) { comNumber_ = comNumber; }
    int portNumber() const { return comNumber_; }
    QString deviceName() const;

    // Empties the receive buffer and opens the port; on failure errorString() tells why.
    bool open();
    void close(); // also empties the receive buffer
    bool isOpen() const;
    QString errorString() const { return error_; }
    const QString& pendingText() const { return lines_.buffer(); }

signals:
    void lineReceived(const QString& line);
    void portError(const QString& message);

private:
    void handleReadyRead();

    QSerialPort* port_;
    int comNumber_ = 3;
    QString error_;
    ChequeReaderParser::LineAssembler lines_;
};
