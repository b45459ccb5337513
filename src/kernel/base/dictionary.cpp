/*
 * Maps a pair of class name and interface name to a creator function. Each VekFillDictionary
 * object enters itself in a shared list as it is built and leaves it as it is destroyed. A query
 * starts at the object's own class and climbs its ancestry until a pair matches, so a derived
 * class can override the creator of its parent.
 */
#include <vek/base/dictionary.h>

#include <mutex>
#include <vector>

namespace {

struct Dictionary {
  std::mutex mutex;
  std::vector<const VekFillDictionary*> entries;
};

// Built by the first entry, so that it outlives them all.
Dictionary& TheDictionary() {
  static Dictionary dictionary;
  return dictionary;
}

}  // namespace

VekFillDictionary::VekFillDictionary(std::string class_name, std::string interface_name, Creator creator)
    : class_name_(std::move(class_name)), interface_name_(std::move(interface_name)), creator_(creator) {
  const std::lock_guard lock(TheDictionary().mutex);
  TheDictionary().entries.push_back(this);
}

VekFillDictionary::~VekFillDictionary() {
  const std::lock_guard lock(TheDictionary().mutex);
  std::erase(TheDictionary().entries, this);
}

VekFillDictionary::Creator VekFillDictionary::Find(std::string_view class_name, std::string_view interface_name) {
  const std::lock_guard lock(TheDictionary().mutex);
  // The scan runs to the end, so the latest entry for a pair wins; once that one is destroyed, the
  // earlier one serves again.
  Creator last = nullptr;
  for (const VekFillDictionary* entry : TheDictionary().entries) {
    if (entry->class_name_ == class_name && entry->interface_name_ == interface_name) last = entry->creator_;
  }
  return last;
}

VekRef<VekBaseUnknown> VekBaseUnknown::QueryDictionary(std::string_view interface_name) {
  for (const VekMetaClass* meta = &GetMetaClass(); meta; meta = meta->GetParent()) {
    // Find has released the lock before the creator runs, so a creator may itself query the
    // dictionary.
    if (const auto create = VekFillDictionary::Find(meta->GetName(), interface_name)) return create(this);
  }
  return nullptr;
}
