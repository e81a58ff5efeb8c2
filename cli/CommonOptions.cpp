#include "cli/CommonOptions.h"

#include "cli/WholeNumber.h"
#include "config/ComPorts.h"

using kavrel::config::ComPortRange;
using kavrel::config::LastComPort;

namespace kavrel::cli {

void SetupCommonOptions(CLI::App &app, CommonOptions &options)
{
    auto *com = app.add_option("--com", options.com,
                               QStringLiteral("COM port number of the reader (%1), mapped to a device as in the "
                                              "window: the setting Ports/COM<n>, else /dev/ttyS<n-1>")
                                   .arg(ComPortRange())
                                   .toStdString())
                    ->check(WholeNumber("--com", 1, LastComPort));
    auto *port
        = app.add_option("--port", options.port,
                         "device path of the reader, e.g. /dev/ttyUSB0, or the URL of a reader served by ser2net: "
                         "tcp://HOST:PORT or rfc2217://HOST:PORT");
    com->excludes(port);
    app.add_option("--key", options.key,
                   "key A as 12 hexadecimal digits (default: the DefaultKey setting, FFFFFFFFFFFF)");
    app.add_option("--keys", options.keyFiles, "key file to try as well (one key per line, # comments); repeatable")
        ->allow_extra_args(false)
        ->check(CLI::ExistingFile);
    app.add_flag("--json", options.json, "print one JSON document on standard output");
    app.add_flag("--trace", options.trace, "print every frame on standard error (time, direction, hexadecimal, text)");
    app.add_option("--format", options.format,
                   "dump file format when the extension does not say it: mct, json, bin, mfd, eml")
        ->check(CLI::IsMember({"mct", "json", "bin", "mfd", "eml"}));
    app.add_option("--records", options.records,
                   "where the station records go: sqlite:PATH, postgresql://[USER@]HOST[:PORT]/DATABASE[?sslmode=MODE] "
                   "(the password from ~/.pgpass or PGPASSWORD) or none (default: the Records setting, else "
                   "sqlite:$XDG_DATA_HOME/kavrel-m1/records.sqlite)");
    app.add_option("--station", options.station, "this station's name in the records (default: the host name)");
    app.add_option("--operator", options.operatorName, "the operator's name in the records (default: the login name)");
}

} // namespace kavrel::cli
