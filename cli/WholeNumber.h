#pragma once

#include <CLI/CLI.hpp>

#include <string>

namespace kavrel::cli {

// The check of every numeric option and argument, on its text before CLI11
// converts it, so that "abc", "-1" and "21" all get one sentence that says
// what is wanted: "--com: abc is not a whole number; --com takes a whole
// number from 1 to 20". name is the option's or argument's name as typed or
// shown in the help ("--com", "VALUE"); low and high fit the variable the
// option fills.
CLI::Validator WholeNumber(const std::string &name, long long low, long long high);

} // namespace kavrel::cli
