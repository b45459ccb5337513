/*
 * Records the texts and codes reported to the blend trace hook, in order of arrival, by swapping
 * in its own listener and putting the replaced one back on destruction, so nested captures must
 * end in reverse order.
 */
#pragma once

#include <vek/freeform/trace_hooks.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

/// Listens to the blend trace hook while it lives.
class BlendTraceCapture {
 public:
  BlendTraceCapture()
      : replaced_(
            VekSetFrFBlendDebugListener([this](std::string_view text, int code) { calls_.emplace_back(text, code); })) {
  }
  // The installed listener holds this object's address, so a copy would record nothing.
  BlendTraceCapture(const BlendTraceCapture&) = delete;
  BlendTraceCapture& operator=(const BlendTraceCapture&) = delete;
  ~BlendTraceCapture() { VekSetFrFBlendDebugListener(std::move(replaced_)); }

  const std::vector<std::pair<std::string, int>>& GetCalls() const { return calls_; }
  bool Has(std::string_view text, int code) const {
    return std::ranges::any_of(calls_, [&](const auto& call) { return call.first == text && call.second == code; });
  }
  /// Whether `text` came with code 2 and, later, with code 3.
  bool Framed(std::string_view text) const {
    // The first code 2 suffices, since a 3 after a later 2 follows it too; the order 3, 2 gives
    // false.
    const auto entry = std::ranges::find(calls_, std::pair<std::string, int>(text, 2));
    return entry != calls_.end() &&
           std::find(entry, calls_.end(), std::pair<std::string, int>(text, 3)) != calls_.end();
  }

 private:
  // Declared before replaced_, whose initializer installs the listener that appends here.
  std::vector<std::pair<std::string, int>> calls_;
  VekFrFTraceListener replaced_;
};
