#pragma once

#include "card/FixedBytes.h"

#include <QList>

namespace kavrel::card {

// Appends the keys that are not in the list yet, in their order: a list of
// keys to try holds each key once.
inline void AddKeys(QList<Key> &keys, const QList<Key> &more)
{
    for (const Key &key : more)
        if (!keys.contains(key))
            keys.append(key);
}

} // namespace kavrel::card
