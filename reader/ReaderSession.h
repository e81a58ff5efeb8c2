#pragma once

#include "Reply.h"

#include <QByteArray>
#include <QList>
#include <QString>

// The reader's command set on the open port: each call builds its body, runs
// one exchange and judges the reply with the command layer's judges. Keys and
// block data are hexadecimal text exactly as they go into the bodies; callers
// check them first (see WriteGuards.h).

template <typename T>
struct ReaderAnswer {
    Refusal refusal = Refusal::None;
    T value{};
    // What went wrong in words (no reply, wrong length, the reader's status);
    // empty when the reply was accepted.
    QString failure;
    // The reply as the exchange left it.
    Reply reply;

    bool ok() const { return refusal == Refusal::None; }
};

class ReaderSession {
public:
    ReaderAnswer<QByteArray> serialNumber();
    ReaderAnswer<QByteArray> version();
    ReaderAnswer<QByteArray> cardId();
    ReaderAnswer<QByteArray> readBlock(const QByteArray &key, int block);
    ReaderAnswer<QByteArray> writeBlock(const QByteArray &key, int block, const QByteArray &data);
    // A new key A and the trailer's last ten bytes (access bytes, general-purpose
    // byte, key B) in one write of the sector's trailer.
    ReaderAnswer<QByteArray> writeTrailer(const QByteArray &key, int sector, const QByteArray &newKey,
                                          const QByteArray &tail);
    ReaderAnswer<QList<QByteArray>> readSector(const QByteArray &key, int sector);
    ReaderAnswer<QList<QList<QByteArray>>> readSectorRun(const QByteArray &key, int firstSector, int count);

    // Exchanges sent so far, answered or not.
    int exchanges() const { return exchanges_; }
    // Bytes of the complete reply frames received so far, STX to CR.
    qint64 replyBytes() const { return replyBytes_; }

private:
    Reply send(const QByteArray &body, bool longWait);

    int exchanges_ = 0;
    qint64 replyBytes_ = 0;
};
