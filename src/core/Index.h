#pragma once

#include <cstddef>

/** Conversions that the maths code would otherwise spell out at every use. */
namespace tonvek
{
/** An int index into a standard container. */
constexpr std::size_t idx (int i) noexcept { return static_cast<std::size_t> (i); }

/** A double narrowed to float on purpose. */
constexpr float toFloat (double v) noexcept { return static_cast<float> (v); }
} // namespace tonvek
