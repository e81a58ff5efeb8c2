#include "ui/operations/ReaderController.h"

#include "card/CardGeometry.h"
#include "config/ComPorts.h"
#include "link/ReaderLink.h"
#include "reader/LinkOpening.h"
#include "reader/ReaderSession.h"
#include "reader/WriteGuards.h"
#include "ui/operations/CardDecisions.h"
#include "ui/operations/FailureCause.h"
#include "ui/operations/LinkDecisions.h"
#include "ui/operations/RefusalLines.h"
#include "ui/operations/SectorDecisions.h"
#include "ui/operations/StatusLines.h"

#include <QMutex>
#include <QMutexLocker>

#include <exception>

using kavrel::card::BlockAddress;
using kavrel::card::Key;
using kavrel::config::ComPortDevice;
using kavrel::config::LoadOperatorSettings;
using kavrel::config::SaveScanCommNo;
using kavrel::link::Cancellation;
using kavrel::link::DeviceAccess;
using kavrel::link::ReaderLink;
using kavrel::reader::Guarded;
using kavrel::reader::OpenLink;
using kavrel::reader::ParseKey;
using kavrel::reader::ReaderSession;
using kavrel::result::Check;
using kavrel::result::Refused;
using kavrel::result::Result;

namespace kavrel::operations {

namespace {

// Stores the port as the one of the last successful link.
void SavePortNo(int portNo)
{
    SaveScanCommNo(portNo);
}

} // namespace

// Everything that touches the port, on the controller's thread: the port is
// opened, used and closed there, and nowhere else.
class LinkWorker : public QObject {
public:
    LinkWorker(ReaderController &controller, Tone &tone, const DeviceAccess &devices)
        : controller_(controller)
        , tone_(tone)
        , link_(devices.openPort)
    {
        link_.watchCancellation(Cancellation(&controller.abortExchange_));
    }

    OperationResult run(const OperationRequest &request, int comPortNo, const QByteArray &trailerTail);
    void beep(bool success) { tone_.Beep(success ? SuccessToneHz : FailureToneHz, OutcomeToneMs); }
    void close()
    {
        link_.close();
        opened(0);
    }
    QString devicePath() const
    {
        QMutexLocker lock(&mutex_);
        return devicePath_;
    }

private:
    Check openPort(int portNo);
    void opened(int portNo);
    OperationResult link(int portNo);
    // Each window operation is one exchange (Link two) on the port as it
    // stands: no resynchronisation, no second read.
    ReaderSession session() { return ReaderSession(link_, ReaderSession::LineCare::AsIs); }
    // The port of the last link when it is still the chosen one and works,
    // else the chosen one opened afresh.
    Check keepPort(int comPortNo);
    OperationResult cardRead(const OperationRequest &request);
    OperationResult cardWrite(const OperationRequest &request, const CardWrite &write);
    // A write goes out only while no close is asked for, and once out it is
    // never given up before its reply is judged.
    template<typename Write>
    OperationResult guardedWrite(Write write);

    ReaderController &controller_;
    Tone &tone_;
    ReaderLink link_;
    int linkPortNo_ = 0;
    mutable QMutex mutex_;
    QString devicePath_;
};

void LinkWorker::opened(int portNo)
{
    linkPortNo_ = portNo;
    controller_.openPortNo_ = portNo;
    QMutexLocker lock(&mutex_);
    devicePath_ = link_.devicePath();
}

// Opens the port's device; the port the link holds for it is kept while it
// works, and a device that is gone (an adapter unplugged, a server that
// dropped the connection) is opened afresh.
Check LinkWorker::openPort(int portNo)
{
    if (link_.isOpen() && !link_.port()->failure().isEmpty())
        close();
    if (portNo < 1) {
        close();
        return Refused(QStringLiteral("No COM port is chosen in the list; choose the reader's port, then link again."));
    }
    const Check open = OpenLink(link_, ComPortDevice(portNo));
    opened(open.ok() ? portNo : 0);
    return open;
}

// Link reads the port from the list, writes no open-failure line and ends a
// failure with "Error!" after its other lines.
OperationResult LinkWorker::link(int portNo)
{
    OperationResult result;
    // A device assigned to this COM port since it was opened takes over now.
    if (const Check open = openPort(portNo); !open.ok()) {
        result.cause = open.message();
    } else {
        result.lines.append(LinkPortLine(portNo));
        ReaderSession reader = session();
        const auto serial = reader.serialNumber();
        if (const auto serialLines = SerialNumberLines(portNo, serial)) {
            result.lines.append(*serialLines);
            if (!controller_.cancelRequested_)
                if (const auto versionLine = VersionLine(reader.version()))
                    result.lines.append(*versionLine);
            result.success = true;
            SavePortNo(portNo);
        } else {
            result.cause = FailureCause(serial);
        }
    }
    if (!result.success)
        result.lines.append(FailureLine);
    return result;
}

template<typename Write>
OperationResult LinkWorker::guardedWrite(Write write)
{
    controller_.writing_ = true;
    if (controller_.cancelRequested_) {
        controller_.writing_ = false;
        return {{}, false, {}, QStringLiteral("given up: the window closed")};
    }
    OperationResult result = write();
    controller_.writing_ = false;
    return result;
}

OperationResult LinkWorker::cardRead(const OperationRequest &request)
{
    using Kind = OperationRequest::Kind;
    if (request.kind == Kind::CardId)
        return CardIdOutcome(session().cardIdAsSent());
    // A key that is not complete hexadecimal would shift every field after it
    // in the body: nothing is sent.
    const Guarded<Key> key = ParseKey(request.key);
    if (!key.ok())
        return {{FailureLine}, false, {}, RefusalLine(key.refusal())};
    switch (request.kind) {
    case Kind::ReadBlock:
        return ReadBlockOutcome(session().readBlockAsSent(key.value(), BlockAddress(request.sector, request.block)));
    case Kind::ReadSector:
        return ReadSectorOutcome(session().readSectorAsSent(key.value(), request.sector), request.sector);
    case Kind::ReadSectors:
        return SectorRunOutcome(session().readSectorRunAsSent(key.value(), request.sector, request.count),
                                request.sector);
    case Kind::CardId:
    case Kind::Link:
    case Kind::WriteBlock:
    case Kind::WriteKey:
        break;
    }
    return {};
}

OperationResult LinkWorker::cardWrite(const OperationRequest &request, const CardWrite &write)
{
    return guardedWrite([&] {
        if (request.kind == OperationRequest::Kind::WriteKey)
            return WriteKeyOutcome(session().writeTrailer(write.key, request.sector, write.data), request.data);
        return WriteBlockOutcome(session().write(write.key, BlockAddress(request.sector, request.block), write.data),
                                 request.data);
    });
}

Check LinkWorker::keepPort(int comPortNo)
{
    const bool portKept = link_.isOpen() && linkPortNo_ == comPortNo && link_.port()->failure().isEmpty();
    return portKept ? Check() : openPort(comPortNo);
}

OperationResult LinkWorker::run(const OperationRequest &request, int comPortNo, const QByteArray &trailerTail)
{
    using Kind = OperationRequest::Kind;
    if (request.kind == Kind::Link)
        return link(request.portNo);
    if (!request.writes()) {
        if (const Check open = keepPort(comPortNo); !open.ok())
            return {{OpenFailureLine(comPortNo)}, false, {}, open.message()};
        return cardRead(request);
    }
    // The writes refuse a field that would put the wrong bytes on the card
    // before the port is opened.
    const Result<CardWrite> write = request.kind == Kind::WriteBlock
        ? CheckWriteBlockFields(request.key, BlockAddress(request.sector, request.block), request.data)
        : CheckWriteKeyFields(request.key, request.data, trailerTail);
    if (!write.ok())
        return {{write.message()}, false, {}, {}};
    if (const Check open = keepPort(comPortNo); !open.ok())
        return {{OpenFailureLine(comPortNo)}, false, {}, open.message()};
    return cardWrite(request, write.value());
}

ReaderController::ReaderController(Tone &tone, DeviceAccess devices, QObject *parent)
    : QObject(parent)
    , settings_(LoadOperatorSettings())
    , ComPortNo_(settings_.scanCommNo)
    , worker_(new LinkWorker(*this, tone, devices))
{
    thread_.setObjectName(QStringLiteral("reader"));
    worker_->moveToThread(&thread_);
    thread_.start();
}

ReaderController::~ReaderController()
{
    // Nothing waits any more for what the reader answers.
    cancelRequested_ = true;
    abortExchange_ = true;
    closePort();
    thread_.quit();
    thread_.wait();
    delete worker_;
}

bool ReaderController::start(const OperationRequest &request)
{
    if (busy_)
        return false;
    busy_ = true;
    cancelRequested_ = false;
    abortExchange_ = false;
    if (request.kind == OperationRequest::Kind::Link)
        ComPortNo_ = request.portNo;
    const int comPortNo = ComPortNo_;
    const QByteArray trailerTail = settings_.trailerTail.toLatin1();
    QMetaObject::invokeMethod(
        worker_,
        [this, request, comPortNo, trailerTail] {
            OperationResult result;
            QString exception;
            bool threw = false;
            try {
                result = worker_->run(request, comPortNo, trailerTail);
            } catch (const std::exception &error) {
                threw = true;
                exception = QString::fromLocal8Bit(error.what());
            } catch (...) {
                threw = true;
            }
            QMetaObject::invokeMethod(
                this,
                [this, result, threw, exception] {
                    busy_ = false;
                    if (threw)
                        emit failedWithException(exception);
                    else
                        emit finished(result);
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
    return true;
}

void ReaderController::soundOutcome(bool success)
{
    QMetaObject::invokeMethod(
        worker_,
        [this, success] {
            worker_->beep(success);
            QMetaObject::invokeMethod(
                this, [this] { emit toneDone(); }, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

void ReaderController::cancel()
{
    // Dekker's order: the worker marks a write before it looks for a
    // cancellation, this marks the cancellation before it looks for a write,
    // so a write is either never sent or never cut off.
    cancelRequested_ = true;
    if (!writing_)
        abortExchange_ = true;
}

void ReaderController::closePort()
{
    QMetaObject::invokeMethod(
        worker_, [this] { worker_->close(); }, Qt::BlockingQueuedConnection);
}

QString ReaderController::openDevicePath() const
{
    return worker_->devicePath();
}

} // namespace kavrel::operations
