#pragma once

#include <algorithm>
#include <charconv>
#include <limits>
#include <string_view>
#include <type_traits>

namespace quorvane::text
{
/** The number a text starts with, read the way atoi reads it but saturating at the type's range
    instead of overflowing: leading blanks and one sign are skipped, and text that does not start
    with a number reads as 0. Used on stored and downloaded text, so it never fails. */
template <typename Int>
Int leadingInteger (std::string_view text) noexcept
{
    static_assert (std::is_integral_v<Int> && std::is_signed_v<Int>);

    const auto start = text.find_first_not_of (" \t\n\v\f\r");
    if (start == std::string_view::npos)
        return 0;
    text.remove_prefix (start);

    const bool negative = text.front() == '-';
    if (negative || text.front() == '+')
        text.remove_prefix (1);

    using Magnitude = std::make_unsigned_t<Int>;
    constexpr auto limit = static_cast<Magnitude> (std::numeric_limits<Int>::max());
    Magnitude magnitude = 0;
    if (std::from_chars (text.data(), text.data() + text.size(), magnitude).ec == std::errc::result_out_of_range)
        magnitude = limit;

    const auto value = static_cast<Int> (std::min (magnitude, limit));
    return negative ? -value : value;
}
} // namespace quorvane::text
