#pragma once

// The open serial line as the exchange uses it. The real one is a QSerialPort;
// tests put a scripted one in its place.
class ReaderPort {
public:
    virtual ~ReaderPort() = default;

    // Drops what has arrived and not yet been read.
    virtual void purgeInput() = 0;
    // Hands the bytes to the line; a failure goes unnoticed, as on a real line.
    virtual void write(const char *bytes, int count) = 0;
    // One byte if one arrives within about 1 ms; an empty read takes that
    // millisecond even when the device is gone, so a wait never spins a core.
    virtual bool readByte(char &byte) = 0;
};
