#pragma once

#include "issuing/KeyDiversification.h"
#include "result/Result.h"

#include <QString>

namespace kavrel::issuing {

// A master key as a file holds it: 32 hexadecimal digits, on one line, in a
// file only its owner may read (as ssh takes a private key). The key is never
// an argument, and the digits never reach a message: what refuses the file
// says why by length and position.
struct LoadedMasterKey {
    MasterKey key;
    // The first 8 hexadecimal digits of the SHA-256 of the key's 16 bytes:
    // how records, manifests and messages name the key.
    QString id;
};

result::Result<LoadedMasterKey> LoadMasterKeyFile(const QString &path);

QString MasterKeyId(const MasterKey &key);

} // namespace kavrel::issuing
