#include "card/AccessConditions.h"
#include "card/HexText.h"
#include "cli/Output.h"
#include "cli/Subcommands.h"
#include "result/ExitStatus.h"

#include <QJsonArray>

using kavrel::card::AccessBytesConsistent;
using kavrel::card::AccessConditionSet;
using kavrel::card::AccessGroupCount;
using kavrel::card::DataBlockRights;
using kavrel::card::DataRights;
using kavrel::card::DecodeAccessBytes;
using kavrel::card::EncodeAccessBytes;
using kavrel::card::IsHexDigits;
using kavrel::card::PermanentLocksOf;
using kavrel::card::TrailerBlockRights;
using kavrel::card::TrailerGroup;
using kavrel::card::TrailerRights;
using kavrel::result::Check;
using kavrel::result::FailureKind;
using kavrel::result::Refused;

namespace kavrel::cli {

namespace {

struct AclOptions {
    std::string bytes;
    std::vector<std::string> encode;
};

const char *const GroupNames[] = {"block 0 (blocks 0-4 in sectors 32-39)", "block 1 (blocks 5-9 in sectors 32-39)",
                                  "block 2 (blocks 10-14 in sectors 32-39)", "trailer"};

QString bits(int condition)
{
    return QStringLiteral("%1%2%3").arg(condition >> 2 & 1).arg(condition >> 1 & 1).arg(condition & 1);
}

std::optional<int> conditionFrom(const std::string &text)
{
    if (text.size() != 3 || text.find_first_not_of("01") != std::string::npos)
        return std::nullopt;
    return (text[0] - '0') << 2 | (text[1] - '0') << 1 | (text[2] - '0');
}

Check runEncode(const AclOptions &options, Output &out)
{
    AccessConditionSet conditions{};
    for (int group = 0; group < AccessGroupCount; ++group) {
        const auto condition = conditionFrom(options.encode[group]);
        if (!condition) {
            return Refused(QStringLiteral("\"%1\" is not C1C2C3, three digits 0 or 1")
                               .arg(QString::fromStdString(options.encode[group])));
        }
        conditions[group] = *condition;
    }
    const QString bytes = QString::fromLatin1(EncodeAccessBytes(conditions).toHex().toUpper());
    out.set("accessBytes", bytes);
    out.line(bytes);
    return {};
}

QJsonObject showData(const Output &out, int group, int condition)
{
    const DataRights rights = DataBlockRights(condition);
    out.line(QStringLiteral("%1: C1C2C3 %2: read %3; write %4; increment %5; decrement/transfer/restore %6")
                 .arg(QString::fromLatin1(GroupNames[group]), bits(condition), PermissionText(rights.read),
                      PermissionText(rights.write), PermissionText(rights.increment),
                      PermissionText(rights.decrementTransferRestore)));
    return {{"group", group},
            {"bits", bits(condition)},
            {"read", PermissionText(rights.read)},
            {"write", PermissionText(rights.write)},
            {"increment", PermissionText(rights.increment)},
            {"decrementTransferRestore", PermissionText(rights.decrementTransferRestore)}};
}

QJsonObject showTrailer(const Output &out, int condition)
{
    const TrailerRights rights = TrailerBlockRights(condition);
    out.line(QStringLiteral("trailer: C1C2C3 %1: key A: read %2, write %3; access bytes: read %4, write %5; "
                            "key B: read %6, write %7")
                 .arg(bits(condition), PermissionText(rights.readKeyA), PermissionText(rights.writeKeyA),
                      PermissionText(rights.readAccessBits), PermissionText(rights.writeAccessBits),
                      PermissionText(rights.readKeyB), PermissionText(rights.writeKeyB)));
    return {{"group", TrailerGroup},
            {"bits", bits(condition)},
            {"readKeyA", PermissionText(rights.readKeyA)},
            {"writeKeyA", PermissionText(rights.writeKeyA)},
            {"readAccessBytes", PermissionText(rights.readAccessBits)},
            {"writeAccessBytes", PermissionText(rights.writeAccessBits)},
            {"readKeyB", PermissionText(rights.readKeyB)},
            {"writeKeyB", PermissionText(rights.writeKeyB)}};
}

Check runDecode(const AclOptions &options, Output &out)
{
    const QByteArray text = QByteArray::fromStdString(options.bytes).toUpper();
    if (!IsHexDigits(text, 6) && !IsHexDigits(text, 8)) {
        return Refused(
            QStringLiteral("access bytes must be 6 hexadecimal digits (bytes 6-8), or 8 with byte 9, not \"%1\"")
                .arg(QString::fromLatin1(text)));
    }
    out.set("accessBytes", QString::fromLatin1(text.left(6)));
    if (text.size() == 8)
        out.set("generalPurposeByte", QString::fromLatin1(text.mid(6)));
    const bool consistent = AccessBytesConsistent(text.left(6));
    out.set("consistent", consistent);
    if (!consistent) {
        out.error(QStringLiteral("%1: inconsistent: the inverted copies disagree; a card blocks such a sector for good")
                      .arg(QString::fromLatin1(text.left(6))));
        return Said(FailureKind::Incomplete);
    }
    out.line(QStringLiteral("%1: consistent").arg(QString::fromLatin1(text.left(6))));
    if (text.size() == 8)
        out.line(QStringLiteral("general-purpose byte: %1").arg(QString::fromLatin1(text.mid(6))));
    const AccessConditionSet conditions = DecodeAccessBytes(QByteArray::fromHex(text.left(6)));
    QJsonArray groups;
    for (int group = 0; group < TrailerGroup; ++group)
        groups.append(showData(out, group, conditions[group]));
    groups.append(showTrailer(out, conditions[TrailerGroup]));
    out.set("groups", groups);
    const QStringList locks = PermanentLocksOf(conditions).describe();
    for (const QString &lock : locks)
        out.line(QStringLiteral("permanent: ") + lock);
    out.set("permanent", QJsonArray::fromStringList(locks));
    return {};
}

Check runAcl(const AclOptions &options, const CommonOptions &, Output &out)
{
    if (options.encode.empty() == options.bytes.empty()) {
        return Refused(QStringLiteral("give either BYTES to decode or --encode D0 D1 D2 T"));
    }
    return options.encode.empty() ? runDecode(options, out) : runEncode(options, out);
}

} // namespace

void SetupAclCommand(CLI::App &app, CliRun &run)
{
    auto options = std::make_shared<AclOptions>();
    auto *sub = app.add_subcommand(
        "acl",
        "decode a trailer's access bytes 6-8 (and byte 9): consistent or not, and who may do what with each "
        "block group and the trailer; or encode them from the conditions");
    sub->add_option("BYTES", options->bytes, "access bytes as 6 hexadecimal digits, or 8 with byte 9 (FF078069)");
    sub->add_option("--encode", options->encode,
                    "the conditions C1C2C3 of data groups 0, 1, 2 and the trailer as three binary digits each, "
                    "e.g. --encode 000 000 000 001")
        ->expected(4);
    sub->footer(R"(Examples:
  kavrel-m1-cli acl FF0780
  kavrel-m1-cli acl FF078069)");
    ChooseOnCallback(sub, run, options, runAcl);
}

} // namespace kavrel::cli
