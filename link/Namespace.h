#pragma once

// The link library's names live in kavrel::link.
namespace kavrel::link {
} // namespace kavrel::link
