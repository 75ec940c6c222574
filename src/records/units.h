// Temperatures between kelvin and the display units of ITUNIT.
#pragma once

namespace vk {

// A temperature in display unit `itunit` (1 Kelvin, 2 Celsius, 3 Fahrenheit,
// 4 Rankine) to kelvin; any other unit leaves it as it is.
inline float to_kelvin(float t, int itunit) {
  switch (itunit) {
    case 2:
      return t + 273.15f;
    case 3:
      return (t - 32.0f) / 1.8f + 273.15f;
    case 4:
      return t / 1.8f;
    default:
      return t;
  }
}

// Kelvin to display unit `itunit`.
inline float display_temperature(float tk, int itunit) {
  switch (itunit) {
    case 2:
      return tk - 273.15f;
    case 3:
      return (tk - 273.15f) * 1.8f + 32.0f;
    case 4:
      return tk * 1.8f;
    default:
      return tk;
  }
}

}  // namespace vk
