// The order of the slice files of a series: runs of digits compare as numbers (IM2 before
// IM10), everything else by character.
#pragma once

#include <string>
#include <vector>

namespace volmira::tomsel {

// Negative when a comes first, 0 only for names that compare equal throughout (IM01 and
// IM1), positive when b comes first.
int CompareNatural(const std::string& a, const std::string& b);

// Sorts by CompareNatural; names it holds equal keep a fixed order by their plain text.
void SortNatural(std::vector<std::string>& names);

}  // namespace volmira::tomsel
