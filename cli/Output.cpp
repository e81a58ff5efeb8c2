#include "cli/Output.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cstdio>

using kavrel::result::Check;
using kavrel::result::Failure;
using kavrel::result::FailureKind;
using kavrel::result::Refused;

namespace kavrel::cli {

namespace {

void appendTo(QJsonObject &document, const QString &key, const QString &text)
{
    QJsonArray list = document.value(key).toArray();
    list.append(text);
    document.insert(key, list);
}

} // namespace

void PrintError(const QString &text)
{
    std::fputs(("kavrel-m1-cli: " + text + '\n').toUtf8().constData(), stderr);
}

bool IsStandardStream(const QString &path)
{
    return path == QLatin1String("-");
}

Check ClaimStandardOutput(const QString &path, const QString &what, Output &out)
{
    if (!IsStandardStream(path))
        return {};
    if (out.json())
        return Refused(QStringLiteral("- (standard output) cannot take %1 with --json, whose document is written "
                                      "there; name a file, or leave out --json")
                           .arg(what));
    out.giveStandardOutputToFile();
    return {};
}

Check WriteStandardOutput(const QByteArray &contents, const QString &what)
{
    if (std::fwrite(contents.constData(), 1, size_t(contents.size()), stdout) == size_t(contents.size())
        && std::fflush(stdout) == 0)
        return {};
    return Failure{FailureKind::File, QStringLiteral("standard output: %1 could not be written").arg(what)};
}

Output::Output(bool json, const QString &command)
    : json_(json)
{
    document_.insert("command", command);
}

void Output::line(const QString &text) const
{
    if (!json_)
        std::fputs((text + '\n').toUtf8().constData(), linesToStandardError_ ? stderr : stdout);
}

void Output::error(const QString &text)
{
    PrintError(text);
    appendTo(document_, "errors", text);
}

void Output::warning(const QString &text)
{
    PrintError("warning: " + text);
    appendTo(document_, "warnings", text);
}

void Output::set(const QString &key, const QJsonValue &value)
{
    document_.insert(key, value);
}

int Output::finish(int status)
{
    if (json_) {
        document_.insert("exitStatus", status);
        std::fputs(QJsonDocument(document_).toJson(QJsonDocument::Indented).constData(), stdout);
    }
    std::fflush(stdout);
    return status;
}

} // namespace kavrel::cli
