#pragma once

#include "link/DeviceAccess.h"
#include "link/ReaderPort.h"

#include <chrono>
#include <memory>
#include <thread>

// A port that opens and never answers, for tests that need a port open
// without talking to a reader.
class SilentPort : public ReaderPort {
public:
    void purgeInput() override {}
    void purgeOutput() override {}
    bool write(const char *, int) override { return true; }
    LineChunk read() override
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return {};
    }
};

// Devices for a window under test: every open gives a silent port, or every
// open is refused, as the test sets; opens are counted.
struct SilentDevices {
    bool portsOpen = true;
    int opened = 0;

    DeviceAccess access()
    {
        return {[this](const QString &path, const QString &, const Cancellation &) -> OpenedPort {
                    ++opened;
                    if (!portsOpen)
                        return {nullptr, {path, OpenProblem::NoSuchDevice, {}, {}, {}}};
                    return {std::make_unique<SilentPort>(), {}};
                },
                SystemByIdFolder};
    }
};
