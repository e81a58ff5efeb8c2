#pragma once

#include <QByteArray>
#include <QHashFunctions>
#include <QString>

#include <optional>
#include <utility>

namespace kavrel::card {

// A card's UID: 4 bytes, or 7 for a card with a double-size UID. Made only
// from 8 or 14 hexadecimal digits (a reader's card ID, an option), so a UID
// that names a file, a record or a line is always hexadecimal.
class Uid {
public:
    // Exactly 8 or 14 hexadecimal digits, either case; none otherwise.
    static std::optional<Uid> FromHex(const QByteArray &digits);

    // Upper-case digits, as lines, file names and records carry them.
    QByteArray hex() const { return bytes_.toHex().toUpper(); }
    QString text() const { return QString::fromLatin1(hex()); }

    bool operator==(const Uid &) const = default;
    friend size_t qHash(const Uid &uid, size_t seed = 0) { return qHash(uid.bytes_, seed); }

private:
    explicit Uid(QByteArray bytes)
        : bytes_(std::move(bytes))
    {}

    QByteArray bytes_;
};

} // namespace kavrel::card
