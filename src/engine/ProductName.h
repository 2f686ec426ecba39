// The product's name: the caption of every message the program shows.
#pragma once

namespace steploom {

inline constexpr const char* ProductName = "Tonnika - StepLoom";

} // namespace steploom
