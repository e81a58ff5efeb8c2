#include "card/JsonRepeatedKey.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QList>

namespace kavrel::card {

namespace {

struct Container {
    bool object = false;
    QString parentKey;
    QHash<QString, int> keyLines;
    bool expectKey = false;
};

// A key as the parser sees it, escapes resolved, from its quoted text.
QString keyText(const QByteArray &quoted)
{
    if (!quoted.contains('\\'))
        return QString::fromUtf8(quoted.mid(1, quoted.size() - 2));
    return QJsonDocument::fromJson('[' + quoted + ']').array().at(0).toString();
}

} // namespace

std::optional<RepeatedJsonKey> FindRepeatedJsonKey(const QByteArray &json)
{
    QList<Container> open;
    QString lastKey;
    int line = 1;
    for (qsizetype i = 0; i < json.size(); ++i) {
        const char c = json[i];
        if (c == '\n') {
            ++line;
        } else if (c == '{' || c == '[') {
            const QString parent = !open.isEmpty() && open.last().object ? lastKey : QString();
            open.append({c == '{', parent, {}, c == '{'});
        } else if (c == '}' || c == ']') {
            if (!open.isEmpty())
                open.removeLast();
        } else if (c == ',') {
            if (!open.isEmpty())
                open.last().expectKey = open.last().object;
        } else if (c == '"') {
            const qsizetype start = i;
            for (++i; i < json.size() && json[i] != '"'; ++i) {
                if (json[i] == '\\')
                    ++i;
            }
            if (open.isEmpty() || !open.last().expectKey)
                continue;
            Container &object = open.last();
            object.expectKey = false;
            lastKey = keyText(json.mid(start, i - start + 1));
            if (const auto first = object.keyLines.constFind(lastKey); first != object.keyLines.constEnd())
                return RepeatedJsonKey{lastKey, object.parentKey, line, *first};
            object.keyLines.insert(lastKey, line);
        }
    }
    return std::nullopt;
}

} // namespace kavrel::card
