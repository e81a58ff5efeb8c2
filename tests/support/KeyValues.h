#pragma once

#include "card/FixedBytes.h"
#include "tests/support/KavrelNamespaces.h"

#include <QByteArray>
#include <QList>

// Keys written as the tests' tables hold them: hexadecimal digits.

inline Key KeyOf(const QByteArray &digits)
{
    return *Key::FromHex(digits);
}

inline QList<Key> KeysOf(const QList<QByteArray> &digits)
{
    QList<Key> keys;
    for (const QByteArray &key : digits)
        keys.append(KeyOf(key));
    return keys;
}

inline Block BlockOf(const QByteArray &digits)
{
    return *Block::FromHex(digits);
}

// A trailer of a new key A and a tail, both as digits.
inline Block TrailerOf(const QByteArray &keyA, const QByteArray &tail)
{
    return BlockOf(keyA + tail);
}

// The key a search found, as digits; "none" when none opened the sector.
inline QByteArray FoundKey(const std::optional<Key> &key)
{
    return key ? key->hex() : QByteArray("none");
}
