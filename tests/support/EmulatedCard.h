#pragma once

#include "card/CardGeometry.h"
#include "link/ReaderLink.h"
#include "sim/Card.h"
#include "sim/EmulatorServer.h"
#include "tests/support/FrameLogLine.h"

#include <QMap>
#include <QMutex>
#include <QMutexLocker>

#include <algorithm>
#include <memory>
#include <optional>

// Cards for the emulator and the emulator opened as the process's reader.

inline QByteArray trailerBytes(const char *keyA, const char *access = "FF0780", const char *keyB = "FFFFFFFFFFFF")
{
    return QByteArray::fromHex(QByteArray(keyA) + access + "69" + keyB);
}

// A fresh card whose data blocks (block 0 aside) hold their own block number in
// every byte, so that a block read in the wrong place shows.
inline QByteArray patternedImage()
{
    QByteArray image = kavrel::sim::Card(kavrel::sim::DefaultUid).image();
    for (int block = 1; block < kavrel::card::BlockCount; ++block)
        if (!kavrel::card::IsTrailer(block))
            image.replace(block * kavrel::card::BlockSize, kavrel::card::BlockSize,
                          QByteArray(kavrel::card::BlockSize, char(block)));
    return image;
}

inline void setTrailer(QByteArray &image, int sector, const QByteArray &trailer)
{
    image.replace(kavrel::card::TrailerBlock(sector) * kavrel::card::BlockSize, kavrel::card::BlockSize, trailer);
}

inline kavrel::sim::Card cardFrom(const QByteArray &image)
{
    return *kavrel::sim::Card::FromImage(image);
}

// A reader that answers each request ms late, counted from the request.
inline kavrel::sim::ReplyFaults DelayedReplies(int ms)
{
    kavrel::sim::ReplyFaults faults;
    faults.delayMs = ms;
    return faults;
}

// A reader that neither answers nor carries out requests.
inline kavrel::sim::ReplyFaults NoReplies()
{
    kavrel::sim::ReplyFaults faults;
    faults.noReply = true;
    return faults;
}

// Data blocks past block 0 that hold what image holds for them.
inline int DataBlocksLike(kavrel::sim::EmulatorServer &server, const QByteArray &image)
{
    int same = 0;
    for (int block = 1; block < kavrel::card::BlockCount; ++block)
        if (!kavrel::card::IsTrailer(block)
            && server.block(block) == image.mid(block * kavrel::card::BlockSize, kavrel::card::BlockSize))
            ++same;
    return same;
}

// The emulator on its own thread, counting the requests it receives and
// keeping their bodies. Faults and a card taken away can be scheduled by
// request number: what is set after request n holds from request n + 1 on,
// so a test picks exactly which request meets it.
class CountingEmulator {
public:
    explicit CountingEmulator(const kavrel::sim::Card &card, int baud = 0, const kavrel::sim::ModuleFaults &module = {})
    {
        kavrel::sim::EmulatorOptions options;
        options.card = card;
        options.baud = baud;
        options.module = module;
        options.frameLog = [this](const QString &line) {
            if (const auto frame = ParseFrameLogLine(line); frame && frame->request)
                requestSeen(frame->body());
        };
        server_ = std::make_unique<kavrel::sim::EmulatorServer>(options);
        started_ = server_->start();
    }
    CountingEmulator(const CountingEmulator &) = delete;
    CountingEmulator &operator=(const CountingEmulator &) = delete;

    bool started() const { return started_; }
    QString path() const { return server_->slavePath(); }
    kavrel::sim::EmulatorServer &server() { return *server_; }
    int requests() const
    {
        QMutexLocker lock(&mutex_);
        return requests_;
    }
    // The command text of every request taken up so far, in order.
    QList<QByteArray> requestBodies() const
    {
        QMutexLocker lock(&mutex_);
        return bodies_;
    }
    // The block writes (I60) among them.
    int writeRequests() const
    {
        QMutexLocker lock(&mutex_);
        return int(std::count_if(bodies_.cbegin(), bodies_.cend(),
                                 [](const QByteArray &body) { return body.startsWith("I60"); }));
    }

    void faultsAfter(int request, const kavrel::sim::ReplyFaults &faults)
    {
        QMutexLocker lock(&mutex_);
        scheduledFaults_.insert(request, faults);
    }
    void cardOutAfter(int request)
    {
        QMutexLocker lock(&mutex_);
        cardOutAfter_ = request;
    }
    // Another card in the field from request + 1 on, as an operator swaps cards.
    void cardSwappedAfter(int request, const kavrel::sim::Card &card)
    {
        QMutexLocker lock(&mutex_);
        swapAfter_ = request;
        swapIn_ = card;
    }

private:
    // Runs on the server's thread after it took a request's faults and
    // before it answers, outside its lock.
    void requestSeen(const QByteArray &body)
    {
        std::optional<kavrel::sim::ReplyFaults> faults;
        std::optional<kavrel::sim::Card> swapIn;
        bool cardOut = false;
        {
            QMutexLocker lock(&mutex_);
            ++requests_;
            bodies_.append(body);
            if (scheduledFaults_.contains(requests_))
                faults = scheduledFaults_.take(requests_);
            cardOut = requests_ == cardOutAfter_;
            if (requests_ == swapAfter_)
                swapIn = swapIn_;
        }
        if (faults)
            server_->setFaults(*faults);
        if (cardOut)
            server_->setCardPresent(false);
        if (swapIn)
            server_->putCard(*swapIn);
    }

    mutable QMutex mutex_;
    int requests_ = 0;
    QList<QByteArray> bodies_;
    QMap<int, kavrel::sim::ReplyFaults> scheduledFaults_;
    int cardOutAfter_ = -1;
    int swapAfter_ = -1;
    std::optional<kavrel::sim::Card> swapIn_;
    bool started_ = false;
    std::unique_ptr<kavrel::sim::EmulatorServer> server_;
};

// The emulator, opened on a link of its own.
class EmulatedReader : public CountingEmulator {
public:
    explicit EmulatedReader(const kavrel::sim::Card &card, int baud = 0, const kavrel::sim::ModuleFaults &module = {})
        : CountingEmulator(card, baud, module)
    {
        opened_ = CountingEmulator::started() && !link_.open(path());
    }

    bool started() const { return opened_; }
    kavrel::link::ReaderLink &link() { return link_; }

private:
    kavrel::link::ReaderLink link_;
    bool opened_ = false;
};
