#pragma once

// The result library's names live in kavrel::result.
namespace kavrel::result {
} // namespace kavrel::result
