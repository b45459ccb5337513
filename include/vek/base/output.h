#pragma once

#include <vek/base/export.h>
#include <vek/base/text.h>

#include <functional>
#include <string>
#include <string_view>

/// A text stream for traces and dumps. It takes whatever VekText takes.
class VEK_API VekNoxOutput {
 public:
  using Sink = std::function<void(std::string_view)>;

  /// A stream of one's own, for a dump.
  explicit VekNoxOutput(Sink sink) : sink_(std::move(sink)) {}
  /// A stream that appends to `text`.
  explicit VekNoxOutput(std::string& text);

  /// The process-wide trace stream, which any thread may write to. It is silent until a sink is attached.
  static VekNoxOutput& GetOut();
  /// Attaches a sink to the trace stream, or none, and returns the one it replaces. Calls of a sink never overlap.
  static Sink SetTraceSink(Sink sink);

  /// False when nobody listens, so that a costly trace can be skipped.
  bool IsActive() const;
  void Write(std::string_view text);

  template <class T>
  VekNoxOutput& operator<<(const T& value) {
    if (IsActive()) Write(VekText(value));
    return *this;
  }

 private:
  VekNoxOutput() = default;

  Sink sink_;  // Empty in the trace stream, whose sink is shared between threads.
};

/// Collects the traces that are written while it lives.
class VEK_API VekTraceCapture {
 public:
  VekTraceCapture();
  VekTraceCapture(const VekTraceCapture&) = delete;
  VekTraceCapture& operator=(const VekTraceCapture&) = delete;
  ~VekTraceCapture();

  std::string GetText() const;

 private:
  std::string text_;
  VekNoxOutput::Sink replaced_;
};
