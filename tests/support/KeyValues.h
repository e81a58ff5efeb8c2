#pragma once

#include "card/FixedBytes.h"

#include <QByteArray>
#include <QList>

// Keys written as the tests' tables hold them: hexadecimal digits.

inline kavrel::card::Key KeyOf(const QByteArray &digits)
{
    return *kavrel::card::Key::FromHex(digits);
}

inline QList<kavrel::card::Key> KeysOf(const QList<QByteArray> &digits)
{
    QList<kavrel::card::Key> keys;
    for (const QByteArray &key : digits)
        keys.append(KeyOf(key));
    return keys;
}

inline kavrel::card::Block BlockOf(const QByteArray &digits)
{
    return *kavrel::card::Block::FromHex(digits);
}

// A trailer of a new key A and a tail, both as digits.
inline kavrel::card::Block TrailerOf(const QByteArray &keyA, const QByteArray &tail)
{
    return BlockOf(keyA + tail);
}

// The key a search found, as digits; "none" when none opened the sector.
inline QByteArray FoundKey(const std::optional<kavrel::card::Key> &key)
{
    return key ? key->hex() : QByteArray("none");
}
