#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace kavrel::issuing {

// What a card issuing job writes into each card on top of its template: the
// fields of each row, and which sector keys come from the site's master key.

// Where a field's value comes from.
struct FieldSource {
    enum class Kind {
        Column,   // the row's value in this column of the cards' table
        Sequence, // first + the row's number, counted from 0
        Uid,      // the card's own UID
    };
    Kind kind = Kind::Column;
    QString column; // Column only
};

// Bytes of a data block.
struct ByteField {
    enum class Encoding {
        Ascii, // the text's bytes, padded with 00 to the length
        Uint,  // a whole number, big-endian in the length
        Hex,   // the bytes the digits give, exactly the length
    };
    int block = 0;
    int offset = 0;
    int length = 0;
    Encoding encoding = Encoding::Ascii;
    FieldSource from;
    std::uint64_t first = 0; // Sequence: the first row's number
};

// A whole data block made a value block of a signed 32-bit number.
struct ValueField {
    int block = 0;
    std::uint8_t address = 0;
    FieldSource from;
    std::uint64_t first = 0; // Sequence: the first row's number
};

// The sectors whose keys are the card's own, diversified from the master key.
struct KeyDiversifying {
    QString masterKeyFile; // as the fields file names it, taken from the fields file's folder when relative
    QList<int> sectors;
    bool keyA = false;
    bool keyB = false;
    QByteArray system; // 0 to 16 bytes
};

struct IssueFields {
    QList<ByteField> bytes;
    QList<ValueField> values;
    std::optional<KeyDiversifying> diversify;

    // The columns of the cards' table the fields take their values from, in
    // the order the fields name them, each once.
    QStringList columns() const;
    // The card's UID goes into a field.
    bool usesUid() const;
    // The number a card's sequence starts from: the first of the first field
    // that takes the sequence; 0 when none does.
    std::uint64_t sequenceFirst() const;
};

} // namespace kavrel::issuing
