#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace kavrel::card {

// Qt's JSON parser keeps one value of a key that an object names twice and
// says nothing, so a dump naming a block twice would load one of the two
// blocks silently. This finds such a key in the text.

struct RepeatedJsonKey {
    QString key;
    QString parentKey; // the key the object is the value of; empty for the top object
    int line = 0;      // where the key appears again
    int firstLine = 0; // where it appeared first
};

// The first key repeated within one object of a text that is valid JSON.
std::optional<RepeatedJsonKey> FindRepeatedJsonKey(const QByteArray &json);

} // namespace kavrel::card
