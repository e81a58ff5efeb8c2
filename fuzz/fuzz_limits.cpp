// The limits file reader on a file of any content: it refuses with the file's
// name first, or gives limits the test can run with.
#include "card/CardGeometry.h"
#include "fuzz/FuzzCheck.h"
#include "selftest/LimitsFile.h"

#include <cstddef>
#include <cstdint>

using kavrel::card::BlockCount;
using kavrel::card::IsTrailer;
using kavrel::result::FailureKind;
using kavrel::result::Result;
using kavrel::selftest::Limits;
using kavrel::selftest::MaxDetectTries;
using kavrel::selftest::ParseLimits;
using kavrel::selftest::TestCommands;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray contents(reinterpret_cast<const char *>(data), qsizetype(size));
    const Result<Limits> limits = ParseLimits(contents, QStringLiteral("limits.json"));
    if (!limits.ok()) {
        FUZZ_CHECK(limits.kind() == FailureKind::Input);
        FUZZ_CHECK(limits.message().startsWith(QStringLiteral("limits.json:")));
        return 0;
    }
    const Limits &value = limits.value();
    FUZZ_CHECK(value.version.isValid());
    FUZZ_CHECK(value.detectTries >= 1 && value.detectTries <= MaxDetectTries);
    FUZZ_CHECK(value.detectMin >= 1 && value.detectMin <= value.detectTries);
    FUZZ_CHECK(value.scratchBlock > 0 && value.scratchBlock < BlockCount && !IsTrailer(value.scratchBlock));
    FUZZ_CHECK(value.replyMs.size() == TestCommands().size());
    for (const QString &command : TestCommands())
        FUZZ_CHECK(value.replyMs.value(command) > 0);
    return 0;
}
