#include "cli/DumpFiles.h"

#include "cli/Output.h"
#include "files/BoundedRead.h"
#include "files/RegularFile.h"

#include <QFile>

#include <cstdio>

using kavrel::card::CardImage;
using kavrel::card::DumpFormat;
using kavrel::card::DumpFormatNamed;
using kavrel::card::DumpFormatNames;
using kavrel::card::DumpFormatOfContents;
using kavrel::card::DumpFormatOfPath;
using kavrel::card::DumpLoad;
using kavrel::card::DumpSave;
using kavrel::card::DumpText;
using kavrel::card::ReadDumpBytes;
using kavrel::files::CheckRegularFile;
using kavrel::files::CheckWritableTarget;
using kavrel::files::FileUse;
using kavrel::files::UnreadableFailure;
using kavrel::result::Check;
using kavrel::result::Failure;
using kavrel::result::FailureKind;
using kavrel::result::Refused;
using kavrel::result::Result;

namespace kavrel::cli {

namespace {

Result<QByteArray> readStandardInput()
{
    const QString name = QStringLiteral("standard input");
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly))
        return UnreadableFailure(name, in.errorString());
    return ReadDumpBytes(in, name);
}

// Without --format, standard input is read in the format its contents show.
Result<DumpFormat> standardInputFormat(const QByteArray &contents, const CommonOptions &options)
{
    if (!options.format.empty())
        return ChosenDumpFormat(QStringLiteral("-"), options);
    const Result<DumpFormat> shown = DumpFormatOfContents(contents, QStringLiteral("standard input"));
    if (shown.ok() || contents.trimmed().isEmpty())
        return shown;
    return Failure{shown.kind(),
                   QStringLiteral("%1; name its format with --format (%2)")
                       .arg(shown.message(), DumpFormatNames().join(QStringLiteral(", ")))};
}

Result<LoadedDump> parsed(const QByteArray &contents, DumpFormat format, const QString &name, Output &out)
{
    const DumpLoad load = ParseDump(contents, format, name);
    if (!load.ok())
        return load.failure();
    for (const QString &warning : DumpWarnings(contents, format, load.value(), name))
        out.warning(warning);
    return LoadedDump{load.value(), format, contents};
}

} // namespace

Result<DumpFormat> ChosenDumpFormat(const QString &path, const CommonOptions &options)
{
    if (const auto format = DumpFormatOfPath(path))
        return *format;
    if (const auto format = DumpFormatNamed(QString::fromStdString(options.format)))
        return *format;
    if (IsStandardStream(path))
        return DumpFormat::Json;
    return Refused(QStringLiteral("%1: the extension does not tell the dump format; use --format (%2)")
                       .arg(path, DumpFormatNames().join(QStringLiteral(", "))));
}

Check CheckDumpTarget(const QString &path, const CommonOptions &options)
{
    if (IsStandardStream(path))
        return {};
    if (const Check target = CheckWritableTarget(path); !target.ok())
        return target;
    if (const Result<DumpFormat> format = ChosenDumpFormat(path, options); !format.ok())
        return format.failure();
    return {};
}

Result<LoadedDump> LoadDumpAndFormat(const QString &path, const CommonOptions &options, Output &out)
{
    if (IsStandardStream(path)) {
        const Result<QByteArray> contents = readStandardInput();
        if (!contents.ok())
            return contents.failure();
        const Result<DumpFormat> format = standardInputFormat(contents.value(), options);
        if (!format.ok())
            return format.failure();
        return parsed(contents.value(), format.value(), QStringLiteral("standard input"), out);
    }
    // A folder or a device is said to be one before its name is asked for a format.
    if (const Check regular = CheckRegularFile(path, FileUse::Read); !regular.ok())
        return regular.failure();
    const Result<DumpFormat> format = ChosenDumpFormat(path, options);
    if (!format.ok())
        return format.failure();
    const Result<QByteArray> contents = ReadDumpBytes(path);
    if (!contents.ok())
        return contents.failure();
    return parsed(contents.value(), format.value(), path, out);
}

Result<CardImage> LoadDump(const QString &path, const CommonOptions &options, Output &out)
{
    Result<LoadedDump> loaded = LoadDumpAndFormat(path, options, out);
    if (!loaded.ok())
        return loaded.failure();
    return std::move(loaded).value().image;
}

void WarnLossy(const QString &where, qsizetype zeroedBytes, Output &out)
{
    out.warning(QStringLiteral("%1: this format cannot mark unknown bytes; %2 as 00")
                    .arg(where, Counted(zeroedBytes, QStringLiteral("was written"), QStringLiteral("were written"))));
}

Check SaveDump(const QString &path, const CardImage &image, const CommonOptions &options, Output &out)
{
    const Result<DumpFormat> format = ChosenDumpFormat(path, options);
    if (!format.ok())
        return format.failure();
    if (IsStandardStream(path)) {
        const DumpText text = FormatDump(image, format.value());
        if (const Check written = WriteStandardOutput(text.contents, QStringLiteral("the dump")); !written.ok())
            return written;
        if (text.lossy)
            WarnLossy(QStringLiteral("standard output"), image.unknownByteCount(), out);
        return {};
    }
    const DumpSave save = WriteDumpFile(path, image, format.value());
    if (!save.ok())
        return save.failure();
    if (save.value().lossy)
        WarnLossy(path, image.unknownByteCount(), out);
    return {};
}

UidNamedFormat ChosenUidNamedFormat(const CommonOptions &options)
{
    const QString name = options.format.empty() ? QStringLiteral("json") : QString::fromStdString(options.format);
    return {name, DumpFormatNamed(name).value_or(DumpFormat::Json)};
}

} // namespace kavrel::cli
