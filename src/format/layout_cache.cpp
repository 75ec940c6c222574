// The store of parsed layouts: each layout text parsed on its first use and
// kept, with a table by the text's address in front of it.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

#include "format/layout.h"

namespace vk::layout {

namespace {

struct LayoutHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// Every layout is parsed once and kept, by its text: the program's layouts
// are a fixed set. The store is per thread and is emptied should it ever
// hold kMaxKept layouts, so that layouts made up at run time cannot grow it
// without bound.
constexpr std::size_t kMaxKept = 4096;

// In front of the store, a small table by the layout text's address: the
// program's layouts are literals, met again at the same address, and a hit
// there (its text compared) costs no hash of the text.
struct Recent {
  const char* at = nullptr;
  const std::string* text = nullptr;
  const Parsed* layout = nullptr;
};
constexpr std::size_t kRecent = 256;

// The slot of a layout's address: its bits mixed, so that literals lying
// side by side do not share slots.
std::size_t recent_slot(const char* at) {
  const std::uint64_t a = reinterpret_cast<std::uintptr_t>(at);
  return static_cast<std::size_t>((a * 0x9E3779B97F4A7C15u) >> 56) % kRecent;
}

}  // namespace

const Parsed& parsed(std::string_view layout) {
  thread_local std::unordered_map<std::string, std::unique_ptr<Parsed>, LayoutHash, std::equal_to<>> kept;
  thread_local std::array<Recent, kRecent> recent{};
  Recent& slot = recent[recent_slot(layout.data())];
  if (slot.at == layout.data() && *slot.text == layout) return *slot.layout;
  if (auto it = kept.find(layout); it != kept.end()) {
    slot = Recent{layout.data(), &it->first, it->second.get()};
    return *it->second;
  }
  auto p = std::make_unique<Parsed>();
  parse(layout, *p);
  if (kept.size() >= kMaxKept) {
    kept.clear();
    recent.fill(Recent{});
  }
  const auto it = kept.emplace(std::string(layout), std::move(p)).first;
  slot = Recent{layout.data(), &it->first, it->second.get()};
  return *it->second;
}

}  // namespace vk::layout
