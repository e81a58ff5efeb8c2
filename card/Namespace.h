#pragma once

// The card library's names live in kavrel::card.
namespace kavrel::card {
} // namespace kavrel::card
