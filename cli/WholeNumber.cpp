#include "cli/WholeNumber.h"

#include <algorithm>
#include <optional>

namespace kavrel::cli {

namespace {

// Eighteen digits always fit a long long; more are out of every range here.
constexpr size_t MaxDigits = 18;

std::optional<long long> wholeNumber(const std::string &text)
{
    const size_t start = !text.empty() && text.front() == '-' ? 1 : 0;
    const size_t digits = text.size() - start;
    if (digits == 0 || digits > MaxDigits
        || !std::all_of(text.begin() + long(start), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    return std::stoll(text);
}

} // namespace

CLI::Validator WholeNumber(const std::string &name, long long low, long long high)
{
    const std::string wanted
        = name + " takes a whole number from " + std::to_string(low) + " to " + std::to_string(high);
    return CLI::Validator(
        [wanted, low, high](std::string &text) -> std::string {
            const std::optional<long long> number = wholeNumber(text);
            if (!number)
                return text + " is not a whole number; " + wanted;
            if (*number < low || *number > high)
                return text + " is out of range; " + wanted;
            return {};
        },
        "N");
}

} // namespace kavrel::cli
