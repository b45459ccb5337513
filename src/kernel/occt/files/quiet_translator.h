#pragma once

#include <Message.hxx>
#include <Message_Messenger.hxx>
#include <mutex>

namespace vek::occt {

// The translators keep their settings in globals and report through the process-wide messenger: one runs at a time,
// silenced.
class QuietTranslator {
 public:
  QuietTranslator() { printers_.Append(Message::DefaultMessenger()->ChangePrinters()); }
  ~QuietTranslator() { Message::DefaultMessenger()->ChangePrinters().Append(printers_); }
  QuietTranslator(const QuietTranslator&) = delete;
  QuietTranslator& operator=(const QuietTranslator&) = delete;

 private:
  static inline std::mutex mutex_;
  std::lock_guard<std::mutex> lock_{mutex_};
  Message_SequenceOfPrinters printers_;
};

}  // namespace vek::occt
