#pragma once

#include "card/FixedBytes.h"
#include "card/Uid.h"
#include "link/ReaderLink.h"
#include "protocol/Reply.h"
#include "result/Result.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace kavrel::reader {

// The reader's command set on a link's open port: each call builds its body, runs
// one exchange and judges the reply with the command layer's judges. Keys and
// blocks come as values made at the edge from what the operator gave; what a
// write may put on the card is checked first (see WriteGuards.h).
//
// A run stops before its next request, and an exchange in flight ends, once
// the link's cancellation is requested (a signal handler, the window closed);
// lost() then says it was interrupted.
//
// A reply is only taken for its own request. After an exchange that failed
// or got a reply to another command, late replies may still be on their way,
// so the next call first brings the line back in step (synchronise()). A
// session that cannot (the reader stopped answering, the device is gone, the
// run was interrupted) sends nothing more: every later call fails at once
// and lost() says why. A read whose reply got lost is asked for once more
// after the line is back in step; a write never is, and its answer says it
// may have been carried out (unanswered).

// A link's reply as the judges take it.
inline protocol::Reply ReplyOf(const link::LinkReply &received)
{
    return {received.complete, received.rxCount, received.text};
}

// A command's result (the judged value, or the failure with what went wrong
// in words: no reply, wrong length, the reader's status) and how it came.
template<typename T>
struct [[nodiscard]] ReaderAnswer : result::Result<T> {
    // The reply as the exchange left it.
    protocol::Reply reply;
    // The request went out but no reply of its own came back: a write may
    // still have been carried out.
    bool unanswered = false;
    // The reader's own status when it refused the command; empty otherwise.
    QByteArray readerStatus;
    // The judged reply's time in ms, from the end of the request to the end
    // of the reply (LinkReply::replyMs); none when no complete reply came.
    std::optional<int> replyMs;

    bool refusedByReader() const { return !readerStatus.isEmpty(); }
};

// Another card answered in the place of the card a run works on.
struct CardChange {
    card::Uid expected;
    card::Uid found;

    // "card 07000001 or card 07000002": where something done since the last
    // check may be.
    QString eitherCard() const { return QStringLiteral("card %1 or card %2").arg(expected.text(), found.text()); }
};

class ReaderSession {
public:
    // KeepInStep: resynchronise after a failed exchange and ask a lost read
    // once more, as a run of several commands needs. AsIs: one exchange per
    // call and nothing more, as the window's operations work, each of which
    // starts afresh with the exchange's own purge.
    enum class LineCare { KeepInStep, AsIs };
    explicit ReaderSession(link::ReaderLink &link, LineCare care = LineCare::KeepInStep)
        : link_(link)
        , care_(care)
    {}

    ReaderAnswer<QByteArray> serialNumber();
    ReaderAnswer<QByteArray> version();
    // The card in the field by its UID. A card ID that is not hexadecimal is
    // a Malformed failure, and the session sends nothing more (lost()): a
    // reader that garbles the ID may garble what it writes too.
    ReaderAnswer<card::Uid> cardId();
    // The card ID as positions 5-12 of the reply hold it, hexadecimal or not:
    // the window's Read card ID shows it so.
    ReaderAnswer<QByteArray> cardIdAsSent();
    // A block read answers with the block; a reply whose data is not 32
    // hexadecimal digits a block is a Malformed failure.
    ReaderAnswer<card::Block> readBlock(const card::Key &key, int block);
    ReaderAnswer<QList<card::Block>> readSector(const card::Key &key, int sector);
    ReaderAnswer<QList<QList<card::Block>>> readSectorRun(const card::Key &key, int firstSector, int count);
    // The same reads with the blocks' digits as the reply holds them,
    // hexadecimal or not: the window's reads show them so.
    ReaderAnswer<QByteArray> readBlockAsSent(const card::Key &key, int block);
    ReaderAnswer<QList<QByteArray>> readSectorAsSent(const card::Key &key, int sector);
    ReaderAnswer<QList<QList<QByteArray>>> readSectorRunAsSent(const card::Key &key, int firstSector, int count);
    // A write answers with the block written, once the echo confirmed it.
    ReaderAnswer<card::Block> writeBlock(const card::Key &key, int block, const card::Block &data);
    // A sector's trailer, its new key A and its tail (access bytes,
    // general-purpose byte, key B), in one write judged on the bytes the
    // card shows back.
    ReaderAnswer<card::Block> writeTrailer(const card::Key &key, int sector, const card::Block &trailer);
    // Any block: a trailer by writeTrailer, any other by writeBlock.
    ReaderAnswer<card::Block> write(const card::Key &key, int block, const card::Block &data);

    // Sends S (the exchange drops what has arrived before it) and drops every
    // reply until S's own, waiting for each up to waitMs of silence and S's
    // deadline. The failure, also kept as lost(), when no S reply comes.
    [[nodiscard]] result::Check synchronise(unsigned waitMs);

    // Brings the line back in step when an earlier exchange failed; false,
    // with lost() set, when the session can send nothing more. A run asks
    // before a write, so that a write is only tried when it can be sent.
    [[nodiscard]] bool ready();

    // The card the run works on, by the UID it answered first. From now on
    // cardStillThere() also fails when another card answers.
    void expectCard(const card::Uid &uid) { expectedUid_ = uid; }
    const std::optional<card::Uid> &expectedCard() const { return expectedUid_; }
    // The expected card and the one that answered in its place; none while
    // no other card did.
    const std::optional<CardChange> &cardChange() const { return cardChange_; }

    // Asks for the card ID: after a refusal, to tell a card that left the
    // field from a key or access bits that do not allow the command, and at
    // the points of a run where what was done must be the expected card's.
    // False, with lost() set, when no card answers or another card does
    // (a CardChanged failure).
    [[nodiscard]] bool cardStillThere();

    // Diagnoses a refusal of a card command on the sector: asks for the card
    // ID to tell an empty field from a key or access bits that do not allow
    // the command, and gives the answer's message with the likely cause. An
    // answer the reader did not refuse gives its message, and nothing is sent.
    template<typename T>
    QString diagnoseRefusal(const ReaderAnswer<T> &answer, int sector)
    {
        if (!answer.refusedByReader())
            return answer.message();
        return answer.message() + QStringLiteral(" Likely cause: ") + likelyRefusalCause(sector) + '.';
    }

    // Why the session can send nothing more (a Lost or Interrupted failure);
    // none while it can.
    const std::optional<result::Failure> &lost() const { return lost_; }

    // The link the session runs on, for a session of its own beside this one.
    link::ReaderLink &link() const { return link_; }

    // Card commands sent so far, answered or not; the S of a resynchronisation
    // is not one.
    int exchanges() const { return exchanges_; }
    // Bytes of the complete reply frames received so far, STX to CR.
    qint64 replyBytes() const { return replyBytes_; }

private:
    QString likelyRefusalCause(int sector);
    // command names the request in messages ("H60 for block 8"), never its
    // body, which carries the key.
    protocol::Reply send(const QByteArray &body, const QString &command, bool longWait);
    protocol::Reply read(const QByteArray &body, const QString &command, bool longWait);
    template<typename T>
    ReaderAnswer<T> answer(const protocol::Reply &reply, result::Result<T> judged);
    // A read of the body, named by its letters and subject, judged by judge.
    template<typename Judge>
    auto judgedRead(const QByteArray &body, const char *letters, const QString &subject, bool longWait, Judge judge);

    link::ReaderLink &link_;
    LineCare care_ = LineCare::KeepInStep;
    QString exchangeFailure_;
    std::optional<int> replyMs_;
    bool sent_ = false;
    std::optional<result::Failure> lost_;
    bool outOfStep_ = false;
    std::optional<card::Uid> expectedUid_;
    std::optional<CardChange> cardChange_;
    int exchanges_ = 0;
    qint64 replyBytes_ = 0;
};

} // namespace kavrel::reader
