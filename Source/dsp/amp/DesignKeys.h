#pragma once

#include <cmath>

namespace AmpDsp
{
// A stage designs a filter again only when a value it is designed from moved by more than
// this; a key at notDesigned forces the next design.
constexpr float notDesigned = 1.0e9f;

inline bool changedBeyond (float key, float value) noexcept { return std::abs (value - key) > 1.0e-4f; }
} // namespace AmpDsp
