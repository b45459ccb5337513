/*
 * Holds a message key with its text and the bodies that it concerns.
 */
#include <vek/base/diagnosis.h>

#include "base/key_text.h"

// An empty message is replaced by the words of the key, taken from the member key_ because the
// parameter has been moved from.
VekNoxDiagnosis::VekNoxDiagnosis(std::string key, std::string catalogue, std::string message)
    : key_(std::move(key)),
      catalogue_(std::move(catalogue)),
      message_(message.empty() ? vek::base::SpellOutKey(key_) : std::move(message)) {}

void VekNoxDiagnosis::SetLocation(Bodies location, Bodies context) {
  location_ = std::move(location);
  context_ = std::move(context);
}
