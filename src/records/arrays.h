// Fixed-capacity tables indexed from 1, and blank-padded fixed-length texts.
//
// Every table of the program has a fixed capacity and is indexed the way the
// thermochemistry is written down: species j = 1..NS, element k = 1..NEL.
// Arr1/Arr2/Arr3 keep that index form visible in the code (XMOL(j), AEL(k, j),
// COEF(k, r, i)); an index outside the capacity stops the program at once
// instead of writing past a table. Multi-index tables are stored with the
// first index running fastest, as the columns of a matrix.
#pragma once

#include <algorithm>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vk {

// A state the program itself should never reach (an index outside a table's
// capacity, a refusal the set-up has already ruled out). The core writes to no
// stream: it throws, and uncaught the C++ runtime ends the program with this
// text; a caller that computes many independent points may catch it instead.
struct InternalFault : std::logic_error {
  using std::logic_error::logic_error;
};

[[noreturn, gnu::cold, gnu::noinline]] inline void index_fault(int i, int lo, int hi) {
  throw InternalFault("voskel: internal error: index " + std::to_string(i) + " outside " +
                      std::to_string(lo) + ".." + std::to_string(hi));
}

inline void check_index(int i, int n) {
  if (i < 1 || i > n) index_fault(i, 1, n);
}

template <class T, int N>
struct Arr1 {
  T v[N]{};
  T& operator()(int i) {
    check_index(i, N);
    return v[i - 1];
  }
  const T& operator()(int i) const {
    check_index(i, N);
    return v[i - 1];
  }
  static constexpr int size() { return N; }
  void fill(const T& x) { std::fill(v, v + N, x); }
};

// to(1..n) = from(1..n), the range checked once against both arrays
// (nothing for n < 1).
template <class T, int N, int M>
void copy_first(const Arr1<T, N>& from, Arr1<T, M>& to, int n) {
  if (n < 1) return;
  check_index(n, N < M ? N : M);
  std::copy_n(from.v, n, to.v);
}

template <class T, int N1, int N2>
struct Arr2 {
  T v[N1 * N2]{};
  T& operator()(int i, int j) {
    check_index(i, N1);
    check_index(j, N2);
    return v[(j - 1) * N1 + (i - 1)];
  }
  const T& operator()(int i, int j) const {
    check_index(i, N1);
    check_index(j, N2);
    return v[(j - 1) * N1 + (i - 1)];
  }
  void fill(const T& x) { std::fill(v, v + N1 * N2, x); }
};

template <class T, int N1, int N2, int N3>
struct Arr3 {
  T v[N1 * N2 * N3]{};
  T& operator()(int i, int j, int k) {
    check_index(i, N1);
    check_index(j, N2);
    check_index(k, N3);
    return v[((k - 1) * N2 + (j - 1)) * N1 + (i - 1)];
  }
  const T& operator()(int i, int j, int k) const {
    check_index(i, N1);
    check_index(j, N2);
    check_index(k, N3);
    return v[((k - 1) * N2 + (j - 1)) * N1 + (i - 1)];
  }
  void fill(const T& x) { std::fill(v, v + N1 * N2 * N3, x); }
};

// A text of exactly N characters, blank-padded on the right. A text held "as
// k pieces of 4" is simply a Text<4k>: it is always moved and compared whole.
template <int N>
struct Text {
  char c[N];
  Text() { std::fill(c, c + N, ' '); }
  Text(std::string_view s) { set(s); }  // NOLINT: texts are assigned from literals throughout
  void set(std::string_view s) {
    std::size_t n = std::min<std::size_t>(s.size(), N);
    std::copy(s.begin(), s.begin() + n, c);
    std::fill(c + n, c + N, ' ');
  }
  std::string_view view() const { return std::string_view(c, N); }
  operator std::string_view() const { return view(); }  // NOLINT: passed to the formatter as a text
  std::string str() const { return std::string(c, N); }
  // First `len` characters, e.g. the first piece of 4 of a species name.
  std::string_view head(int len) const { return std::string_view(c, std::min(len, N)); }
  bool blank() const {
    return std::all_of(c, c + N, [](char ch) { return ch == ' '; });
  }
  friend bool operator==(const Text& a, const Text& b) { return a.view() == b.view(); }
  // Compared as a blank-padded text: "CO" equals "CO  ".
  bool equals(std::string_view s) const { return view() == Text(s).view(); }
};

}  // namespace vk
