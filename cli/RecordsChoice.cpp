#include "cli/RecordsChoice.h"

#include "cli/Interruption.h"
#include "cli/Output.h"
#include "config/Settings.h"
#include "result/ExitStatus.h"
#include "result/PrintableText.h"

#include <QSysInfo>

#include <pwd.h>
#include <unistd.h>

using kavrel::config::LoadOperatorSettings;
using kavrel::config::SettingsFilePath;
using kavrel::records::RecordStore;
using kavrel::records::StoreOptions;
using kavrel::records::StoreUrl;
using kavrel::result::FirstUnprintable;
using kavrel::result::PrintableText;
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

namespace {

Result<QString> givenName(const char *option, const std::string &given)
{
    const QString name = QString::fromStdString(given);
    const qsizetype position = FirstUnprintable(name);
    if (position < 0)
        return name;
    const char32_t character = name.toUcs4().at(position);
    return Refused(QStringLiteral("%1: character %2 is %3, which a terminal or a report cannot show as it is; give "
                                  "a name of letters, digits, spaces and punctuation")
                       .arg(QString::fromLatin1(option))
                       .arg(position + 1)
                       .arg(PrintableText(QString::fromUcs4(&character, 1))));
}

} // namespace

Result<QString> ChosenStation(const CommonOptions &options)
{
    if (options.station.empty())
        return PrintableText(QSysInfo::machineHostName());
    return givenName("--station", options.station);
}

Result<QString> ChosenOperator(const CommonOptions &options)
{
    if (!options.operatorName.empty())
        return givenName("--operator", options.operatorName);
    // The account the tool runs as, which su and sudo change and USER may not.
    if (const passwd *account = ::getpwuid(::getuid()))
        return PrintableText(QString::fromLocal8Bit(account->pw_name));
    return PrintableText(qEnvironmentVariable("USER"));
}

namespace {

Result<std::unique_ptr<RecordStore>> openChosen(const CommonOptions &options, bool toRead)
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
    return toRead ? RecordStore::OpenExisting(url.value(), store) : RecordStore::Open(url.value(), store);
}

} // namespace

Result<std::unique_ptr<RecordStore>> OpenChosenStore(const CommonOptions &options)
{
    return openChosen(options, false);
}

Result<std::unique_ptr<RecordStore>> OpenChosenStoreToRead(const CommonOptions &options)
{
    return openChosen(options, true);
}

} // namespace kavrel::cli
