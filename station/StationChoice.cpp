#include "station/StationChoice.h"

#include "config/Settings.h"
#include "result/PrintableText.h"

#include <QList>
#include <QSysInfo>

#include <pwd.h>
#include <unistd.h>

using kavrel::config::LoadOperatorSettings;
using kavrel::config::SettingsFilePath;
using kavrel::records::StoreUrl;
using kavrel::result::FirstUnprintable;
using kavrel::result::PrintableText;
using kavrel::result::Refused;
using kavrel::result::Result;

namespace kavrel::station {

Result<StoreUrl> StoreUrlFromSettings()
{
    const QString setting = LoadOperatorSettings().records;
    if (setting.isEmpty())
        return StoreUrl::Default();
    Result<StoreUrl> url = StoreUrl::Parse(setting);
    if (!url.ok())
        return Refused(QStringLiteral("the Records setting of %1: %2").arg(SettingsFilePath(), url.message()));
    return url;
}

Result<QString> GivenName(const QString &name)
{
    const qsizetype position = FirstUnprintable(name);
    if (position < 0)
        return name;
    const char32_t character = name.toUcs4().at(position);
    return Refused(QStringLiteral("character %1 is %2, which a terminal or a report cannot show as it is; give a "
                                  "name of letters, digits, spaces and punctuation")
                       .arg(position + 1)
                       .arg(PrintableText(QString::fromUcs4(&character, 1))));
}

QString SystemStationName()
{
    return PrintableText(QSysInfo::machineHostName());
}

QString SystemOperatorName()
{
    // The account the program runs as, which su and sudo change and USER may not.
    if (const passwd *account = ::getpwuid(::getuid()))
        return PrintableText(QString::fromLocal8Bit(account->pw_name));
    return PrintableText(qEnvironmentVariable("USER"));
}

} // namespace kavrel::station
