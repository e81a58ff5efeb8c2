#pragma once

#include "card/FixedBytes.h"
#include "reader/GuardRefusal.h"
#include "reader/RestoreSkip.h"

#include <QByteArray>
#include <QMetaType>

#include <optional>

// Refusals and skips as the tests' tables hold them.

// A column of a table. Qt's meta-types ask a column's type for == and <,
// which std::variant and std::optional declare whether their alternatives
// have them or not; a struct around them declares neither.
template<typename T>
struct Column {
    T value;
};

using RefusalColumn = Column<std::optional<kavrel::reader::GuardRefusal>>; // none: let through
using SkipColumn = Column<std::optional<kavrel::reader::RestoreSkip>>;     // none: written
Q_DECLARE_METATYPE(RefusalColumn)
Q_DECLARE_METATYPE(SkipColumn)

inline kavrel::reader::AccessBytes AccessBytesOf(const QByteArray &digits)
{
    return *kavrel::reader::AccessBytes::FromHex(digits);
}

// The UID of block 0 (4 bytes) as digits.
inline kavrel::card::FixedBytes<kavrel::card::CardImage::UidSize> UidBytesOf(const QByteArray &digits)
{
    return *kavrel::card::FixedBytes<kavrel::card::CardImage::UidSize>::FromHex(digits);
}

inline kavrel::reader::GuardRefusal NotHex(kavrel::reader::HexField field, int length,
                                           std::optional<char> character = std::nullopt, int column = 0)
{
    return kavrel::reader::NotHexDigits{field, kavrel::card::HexDigitsFault{length, character, column}};
}
