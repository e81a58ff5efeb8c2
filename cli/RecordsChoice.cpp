#include "cli/RecordsChoice.h"

#include "cli/Interruption.h"
#include "cli/Output.h"
#include "config/Settings.h"
#include "result/ExitStatus.h"

#include <QSysInfo>

#include <pwd.h>
#include <unistd.h>

using kavrel::config::LoadOperatorSettings;
using kavrel::config::SettingsFilePath;
using kavrel::records::RecordStore;
using kavrel::records::StoreOptions;
using kavrel::records::StoreUrl;
using kavrel::result::Refused;
using kavrel::result::Result;

namespace kavrel::cli {

Result<StoreUrl> ChosenStoreUrl(const CommonOptions &options)
{
    if (!options.records.empty()) {
        Result<StoreUrl> url = StoreUrl::Parse(QString::fromStdString(options.records));
        if (!url.ok())
            return Refused(QStringLiteral("--records: ") + url.message());
        return url;
    }
    const QString setting = LoadOperatorSettings().records;
    if (setting.isEmpty())
        return StoreUrl::Default();
    Result<StoreUrl> url = StoreUrl::Parse(setting);
    if (!url.ok())
        return Refused(QStringLiteral("the Records setting of %1: %2").arg(SettingsFilePath(), url.message()));
    return url;
}

QString ChosenStation(const CommonOptions &options)
{
    return options.station.empty() ? QSysInfo::machineHostName() : QString::fromStdString(options.station);
}

QString ChosenOperator(const CommonOptions &options)
{
    if (!options.operatorName.empty())
        return QString::fromStdString(options.operatorName);
    // The account the tool runs as, which su and sudo change and USER may not.
    if (const passwd *account = ::getpwuid(::getuid()))
        return QString::fromLocal8Bit(account->pw_name);
    return qEnvironmentVariable("USER");
}

Result<std::unique_ptr<RecordStore>> OpenChosenStore(const CommonOptions &options)
{
    const Result<StoreUrl> url = ChosenStoreUrl(options);
    if (!url.ok())
        return url.failure();
    if (url.value().isNone())
        return std::unique_ptr<RecordStore>();
    // From here on Ctrl+C gives up a wait on the store rather than ending the
    // program in the middle of it.
    WatchInterruption();
    StoreOptions store;
    store.waits.stop = InterruptionFlag();
    return RecordStore::Open(url.value(), store);
}

} // namespace kavrel::cli
