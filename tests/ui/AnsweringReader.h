#pragma once

#include "link/DeviceAccess.h"
#include "link/Frame.h"
#include "link/ReaderPort.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QMutex>
#include <QMutexLocker>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

// A reader in the test's own process behind every port the window opens: it
// answers S and V as a reader does and every other request as the test says
// (with nothing by default), on the thread that talks to the port. Ports it
// refuses, and requests it got, are the test's to set and read.
class AnsweringReader {
public:
    // The reply frame's body (between STX and the checksum) for a request's
    // body; an empty one leaves the request unanswered.
    using Answer = std::function<QByteArray(const QByteArray &body)>;

    void answerWith(Answer answer)
    {
        QMutexLocker lock(&mutex_);
        answer_ = std::move(answer);
    }
    void refuseOpens(bool refuse)
    {
        QMutexLocker lock(&mutex_);
        refuseOpens_ = refuse;
    }
    QList<QByteArray> requests() const
    {
        QMutexLocker lock(&mutex_);
        return requests_;
    }
    int opens() const
    {
        QMutexLocker lock(&mutex_);
        return opens_;
    }
    // While held, replies wait on the line: the reader takes its time.
    void holdReplies(bool hold)
    {
        QMutexLocker lock(&mutex_);
        held_ = hold;
    }
    // Each reply comes this long after its request.
    void delayReplies(int ms)
    {
        QMutexLocker lock(&mutex_);
        delayMs_ = ms;
    }
    // The ports opened so far report their device gone, as an unplugged
    // adapter or a dropped connection does.
    void breakPorts()
    {
        QMutexLocker lock(&mutex_);
        broken_ = opens_;
    }

    kavrel::link::DeviceAccess access()
    {
        return {[this](const QString &path, const QString &,
                       const kavrel::link::Cancellation &) -> kavrel::link::OpenedPort {
                    QMutexLocker lock(&mutex_);
                    ++opens_;
                    if (refuseOpens_)
                        return {nullptr, {path, kavrel::link::OpenProblem::NoSuchDevice, {}, {}, {}}};
                    return {std::make_unique<Port>(*this, opens_), {}};
                },
                kavrel::link::SystemByIdFolder};
    }

private:
    class Port : public kavrel::link::ReaderPort {
    public:
        Port(AnsweringReader &reader, int number)
            : reader_(reader)
            , number_(number)
        {}
        QString failure() const override { return reader_.broken(number_) ? QStringLiteral("gone") : QString(); }
        void purgeInput() override { pending_.clear(); }
        void purgeOutput() override {}
        bool write(const char *bytes, int count) override
        {
            const QByteArray frame(bytes, count);
            pending_ += reader_.reply(frame.mid(1, frame.size() - 4));
            written_.start();
            return true;
        }
        kavrel::link::LineChunk read() override
        {
            if (pending_.isEmpty() || !reader_.replyDue(written_.elapsed())) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                return {};
            }
            const QByteArray data = pending_;
            pending_.clear();
            return {data, data.size()};
        }

    private:
        AnsweringReader &reader_;
        int number_;
        QByteArray pending_;
        QElapsedTimer written_;
    };

    bool replyDue(qint64 sinceRequestMs) const
    {
        QMutexLocker lock(&mutex_);
        return !held_ && sinceRequestMs >= delayMs_;
    }

    bool broken(int port) const
    {
        QMutexLocker lock(&mutex_);
        return port <= broken_;
    }

    // The answer may take its time (a test holds it back), so it is made
    // outside the lock.
    QByteArray reply(const QByteArray &body)
    {
        Answer answer;
        {
            QMutexLocker lock(&mutex_);
            requests_.append(body);
            answer = answer_;
        }
        QByteArray text;
        if (body == "S")
            text = "S12345678";
        else if (body == "V")
            text = "VKAVREL-M1 V1.00";
        else if (answer)
            text = answer(body);
        return text.isEmpty() ? QByteArray() : kavrel::link::ReplyFrame(text);
    }

    mutable QMutex mutex_;
    Answer answer_;
    bool refuseOpens_ = false;
    QList<QByteArray> requests_;
    int opens_ = 0;
    int broken_ = 0;
    bool held_ = false;
    int delayMs_ = 0;
};
