#pragma once

#include "card/CardImage.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace kavrel::card {

// A block written as 32 hexadecimal digits, as the text dump formats hold it.
// Where unknown bytes may be marked, each of their two digits is "-".

struct ParsedBlock {
    QByteArray bytes; // 16 bytes, unknown ones 00
    QList<int> unknownPositions;
    QString problem; // why the text is not a block, when it is not
};
// Either case is read.
ParsedBlock ParseBlockText(const QByteArray &text, bool unknownAllowed);

// Upper case; unknown bytes as "--", or as "00" without markUnknown.
QByteArray BlockText(const CardImage &image, int block, bool markUnknown);

// Stores a parsed block in the image, keeping its unknown bytes unknown.
void StoreBlock(CardImage &image, int block, const ParsedBlock &parsed);

// The file's lines without their line ends ("\n" or "\r\n").
QList<QByteArray> TextLines(const QByteArray &contents);

} // namespace kavrel::card
