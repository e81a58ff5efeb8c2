#pragma once

#include "card/CardImage.h"
#include "card/DumpFormat.h"
#include "link/Cancellation.h"
#include "station/BatchRun.h"
#include "station/RestoreJob.h"
#include "tests/support/EmulatedCard.h"
#include "tests/support/KeyValues.h"

#include <QDeadlineTimer>
#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>

// The jobs of station/ in this process as a station window runs them: a
// batch on a thread of its own, on an emulated reader whose cards are laid
// as the batch asks for them; the template, the keys and the records the
// tests' jobs share.

// A card as it is laid on the reader, and what the reader is then told (a
// fault, the card taken away or swapped later), counted from the requests
// so far. again: the card the reader holds is laid again as it was left,
// and card is not used.
struct LaidCard {
    kavrel::sim::Card card;
    std::function<void(CountingEmulator &)> then = {};
    bool again = false;
};

// Lays the cards one at a time as the batch waits for one and takes each
// away once it is reported, as an operator does; once the cards are used up,
// the batch is cancelled. Its calls come on the batch's thread.
class CardLayer : public kavrel::station::BatchObserver {
public:
    CardLayer(CountingEmulator &reader, QList<LaidCard> cards, const QByteArray &templateImage = {})
        : reader_(reader)
        , cards_(std::move(cards))
        , templateImage_(templateImage)
    {}

    kavrel::link::Cancellation cancellation() const { return kavrel::link::Cancellation(&stop_); }
    void cancel() { stop_ = true; }

    void waitingForCard() override
    {
        if (next_ == cards_.size()) {
            stop_ = true;
            return;
        }
        const LaidCard &laid = cards_.at(next_++);
        if (laid.again)
            reader_.server().setCardPresent(true);
        else
            reader_.server().putCard(laid.card);
        if (laid.then)
            laid.then(reader_);
    }
    void cardFound(const kavrel::card::Uid &) override { onCardFound(); }
    void cardReported(const kavrel::station::BatchCard &card) override
    {
        {
            QMutexLocker lock(&mutex_);
            reported_.append(card);
            templateBlocks_.append(DataBlocksLike(reader_.server(), templateImage_));
            held_.append(reader_.server().card());
        }
        reader_.server().setCardPresent(false);
    }

    // Each card reported, and the data blocks of the template on it then.
    QList<kavrel::station::BatchCard> reported() const
    {
        QMutexLocker lock(&mutex_);
        return reported_;
    }
    QList<int> templateBlocks() const
    {
        QMutexLocker lock(&mutex_);
        return templateBlocks_;
    }
    // Each card reported as the reader held it then.
    QList<kavrel::sim::Card> held() const
    {
        QMutexLocker lock(&mutex_);
        return held_;
    }

    // Called on the batch's thread each time a card is found.
    std::function<void()> onCardFound = [] {};

private:
    CountingEmulator &reader_;
    QList<LaidCard> cards_;
    QByteArray templateImage_;
    qsizetype next_ = 0;
    std::atomic<bool> stop_{false};
    mutable QMutex mutex_;
    QList<kavrel::station::BatchCard> reported_;
    QList<int> templateBlocks_;
    QList<kavrel::sim::Card> held_;
};

// A batch on a thread of its own. wait() gives its summary, or none when it
// did not end within the bound (it is then cancelled and waited for).
class BatchThread {
public:
    BatchThread(kavrel::station::BatchSetup setup, CardLayer &layer)
        : layer_(layer)
    {
        auto shared = std::make_shared<kavrel::station::BatchSetup>(std::move(setup));
        thread_.reset(QThread::create([this, shared] {
            summary_ = kavrel::station::RunBatch(std::move(*shared), layer_.cancellation(), layer_);
        }));
        thread_->start();
    }
    ~BatchThread() { (void)wait(); }

    std::optional<kavrel::station::BatchSummary> wait(int ms = 60000)
    {
        if (thread_->wait(QDeadlineTimer(ms)))
            return summary_;
        layer_.cancel();
        thread_->wait();
        return std::nullopt;
    }

private:
    CardLayer &layer_;
    std::unique_ptr<QThread> thread_;
    kavrel::station::BatchSummary summary_;
};

// The tests' template: every data block past block 0 holds its own number.
inline kavrel::station::PreparedRestore PatternedTemplate()
{
    const QByteArray image = patternedImage();
    return kavrel::station::PrepareRestore({QStringLiteral("template.json"), *kavrel::card::CardImage::FromBytes(image),
                                            kavrel::card::DumpFormat::Json, image},
                                           {KeyOf("FFFFFFFFFFFF")}, {});
}

// The data blocks a template of a fresh card writes: no trailers, block 0 is the maker's.
inline constexpr int TemplateDataBlocks = kavrel::card::BlockCount - kavrel::card::SectorCount - 1;

inline kavrel::sim::Card CardNumbered(int n)
{
    return kavrel::sim::Card(QByteArray::fromHex(QByteArray::number(0xC0DE0000 + n, 16)));
}

// Both batches have found a card before either goes on, or 20 s passed:
// called by each on its thread.
inline bool Meet(std::atomic<int> &found)
{
    ++found;
    QDeadlineTimer bound(20000);
    while (found.load() < 2 && !bound.hasExpired())
        QThread::msleep(5);
    return found.load() >= 2;
}

// The reader runs, with its field empty until the batch lays a card.
inline bool StartedWithoutCard(CountingEmulator &reader)
{
    if (!reader.started())
        return false;
    reader.server().setCardPresent(false);
    return true;
}

// A station's records in the store (none: records off), for the station's name.
inline kavrel::result::Result<kavrel::station::StationRecords> OpenRecords(const kavrel::records::StoreUrl &url,
                                                                           const QString &station)
{
    return kavrel::station::StationRecords::Open(url, {station, QStringLiteral("operator"), QStringLiteral("tests")});
}
