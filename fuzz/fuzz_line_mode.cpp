// The mode text parser: any text gives nothing or a line the port can be set
// to, and the line's own text gives it back.
#include "fuzz/FuzzCheck.h"
#include "link/LineMode.h"

#include <cstddef>
#include <cstdint>

using kavrel::link::ModeCommandText;
using kavrel::link::ParseLineMode;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const auto mode = ParseLineMode(text);
    if (!mode)
        return 0;
    FUZZ_CHECK(mode->baudRate > 0);
    FUZZ_CHECK(mode->dataBits >= QSerialPort::Data5 && mode->dataBits <= QSerialPort::Data8);
    FUZZ_CHECK(mode->stopBits == QSerialPort::OneStop || mode->stopBits == QSerialPort::OneAndHalfStop
               || mode->stopBits == QSerialPort::TwoStop);
    FUZZ_CHECK(ParseLineMode(text).has_value());
    // The mode command's text made from the line reads back as the same line.
    FUZZ_CHECK(ParseLineMode(ModeCommandText(*mode)) == mode);
    return 0;
}
