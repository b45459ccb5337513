/*
 * Reads settings from environment variables, and keeps a process-wide flag that a Scope object
 * sets and later puts back.
 */
#include <vek/base/environment.h>

#include <atomic>
#include <charconv>
#include <cstdlib>

namespace {

std::atomic<bool> is_under_harness = false;

template <class Number>
Number ReadNumber(const char* name, Number value) {
  // from_chars leaves value alone when the text does not begin with a number, so the caller's
  // default survives. Text after the number is ignored: "12ab" gives 12.
  if (const auto text = VekGetEnv(name)) std::from_chars(text->data(), text->data() + text->size(), value);
  return value;
}

}  // namespace

std::optional<std::string> VekGetEnv(const char* name) {
  const char* value = std::getenv(name);
  if (!value) return std::nullopt;
  return value;
}

// A variable with an empty value counts as set too.
bool VekMathDebug::IsSet(const char* name) { return std::getenv(name) != nullptr; }
int VekMathDebug::GetInt(const char* name, int otherwise) { return ReadNumber(name, otherwise); }
double VekMathDebug::GetDouble(const char* name, double otherwise) { return ReadNumber(name, otherwise); }

bool VekNoxIsUnderQHT::IsUnderQHT() { return is_under_harness; }
// Nested scopes must end in reverse order, since each restores the flag that it found.
VekNoxIsUnderQHT::Scope::Scope(bool under_harness) : replaced_(is_under_harness.exchange(under_harness)) {}
VekNoxIsUnderQHT::Scope::~Scope() { is_under_harness = replaced_; }
