#include "stationui/tiles/StationReader.h"

#include "config/ComPorts.h"
#include "link/PortUrl.h"
#include "result/PrintableText.h"
#include "station/StationChoice.h"

#include <QSet>

using kavrel::config::ComPortDevice;
using kavrel::config::LastComPort;
using kavrel::link::IsPortUrl;
using kavrel::link::ParsePortUrl;
using kavrel::link::PortUrlText;
using kavrel::result::PrintableText;
using kavrel::result::Refused;
using kavrel::result::Result;
using kavrel::station::GivenName;

namespace kavrel::stationui {

Result<StationReader> ParseStationReader(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return Refused(QStringLiteral("no reader given; give a device path, a COM number or a URL"));
    if (const auto name = GivenName(trimmed); !name.ok())
        return name.failure();
    bool isNumber = false;
    const int comNo = trimmed.toInt(&isNumber);
    if (isNumber) {
        if (comNo < 1 || comNo > LastComPort)
            return Refused(QStringLiteral("COM %1 is out of range; a COM number is a whole number from 1 to %2")
                               .arg(trimmed)
                               .arg(LastComPort));
        return StationReader{trimmed, ComPortDevice(comNo)};
    }
    if (IsPortUrl(trimmed)) {
        const auto parsed = ParsePortUrl(trimmed);
        if (!parsed.url)
            return Refused(PrintableText(trimmed) + QStringLiteral(": ") + parsed.problem);
        return StationReader{trimmed, PortUrlText(*parsed.url)};
    }
    return StationReader{trimmed, trimmed};
}

Result<QList<StationReader>> ParseStationReaders(const QStringList &texts)
{
    if (texts.isEmpty())
        return Refused(QStringLiteral("no reader given; give one to %1").arg(MaxReaders));
    if (texts.size() > MaxReaders)
        return Refused(QStringLiteral("%1 readers given; a station runs up to %2").arg(texts.size()).arg(MaxReaders));
    QList<StationReader> readers;
    QSet<QString> devices;
    for (const QString &text : texts) {
        const auto reader = ParseStationReader(text);
        const QString place = QStringLiteral("reader %1: ").arg(readers.size() + 1);
        if (!reader.ok())
            return Refused(place + reader.message());
        if (devices.contains(reader.value().device))
            return Refused(place
                           + QStringLiteral("%1 is given twice; each reader has its own port")
                                 .arg(PrintableText(reader.value().device)));
        devices.insert(reader.value().device);
        readers.append(reader.value());
    }
    return readers;
}

QStringList GivenTexts(const QList<StationReader> &readers)
{
    QStringList texts;
    for (const StationReader &reader : readers)
        texts.append(reader.given);
    return texts;
}

} // namespace kavrel::stationui
