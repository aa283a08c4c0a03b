#pragma once
// Text to double for configuration and property-list numbers. Any thread.

namespace engine::utils {

// Converts a decimal text as the C library's atof would, but always in the C
// locale and keeping at most 7 digits after the point ("3.14159265358" gives
// 3.1415926). An exponent that follows the digits is kept ("1.23456789e-5"
// gives 1.2345678e-5). A null text gives 0.0. Texts of any length are read.
double atof(const char* text);

} // namespace engine::utils
