/*
 * Keeps one table, shared by the whole process and guarded by a mutex, in which attribute ids that
 * have a reader can be found by name. Such ids enter it when constructed and leave it when
 * destroyed.
 */
#include <vek/geometry/attribute.h>

#include <atomic>
#include <map>
#include <mutex>

namespace {

struct StreamedIds {
  std::mutex mutex;
  std::map<std::string, const VekNoxAttrId*, std::less<>> by_name;
};

StreamedIds& GetStreamedIds() {
  // Built on first use, so static ids in any source file can register, and destroyed after them.
  static StreamedIds ids;
  return ids;
}

}  // namespace

VekNoxAttrId::VekNoxAttrId(std::string name, const VekNoxAttrId* parent, Reader reader)
    : name_(std::move(name)), parent_(parent), reader_(reader) {
  if (!reader_) return;
  const std::lock_guard lock(GetStreamedIds().mutex);
  // A later id of the same name takes over the entry.
  GetStreamedIds().by_name[name_] = this;
}

VekNoxAttrId::~VekNoxAttrId() {
  if (!reader_) return;
  const std::lock_guard lock(GetStreamedIds().mutex);
  // Compares the id, not the name, so that an id that was replaced leaves its successor's entry
  // alone.
  std::erase_if(GetStreamedIds().by_name, [this](const auto& entry) { return entry.second == this; });
}

bool VekNoxAttrId::IsAKindOf(const VekNoxAttrId& other) const {
  return this == &other || (parent_ && parent_->IsAKindOf(other));
}

const VekNoxAttrId* VekNoxAttrId::FindStreamed(std::string_view name) {
  StreamedIds& ids = GetStreamedIds();
  const std::lock_guard lock(ids.mutex);
  const auto found = ids.by_name.find(name);
  return found == ids.by_name.end() ? nullptr : found->second;
}

VekRef<VekNoxAttribute> VekNoxAttribute::CloneFor(VekGeometry&, VekCloneManager&) const { return nullptr; }

void VekNoxAttribute::Write(VekObjectWriter&) const {}

int VekGiveUniqueAttributeKey() {
  static std::atomic<int> last_key = 0;
  return ++last_key;
}
