#pragma once

#include "ComPort.h"
#include "ReaderPort.h"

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
    bool readByte(char &) override
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return false;
    }
};

// Puts a fake opener in place for one test and the serial ports back after it.
class PortOpenerScope {
public:
    explicit PortOpenerScope(bool portsOpen)
    {
        UsePortOpener([portsOpen](int, const QString &) -> std::unique_ptr<ReaderPort> {
            if (!portsOpen)
                return nullptr;
            return std::make_unique<SilentPort>();
        });
    }
    ~PortOpenerScope()
    {
        CloseComPort();
        UsePortOpener({});
    }
    PortOpenerScope(const PortOpenerScope &) = delete;
    PortOpenerScope &operator=(const PortOpenerScope &) = delete;
};
