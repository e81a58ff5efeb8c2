#include "card/DumpFile.h"
#include "cli/DumpFiles.h"
#include "cli/IssueCommands.h"
#include "cli/Output.h"
#include "cli/RecordsChoice.h"
#include "cli/WholeNumber.h"
#include "issuing/CardTable.h"
#include "issuing/FieldsFile.h"
#include "issuing/IssuedCard.h"
#include "issuing/JobRows.h"
#include "issuing/MasterKeyFile.h"
#include "records/IssueManifest.h"
#include "records/Record.h"

#include <QJsonArray>

#include <limits>

using kavrel::card::CardImage;
using kavrel::card::DumpFormat;
using kavrel::card::DumpFormatNamed;
using kavrel::card::DumpFormatNames;
using kavrel::card::DumpWarnings;
using kavrel::card::ParseDump;
using kavrel::card::ReadDumpBytes;
using kavrel::issuing::CardTable;
using kavrel::issuing::CheckTemplateTakesFields;
using kavrel::issuing::IssueFields;
using kavrel::issuing::JobRowsOfCount;
using kavrel::issuing::JobRowsOfTable;
using kavrel::issuing::JobRowValues;
using kavrel::issuing::LoadCardTable;
using kavrel::issuing::LoadedMasterKey;
using kavrel::issuing::LoadMasterKeyFile;
using kavrel::issuing::MasterKeyFilePath;
using kavrel::issuing::ParseFieldsFile;
using kavrel::issuing::ReadFieldsFile;
using kavrel::records::IssueJob;
using kavrel::records::ManifestOwnFields;
using kavrel::records::RecordStore;
using kavrel::records::TemplateSha256;
using kavrel::result::Check;
using kavrel::result::Refused;
using kavrel::result::Result;
using kavrel::station::StationIdentity;

namespace kavrel::cli {

namespace {

// A job has at most this many rows, so that it is made within one call's
// bound on the store.
constexpr int MostRows = 100000;

struct CreateOptions {
    std::string job;
    std::string templateFile;
    std::string fields;
    std::string data;
    int count = 0;
};

// The template as the job keeps it: its file's bytes and the format they are in.
struct JobTemplate {
    QString path;
    QString format;
    QByteArray bytes;
    CardImage image;
};

QString formatName(DumpFormat format)
{
    for (const QString &name : DumpFormatNames())
        if (DumpFormatNamed(name) == format)
            return name;
    return {};
}

Result<JobTemplate> loadTemplate(const QString &path, const CommonOptions &common, Output &out)
{
    if (IsStandardStream(path))
        return Refused(QStringLiteral("--template -: the job keeps the template's bytes; name its file"));
    const Result<DumpFormat> format = ChosenDumpFormat(path, common);
    if (!format.ok())
        return format.failure();
    const Result<QByteArray> bytes = ReadDumpBytes(path);
    if (!bytes.ok())
        return bytes.failure();
    const Result<CardImage> image = ParseDump(bytes.value(), format.value(), path);
    if (!image.ok())
        return image.failure();
    for (const QString &warning : DumpWarnings(bytes.value(), format.value(), image.value(), path))
        out.warning(warning);
    return JobTemplate{path, formatName(format.value()), bytes.value(), image.value()};
}

// The table's columns may not take the manifest's own names, so that a CSV
// manifest names each of its columns once.
Check checkColumnNames(const CardTable &table, const QString &path)
{
    for (const QString &column : table.columns)
        if (ManifestOwnFields().contains(column))
            return Refused(QStringLiteral("%1: column %2 has a name the manifest gives a field of its own (%3); "
                                          "rename the column")
                               .arg(path, column, ManifestOwnFields().join(QStringLiteral(", "))));
    return {};
}

struct JobRows {
    QStringList columns;
    QList<JobRowValues> values;
    QString from; // the table, or "--count 50"
};

Result<JobRows> jobRows(const CreateOptions &options, const IssueFields &fields, const QString &fieldsPath)
{
    if (options.data.empty() && options.count == 0)
        return Refused(QStringLiteral("a job needs its rows: --data FILE (a CSV table, one row a card) or --count N"));
    if (options.data.empty()) {
        const Result<QList<JobRowValues>> counted = JobRowsOfCount(fields, options.count, fieldsPath);
        if (!counted.ok())
            return counted.failure();
        return JobRows{{}, counted.value(), QStringLiteral("--count %1").arg(options.count)};
    }
    const QString path = QString::fromStdString(options.data);
    const Result<CardTable> table = LoadCardTable(path);
    if (!table.ok())
        return table.failure();
    if (table.value().rows.size() > MostRows)
        return Refused(QStringLiteral("%1: %2 rows; a job takes up to %3: split the table into jobs")
                           .arg(path)
                           .arg(table.value().rows.size())
                           .arg(MostRows));
    if (const Check named = checkColumnNames(table.value(), path); !named.ok())
        return named.failure();
    const Result<QList<JobRowValues>> rows = JobRowsOfTable(fields, table.value(), path, fieldsPath);
    if (!rows.ok())
        return rows.failure();
    return JobRows{table.value().columns, rows.value(), path};
}

// The master key's id, read from its file; none when the fields diversify
// no keys. The key itself stays here.
Result<QString> masterKeyId(const IssueFields &fields, const QString &fieldsPath)
{
    if (!fields.diversify)
        return QString();
    const Result<LoadedMasterKey> master = LoadMasterKeyFile(MasterKeyFilePath(*fields.diversify, fieldsPath));
    if (!master.ok())
        return master.failure();
    return master.value().id;
}

// Everything is read and checked before the store is opened, so that a
// fault leaves no store, job or row behind.
Check runCreate(const CreateOptions &options, const CommonOptions &common, Output &out)
{
    const Result<QString> name = GivenJobName(options.job);
    if (!name.ok())
        return name.failure();
    const Result<JobTemplate> templateFile = loadTemplate(QString::fromStdString(options.templateFile), common, out);
    if (!templateFile.ok())
        return templateFile.failure();
    const QString fieldsPath = QString::fromStdString(options.fields);
    const Result<QByteArray> fieldsText = ReadFieldsFile(fieldsPath);
    if (!fieldsText.ok())
        return fieldsText.failure();
    const Result<IssueFields> fields = ParseFieldsFile(fieldsText.value(), fieldsPath);
    if (!fields.ok())
        return fields.failure();
    if (const Check fits
        = CheckTemplateTakesFields(templateFile.value().image, fields.value(), templateFile.value().path);
        !fits.ok())
        return fits;
    const Result<QString> keyId = masterKeyId(fields.value(), fieldsPath);
    if (!keyId.ok())
        return keyId.failure();
    const Result<JobRows> rows = jobRows(options, fields.value(), fieldsPath);
    if (!rows.ok())
        return rows.failure();
    const Result<StationIdentity> identity = ChosenIdentity(common);
    if (!identity.ok())
        return identity.failure();

    Result<std::unique_ptr<RecordStore>> store = OpenIssueStore(common, StoreUse::Change, out);
    if (!store.ok())
        return store.failure();
    IssueJob job;
    job.name = name.value();
    job.templateName = templateFile.value().path;
    job.templateFormat = templateFile.value().format;
    job.templateBytes = templateFile.value().bytes;
    job.templateSha256 = TemplateSha256(job.templateBytes);
    job.fieldsText = QString::fromUtf8(fieldsText.value());
    job.columns = rows.value().columns;
    job.masterKeyId = keyId.value();
    job.createdAt = QDateTime::currentDateTimeUtc();
    job.station = identity.value().station;
    job.operatorName = identity.value().operatorName;
    if (const Result<qint64> made = store.value()->createIssueJob(job, rows.value().values); !made.ok())
        return made.failure();

    out.set("job", job.name);
    out.set("rows", int(rows.value().values.size()));
    out.set("columns", QJsonArray::fromStringList(job.columns));
    out.set("template", job.templateName);
    out.set("templateSha256", job.templateSha256);
    out.set("masterKeyId", job.masterKeyId.isEmpty() ? QJsonValue() : QJsonValue(job.masterKeyId));
    QStringList parts{QStringLiteral("template %1").arg(job.templateName)};
    if (!job.columns.isEmpty())
        parts << QStringLiteral("columns %1").arg(job.columns.join(QStringLiteral(", ")));
    parts << (job.masterKeyId.isEmpty() ? QStringLiteral("no keys diversified")
                                        : QStringLiteral("keys diversified from master key %1").arg(job.masterKeyId));
    out.line(QStringLiteral("job %1 made with %2 from %3: %4")
                 .arg(job.name, Counted(rows.value().values.size(), QStringLiteral("row"), QStringLiteral("rows")),
                      rows.value().from, parts.join(QStringLiteral("; "))));
    return {};
}

} // namespace

void SetupIssueCreateCommand(CLI::App *issue, CliRun &run)
{
    auto options = std::make_shared<CreateOptions>();
    auto *sub = issue->add_subcommand(
        "create",
        "make a job in the records store: its rows (one a card, from a CSV table or a count), the template every "
        "card starts from and the fields each card gets from its row; all of it is read and checked first, and "
        "nothing is made on a fault");
    sub->add_option("JOB", options->job, "the job's name, unique in the store")->required();
    sub->add_option("--template", options->templateFile,
                    "the dump file every card starts from (its format by extension or --format); the job keeps "
                    "its bytes")
        ->required();
    sub->add_option("--fields", options->fields,
                    "the fields file (JSON): which bytes of each card come from its row, the sequence or its UID, "
                    "and which keys are diversified from the master key file it names")
        ->required();
    auto *data = sub->add_option("--data", options->data,
                                 "the cards' table, CSV: a header line naming the columns, then one row a card");
    auto *count = sub->add_option("--count", options->count, "N rows without columns, for fields without columns")
                      ->check(WholeNumber("--count", 1, MostRows));
    data->excludes(count);
    sub->footer(R"(Examples:
  kavrel-m1-cli issue create badges --template master.json --fields fields.json --data employees.csv
  kavrel-m1-cli issue create visitors --template master.json --fields visitors.json --count 500)");
    ChooseOnCallback(sub, run, options, runCreate);
}

} // namespace kavrel::cli
