#include "cli/DumpFiles.h"

#include "cli/Output.h"
#include "files/BoundedRead.h"
#include "files/RegularFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <utility>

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
using kavrel::card::Uid;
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
    return LoadedDump{load.value(), format};
}

void warnLossy(const QString &where, const CardImage &image, Output &out)
{
    out.warning(
        QStringLiteral("%1: this format cannot mark unknown bytes; %2 as 00")
            .arg(where,
                 Counted(image.unknownByteCount(), QStringLiteral("was written"), QStringLiteral("were written"))));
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

Check SaveDump(const QString &path, const CardImage &image, const CommonOptions &options, Output &out,
               const QString &formatFrom)
{
    const Result<DumpFormat> format = ChosenDumpFormat(formatFrom.isEmpty() ? path : formatFrom, options);
    if (!format.ok())
        return format.failure();
    if (IsStandardStream(path)) {
        const DumpText text = FormatDump(image, format.value());
        if (const Check written = WriteStandardOutput(text.contents, QStringLiteral("the dump")); !written.ok())
            return written;
        if (text.lossy)
            warnLossy(QStringLiteral("standard output"), image, out);
        return {};
    }
    const DumpSave save = WriteDumpFile(path, image, format.value());
    if (!save.ok())
        return save.failure();
    if (save.value().lossy)
        warnLossy(path, image, out);
    return {};
}

QString ChosenFormatName(const CommonOptions &options)
{
    return options.format.empty() ? QStringLiteral("json") : QString::fromStdString(options.format);
}

Result<ReservedDumpFile> ReservedDumpFile::Take(const QString &folder, const Uid &uid, const QString &extension)
{
    const QString stem = QStringLiteral("hf-mf-%1-dump").arg(uid.text());
    const QDir in(folder.isEmpty() ? QStringLiteral(".") : folder);
    // Enough for every card a station meets; a folder that holds more of
    // one card's dumps than this is refused rather than searched for ever.
    constexpr int MostNames = 100000;
    for (int n = 0; n < MostNames; ++n) {
        const QString name = n == 0 ? QStringLiteral("%1.%2").arg(stem, extension)
                                    : QStringLiteral("%1-%2.%3").arg(stem).arg(n).arg(extension);
        const QString path = folder.isEmpty() ? name : in.filePath(name);
        // Exclusive: a name another run took a moment ago, or any file,
        // folder or link there (a dangling one too, whose target writing
        // through it would create), is not free.
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return ReservedDumpFile(path);
        if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
            return Failure{FailureKind::File, QStringLiteral("%1: cannot be made: %2").arg(path, file.errorString())};
    }
    return Failure{FailureKind::File,
                   QStringLiteral("%1: every name from %2.%3 to %2-%4.%3 is taken; move the dumps away")
                       .arg(QDir::toNativeSeparators(in.path()), stem, extension)
                       .arg(MostNames - 1)};
}

ReservedDumpFile::ReservedDumpFile(ReservedDumpFile &&other) noexcept
    : path_(std::exchange(other.path_, QString()))
{}

ReservedDumpFile::~ReservedDumpFile()
{
    release();
}

void ReservedDumpFile::release()
{
    if (!path_.isEmpty())
        QFile::remove(std::exchange(path_, QString()));
}

} // namespace kavrel::cli
