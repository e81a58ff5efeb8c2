#include "stationui/tiles/SetupChoice.h"

#include "stationui/tiles/StationReader.h"

using kavrel::config::StationMode;
using kavrel::config::StationSettings;
using kavrel::result::Refused;
using kavrel::result::Result;

namespace kavrel::stationui {

Result<StationSettings> SettingsFromFields(const SetupFields &fields)
{
    QStringList given;
    for (const QString &text : fields.readers)
        if (!text.trimmed().isEmpty())
            given.append(text.trimmed());
    const auto readers = ParseStationReaders(given);
    if (!readers.ok())
        return readers.failure();
    if (fields.mode == StationMode::Issue && fields.issueJob.trimmed().isEmpty())
        return Refused(QStringLiteral("no job file to issue; give the job's file"));
    return StationSettings{GivenTexts(readers.value()), fields.mode, fields.issueJob.trimmed()};
}

} // namespace kavrel::stationui
