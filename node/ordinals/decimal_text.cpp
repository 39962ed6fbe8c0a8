// Decimal-text amounts.
#include "node/ordinals/decimal_text.h"

#include <algorithm>

namespace vn {

// Both functions work on digit text alone: decimal_add normalises its operands, adds them from the
// right with a carry, and normalises the result.
std::string decimal_normalise(std::string text) {
    const std::size_t start = text.find_first_not_of(" \t");
    if (start == std::string::npos)
        return {};
    const std::size_t end = text.find_last_not_of(" \t");
    text = text.substr(start, end + 1 - start);
    if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return {};
    // For "000" the search finds nothing, so the minimum picks the last index and "0" remains;
    // "007" gives "7".
    const std::size_t first = std::min(text.find_first_not_of('0'), text.size() - 1);
    return text.substr(first);
}

std::string decimal_add(std::string_view a, std::string_view b) {
    std::string x = decimal_normalise(std::string(a));
    std::string y = decimal_normalise(std::string(b));
    if (x.empty())
        x = "0";
    if (y.empty())
        y = "0";
    if (x.size() < y.size())
        std::swap(x, y);
    // One extra digit holds the final carry: 95 + 7 fills "102", while 12 + 3 gives "015", trimmed
    // to "15" at the end.
    std::string sum(x.size() + 1, '0');
    int carry = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        int digit = (x[x.size() - 1 - i] - '0') + carry;
        if (i < y.size())
            digit += y[y.size() - 1 - i] - '0';
        sum[sum.size() - 1 - i] = static_cast<char>('0' + digit % 10);
        carry = digit / 10;
    }
    sum[0] = static_cast<char>('0' + carry);
    return decimal_normalise(std::move(sum));
}

}  // namespace vn
