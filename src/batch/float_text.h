// Floats as the shortest decimal text that reads back as the same float,
// byte for byte the text std::to_chars(first, last, float) gives: the fewest
// significant digits, of those the decimal nearest the float (a tie to the
// even last digit), in fixed notation unless scientific is shorter ("0.85",
// "0.00012", "1.5e-05", "1e+05", "9999998976": a whole number in fixed
// notation is the float's exact value).
//
// The digits come from Schubfach's single scaling (Giulietti 2020): the
// float's rounding interval is scaled by a power of ten held in 64 bits so
// that it is 1 to 10 units wide; a multiple of ten inside it is the shortest
// decimal, else the nearest whole number is. The digits are written eight
// at a time from one word of digit bytes. The library's to_chars stays as
// the twin a test can force.
#pragma once

namespace vk::batch {

// Room write_shortest needs at `first`: the text is 15 characters at most
// ("-1.1754944e-38", "-1234567823360"), and it may write a few past its end.
inline constexpr int kFloatTextChars = 24;

// Writes v at `first` (room for kFloatTextChars characters) and returns the
// end. Infinities and NaNs are written as to_chars writes them.
char* write_shortest(char* first, float v);

// true: write_shortest hands every float to std::to_chars (for the tests
// that compare the two writers over whole sweeps).
void use_library_float_text(bool library);

}  // namespace vk::batch
