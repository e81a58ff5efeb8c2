#include "station/IssuePreparation.h"

#include "card/CardGeometry.h"
#include "card/DumpFile.h"
#include "card/DumpFormat.h"
#include "card/FactoryCard.h"
#include "card/KeyList.h"
#include "issuing/FieldsFile.h"
#include "result/PrintableText.h"

using kavrel::card::AddKeys;
using kavrel::card::CardImage;
using kavrel::card::DumpFormatNamed;
using kavrel::card::FactoryTrailer;
using kavrel::card::KeepsUnknownBytes;
using kavrel::card::Key;
using kavrel::card::KeySize;
using kavrel::card::ParseDump;
using kavrel::card::SectorCount;
using kavrel::issuing::IssueFields;
using kavrel::issuing::LoadedMasterKey;
using kavrel::issuing::LoadMasterKeyFile;
using kavrel::issuing::ParseFieldsFile;
using kavrel::records::IssueJob;
using kavrel::result::PrintableText;
using kavrel::result::Refused;
using kavrel::result::Result;

namespace kavrel::station {

namespace {

// The keys a card laid may have in every sector: from the factory, given,
// or the template's own where the job does not diversify them.
QList<Key> keysToTry(const CardImage &templateImage, const QList<Key> &given)
{
    QList<Key> keys{*Key::FromBytes(FactoryTrailer().left(KeySize))};
    AddKeys(keys, given);
    for (int sector = 0; sector < SectorCount; ++sector)
        if (const auto bytes = templateImage.keyA(sector))
            AddKeys(keys, {*Key::FromBytes(*bytes)});
    return keys;
}

} // namespace

Result<IssueJobFiles> ReadIssueJob(StationRecords &records, const QString &name)
{
    const Result<IssueJob> job = records.issueJob(name);
    if (!job.ok())
        return job.failure();
    const IssueJob &found = job.value();
    const QString shown = PrintableText(name);
    const auto format = DumpFormatNamed(found.templateFormat);
    if (!format)
        return Refused(
            QStringLiteral("job %1: its template is in the format \"%2\", which this kavrel-m1 does not read")
                .arg(shown, PrintableText(found.templateFormat)));
    const Result<CardImage> image
        = ParseDump(found.templateBytes, *format,
                    QStringLiteral("job %1's template %2").arg(shown, PrintableText(found.templateName)));
    if (!image.ok())
        return image.failure();
    const Result<IssueFields> fields
        = ParseFieldsFile(found.fieldsText.toUtf8(), QStringLiteral("job %1's fields").arg(shown));
    if (!fields.ok())
        return fields.failure();
    return IssueJobFiles{found, image.value(), fields.value()};
}

std::optional<QString> JobMasterKeyFile(const IssueJobFiles &job)
{
    if (!job.fields.diversify)
        return std::nullopt;
    return job.fields.diversify->masterKeyFile;
}

Result<LoadedMasterKey> LoadJobMasterKey(const IssueJobFiles &job, const QString &path)
{
    const Result<LoadedMasterKey> master = LoadMasterKeyFile(path);
    if (!master.ok() || master.value().id == job.job.masterKeyId)
        return master;
    return Refused(QStringLiteral("master key file %1 holds master key %2; job %3 was made with master key %4")
                       .arg(path, master.value().id, PrintableText(job.job.name), job.job.masterKeyId));
}

PreparedIssue PrepareIssue(const IssueJobFiles &job, const std::optional<LoadedMasterKey> &master,
                           const IssueSwitches &switches)
{
    PreparedIssue prepared;
    prepared.job = job.job.name;
    prepared.templateName = job.job.templateName;
    prepared.templateSha256 = job.job.templateSha256;
    prepared.templateImage = job.templateImage;
    prepared.fields = job.fields;
    prepared.master = master;
    prepared.keys = keysToTry(job.templateImage, switches.keys);
    prepared.restore.trailers = true;
    prepared.restore.allowPermanent = switches.allowPermanent;
    prepared.restore.trustKeyB = switches.trustKeyB;
    const auto format = DumpFormatNamed(job.job.templateFormat);
    prepared.restore.fileMarksUnknown = format && KeepsUnknownBytes(*format);
    prepared.overwrite = switches.overwrite;
    return prepared;
}

} // namespace kavrel::station
