#pragma once

namespace kavrel::operations {

// The outcome tone of an operation. Beep returns when the tone has ended.
class Tone {
public:
    virtual ~Tone() = default;
    virtual void Beep(int frequencyHz, int durationMs) = 0;
};

inline constexpr int SuccessToneHz = 1000;
inline constexpr int FailureToneHz = 300;
inline constexpr int OutcomeToneMs = 300;

} // namespace kavrel::operations
