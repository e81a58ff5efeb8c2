// The emulator's input line parser: any bytes give nothing, one of its lines
// or a refusal that says why; a UID is always 4 bytes and a card line always
// names a file.
#include "fuzz/FuzzCheck.h"
#include "sim/app/InputCommand.h"

#include <cstddef>
#include <cstdint>

using kavrel::sim::InputCommand;
using kavrel::sim::ParseInputLine;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray line(reinterpret_cast<const char *>(data), qsizetype(size));
    const InputCommand command = ParseInputLine(line);
    switch (command.kind) {
    case InputCommand::Kind::Uid:
        FUZZ_CHECK(command.uid.size() == 4);
        break;
    case InputCommand::Kind::CardFile:
        FUZZ_CHECK(!command.file.isEmpty());
        break;
    case InputCommand::Kind::Refused:
        FUZZ_CHECK(!command.refusal.isEmpty());
        break;
    case InputCommand::Kind::Nothing:
        FUZZ_CHECK(line.trimmed().isEmpty());
        break;
    case InputCommand::Kind::In:
    case InputCommand::Kind::Out:
        break;
    }
    FUZZ_CHECK(command.kind == InputCommand::Kind::Refused || command.refusal.isEmpty());
    return 0;
}
