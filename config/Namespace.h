#pragma once

// The config library's names live in kavrel::config.
namespace kavrel::config {
} // namespace kavrel::config
