#include "ChequeReader.h"

#include "foundation/Settings.h"

#include <QSerialPort>

ChequeReader::ChequeReader(QObject* parent) : QObject(parent), port_(new QSerialPort(this)) {
    connect(port_, &QSerialPort::readyRead, this, &ChequeReader::handleReadyRead);
}

ChequeReader::~ChequeReader() {
    close();
}

QString ChequeReader::deviceName() const {
    return Settings::serialDevice(comNumber_);
}

bool ChequeReader::open() {
    lines_.clear();
    error_.clear();
    if (port_->isOpen())
        port_->close();
    port_->setPortName(deviceName());
    port_->setBaudRate(QSerialPort::Baud9600);
    port_->setDataBits(QSerialPort::Data8);
    port_->setParity(QSerialPort::NoParity);
    port_->setStopBits(QSerialPort::OneStop);
    port_->setFlowControl(QSerialPort::HardwareControl);
    port_->setReadBufferSize(4096);
    if (!port_->open(QIODevice::ReadOnly)) {
        error_ = port_->errorString();
        port_->clearError();
        return false;
    }
    // A pseudo-terminal has no modem lines: these fail there and do no harm.
    port_->setDataTerminalReady(true);
    if (port_->flowControl() != QSerialPort::HardwareControl)
        port_->setRequestToSend(true);
    port_->clearError();
    return true;
}

void ChequeReader::close() {
    if (port_->isOpen())
        port_->close();
    lines_.clear();
}

bool ChequeReader::isOpen() const {
    return port_->isOpen();
}

void ChequeReader::handleReadyRead() {
    const QByteArray chars = port_->readAll();
    // One line per reading: whoever handles it closes the port, and what follows the
    // terminator in the same delivery belongs to no reading.
    const QStringList lines = lines_.feed(chars, true);
    if (!lines.isEmpty())
        emit lineReceived(lines.first());
}
