#pragma once

#include "cli/TextColour.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace kavrel::cli {

// How show marks a byte it does not know.
inline const QString UnknownByte = QStringLiteral("??");

// Bytes, keys and marks as show prints them, with ANSI colours when colour is on.
class ViewText {
public:
    explicit ViewText(bool colour)
        : colour_(colour)
    {}

    QString paint(const QString &text, Colour colour) const { return Painted(text, colour, colour_); }

    QString hexByte(std::uint8_t byte) const
    {
        return QStringLiteral("%1").arg(byte, 2, 16, QLatin1Char('0')).toUpper();
    }

    // Bytes as hexadecimal digits, each unknown one as a painted "??".
    QString bytes(const QByteArray &data, const QList<bool> &known, const QString &separator = {}) const
    {
        QStringList parts;
        for (int i = 0; i < data.size(); ++i)
            parts.append(known[i] ? hexByte(std::uint8_t(data[i])) : paint(UnknownByte, Colour::Unknown));
        return parts.join(separator);
    }

    QString key(const std::optional<QByteArray> &key) const
    {
        return key ? paint(QString::fromLatin1(key->toHex().toUpper()), Colour::Key)
                   : paint(QStringLiteral("unknown"), Colour::Unknown);
    }

private:
    bool colour_;
};

} // namespace kavrel::cli
