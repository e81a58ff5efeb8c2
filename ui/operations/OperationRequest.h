#pragma once

#include <QByteArray>

namespace kavrel::operations {

// One of the window's operations with the inputs the form read for it.
struct OperationRequest {
    enum class Kind { Link, CardId, ReadBlock, WriteBlock, WriteKey, ReadSector, ReadSectors };
    Kind kind = Kind::CardId;
    int portNo = 0;       // Link: the port picked in the list
    QByteArray key = {};  // key A, as the field holds it
    int sector = 0;       // the sector, or the first of a run
    int block = 0;        // the block within the sector
    int count = 0;        // the sectors of a run
    QByteArray data = {}; // Write block: the block's digits; Write key: the new key A

    // Writes are never given up between the request and its reply's judgement.
    bool writes() const { return kind == Kind::WriteBlock || kind == Kind::WriteKey; }
};

} // namespace kavrel::operations
