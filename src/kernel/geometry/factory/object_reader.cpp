/*
 * Rebuilds objects from a stream in the layout that the writer produces. ReadGeometryKa reads the
 * entries and then the additions, and only after that connects links and runs the registered
 * checks, as both need finished objects. ReadAny resolves an entry by looking up its number or by
 * going into ReadDefinition, which in turn calls ReadAny for the objects held. The table belongs
 * to the state of the stream, so numbers, tags and waiting links carry over from one call to the
 * next.
 */
#include <vek/base/error.h>
#include <vek/base/scope_exit.h>
#include <vek/base/stream.h>
#include <vek/geometry/clone_manager.h>
#include <vek/geometry/curves/edge_curve.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/points.h>

#include <algorithm>
#include <map>
#include <unordered_map>

#include "geometry/factory/object_format.h"

using namespace vek::geometry;

namespace {

/// Reading, evaluating and freeing an object all recurse along its holds.
constexpr int kMaxChainOfHolds = 250;

/// Keeping a larger tag would let a stream use up the tags of a factory.
constexpr VekTag kMaxKeptTag = 1u << 31;

// A static local is built on first use, so classes can register from static initialisers of other
// files whatever order those run in.
std::map<VekGeometricType, VekObjectReader::ReadFunction>& GetReadFunctions() {
  static std::map<VekGeometricType, VekObjectReader::ReadFunction> functions;
  return functions;
}

// Unlike read functions, several checks may be registered for one type, and they run in the order
// of registration.
std::vector<std::pair<VekGeometricType, VekObjectReader::CheckFunction>>& GetCheckFunctions() {
  static std::vector<std::pair<VekGeometricType, VekObjectReader::CheckFunction>> functions;
  return functions;
}

}  // namespace

VekObjectReader::ReadFunction vek::geometry::FindReadFunction(VekGeometricType type) {
  const auto found = GetReadFunctions().find(type);
  return found == GetReadFunctions().end() ? nullptr : found->second;
}

struct VekObjectReader::Table {
  struct Entry {
    VekWeak<VekGeometry> object;  // Null while the definition is being read, which is how a cycle shows.
    int height = 0;
  };

  struct Connection {
    VekWeak<const VekGeometry> owner;
    std::vector<Link> links;
    std::function<void(std::span<VekGeometry* const>)> connect;
  };

  // Null stands for a number that is unknown or still being defined, and for an object that was
  // removed or sits in another factory.
  VekGeometry* Find(Link id, const VekGeoFactory& in) const {
    const auto found = entries.find(id);
    VekGeometry* object = found == entries.end() ? nullptr : found->second.object.Get();
    return object && object->GetContainer() == &in ? object : nullptr;
  }

  std::unordered_map<Link, Entry> entries;
  std::unordered_map<VekTag, VekWeak<VekGeometry>> by_written_tag;
  std::vector<Connection> waiting;
  int nested_additions = 0;
  const VekGeoFactory* factory = nullptr;
  std::map<VekTag, VekTag> skipped_tags;        // Ranges [first, second) that `factory` passed over for this stream.
  std::vector<VekWeak<VekGeometry>> unchecked;  // defined by the ReadGeometryKa under way
};

std::vector<VekGeometry*> ReadGeometryKa(VekNoxStream& stream, VekGeoFactory& factory, std::string_view label) {
  VekObjectReader reader(stream, factory);
  VekFactoryScope scope(factory);
  if (stream.OpenReadStreamHeader() != kObjectFormatVersion)
    VekObjectReader::Fail("the version of its objects is unknown");
  std::vector<VekRef<VekGeometry>> objects(stream.ReadCount(std::string(label).c_str(), sizeof(VekObjectReader::Link)));
  for (auto& object : objects) object = reader.ReadOptional<VekGeometry>();
  reader.ReadAdditions();
  if (!stream.IsAtEnd()) VekObjectReader::Fail("there are fields after the last object");
  stream.CloseReadStreamHeader();
  reader.ConnectLinks();
  reader.CheckObjects();
  // Objects are kept only once links and checks have succeeded, so an exception from any earlier
  // step leaves none of them kept.
  for (const auto& object : objects) scope.Keep(object);
  return {objects.begin(), objects.end()};
}

VekGeometry* VekFindReadObject(VekNoxStream& stream, VekTag written_tag) {
  const auto& objects = stream.GetState<VekObjectReader::Table>().by_written_tag;
  const auto found = objects.find(written_tag);
  // Objects written with tag 0 overwrite one another in the table, so a search for 0 must find
  // nothing.
  return written_tag == 0 || found == objects.end() ? nullptr : found->second.Get();
}

// Only the lookup by written tag moves to the images. The entries by stream number still lead to
// the objects that were read.
void VekReplaceReadObjects(VekNoxStream& stream, const VekCloneManager& images) {
  for (auto& [tag, object] : stream.GetState<VekObjectReader::Table>().by_written_tag)
    object = images.ReadImage(object.Get());
}

VekObjectReader::VekObjectReader(VekNoxStream& stream, VekGeoFactory& factory)
    : stream_(stream), factory_(factory), table_(stream.GetState<Table>()) {
  // The skipped ranges describe the tags of one factory and mean nothing in another, so a change
  // of factory drops them.
  if (std::exchange(table_.factory, &factory) != &factory) table_.skipped_tags.clear();
}

// The first registration of a type wins; a second one changes nothing and returns false.
bool VekObjectReader::Register(VekGeometricType type, ReadFunction read) {
  return GetReadFunctions().emplace(type, read).second;
}

bool VekObjectReader::RegisterCheck(VekGeometricType type, CheckFunction check) {
  GetCheckFunctions().emplace_back(type, check);
  return true;
}

void VekObjectReader::CheckObjects() {
  // The list is taken out of the table first, so that a check that throws does not leave these
  // objects to be checked again by the next call.
  const std::vector<VekWeak<VekGeometry>> unchecked = std::move(table_.unchecked);
  table_.unchecked.clear();
  for (const VekWeak<VekGeometry>& weak : unchecked) {
    const VekGeometry* object = weak.Get();
    if (!object) continue;
    for (const auto& [type, check] : GetCheckFunctions()) {
      // IsATypeOf makes a check registered for a base class run for its derived classes as well.
      if (object->IsATypeOf(type)) check(*object);
    }
  }
}

void VekObjectReader::Fail(std::string_view reason) {
  VekThrow<VekStreamError>("StreamInvalidObject", VekText("The stream is damaged: ", reason));
}

VekGeometry* VekObjectReader::ReadAny(VekGeometricType expected) {
  const Link id = ReadLink();
  if (id == 0) return nullptr;
  VekGeometry* object = ReadBool() ? &ReadDefinition(id) : table_.Find(id, factory_);
  if (!object) Fail("an object refers to itself, or to one that is unknown or was removed");
  if (!object->IsATypeOf(expected)) Fail(VekText("a ", object->GetClassName(), " stands in place of another class"));
  // The caller's height becomes that of its tallest hold. This is done for known objects too,
  // which add height without any nesting.
  height_ = std::max(height_, table_.entries[id].height);
  return object;
}

VekGeometry& VekObjectReader::ReadDefinition(Link id) {
  // The number is claimed with a null object before any field is read. A mention of it from inside
  // its own definition therefore finds null and fails in ReadAny.
  if (!table_.entries.try_emplace(id).second) Fail("an object is defined twice");
  if (++nesting_ > kMaxChainOfHolds) Fail("objects are nested too deeply");
  const auto type = static_cast<VekGeometricType>(stream_.ReadULong("type"));
  const ReadFunction read = FindReadFunction(type);
  if (!read) Fail("the class of an object is unknown");
  const VekTag written_tag = stream_.ReadULong("tag");

  // The height starts again from 0 to collect only the holds of this object, and the type and tag
  // are imposed for the object that `read` creates. Nested definitions replace both, so the outer
  // values are put back on every way out, exceptions included.
  const int outer_height = std::exchange(height_, 0);
  const auto outer_tag = std::exchange(factory_.imposed_, {type, ReserveTag(written_tag)});
  const VekScopeExit restore([&] {
    factory_.imposed_ = outer_tag;
    height_ = outer_height;
    --nesting_;
  });
  VekGeometry* object = read(*this);
  if (!object) Fail("an object is missing");
  // The entry is filled before the attachments are read, so that attributes can refer back to
  // their object. An object without holds has height 1, and one that holds it has height 2.
  table_.entries[id] = {object, height_ + 1};
  table_.by_written_tag[written_tag] = object;
  table_.unchecked.emplace_back(object);
  ReadAttachments(*object);
  // Attributes may have raised the height, so it is computed again. The nesting test alone would
  // miss a chain built from objects defined earlier: a hold of height 250 gives 251 here and
  // fails.
  if ((table_.entries[id].height = height_ + 1) > kMaxChainOfHolds) Fail("objects are nested too deeply");
  return *object;
}

// Returns the written tag if this factory can still give it out, else 0. With next_tag_ at 5, a
// written 9 is kept, [5, 9) is noted as skipped and next_tag_ becomes 10. A later 7 is taken from
// that range, which splits into [5, 7) and [8, 9).
VekTag VekObjectReader::ReserveTag(VekTag written) {
  if (written > kMaxKeptTag) return 0;
  auto& skipped = table_.skipped_tags;
  if (written >= factory_.next_tag_) {
    if (written > factory_.next_tag_) skipped[factory_.next_tag_] = written;
    factory_.next_tag_ = written + 1;
    return written;
  }
  auto range = skipped.upper_bound(written);
  // upper_bound finds the first range that starts after the tag, so only the range before it can
  // contain the tag.
  if (range == skipped.begin() || written >= (--range)->second || factory_.GetObjectFromTag(written)) return 0;
  const VekTag end = std::exchange(range->second, written);
  if (range->first == written) skipped.erase(range);
  if (written + 1 < end) skipped[written + 1] = end;
  return written;
}

void VekObjectReader::ReadAttachments(VekGeometry& object) {
  object.SetName(stream_.ReadString("name"));
  for (std::size_t left = ReadCount(); left > 0; --left) {
    const VekNoxAttrId* id = VekNoxAttrId::FindStreamed(stream_.ReadString("attribute"));
    // Nothing in the stream tells how long the fields of an attribute are, so an unknown one
    // cannot be skipped.
    if (!id) Fail("the class of an attribute is unknown");
    object.PutAttribute(id->GetReader()(*this, object));
  }
}

void VekObjectReader::ReadAdditions() {
  while (ReadBool()) {
    VekGeometry& bundle = ReadObject<VekGeometry>();
    if (auto* macro_point = bundle.As<VekMacroPoint>()) {
      macro_point->Append(ReadObject<VekPoint>());
    } else if (auto* edge_curve = bundle.As<VekEdgeCurve>()) {
      VekCurve& curve = ReadObject<VekCurve>();
      const VekParamMap map = VekParamMap::Read(*this);
      const double gap = ReadDouble();
      // Edge curves that nest from the top down could form a chain of any length.
      if (curve.As<VekEdgeCurve>() && ++table_.nested_additions > kMaxChainOfHolds)
        Fail("objects are nested too deeply");
      edge_curve->AddCurve(curve, map, gap);
    } else {
      Fail("an object that cannot grow is added to");
    }
  }
}

VekObjectReader::Link VekObjectReader::ReadLink() { return stream_.ReadULong("object"); }

// Targets are kept as numbers because their definitions may come later, even in a later call. The
// owner is held weakly, and its connection is dropped if it is gone by then.
void VekObjectReader::WhenRead(const VekGeometry& owner, std::vector<Link> links,
                               std::function<void(std::span<VekGeometry* const>)> connect) {
  table_.waiting.push_back({&owner, std::move(links), std::move(connect)});
}

void VekObjectReader::ConnectLinks() {
  std::vector<VekGeometry*> targets;
  // The list is swapped for an empty one, so connections that must go on waiting can be pushed
  // back during the loop.
  for (Table::Connection& connection : std::exchange(table_.waiting, {})) {
    if (!connection.owner) continue;
    targets.clear();
    for (const Link link : connection.links) targets.push_back(table_.Find(link, factory_));
    // A null target is right only for link 0. For links {4, 0, 7} with 7 not yet read there are
    // two null targets but one zero link, so the connection waits.
    if (std::ranges::count(targets, nullptr) == std::ranges::count(connection.links, Link{0})) {
      connection.connect(targets);
    } else {
      table_.waiting.push_back(std::move(connection));
    }
  }
}

std::size_t VekObjectReader::ReadCount(std::size_t bytes_each) { return stream_.ReadCount("count", bytes_each); }
std::int32_t VekObjectReader::ReadInt() { return stream_.ReadLong(); }
bool VekObjectReader::ReadBool() { return stream_.ReadBoolean(); }
double VekObjectReader::ReadDouble() { return stream_.ReadFinite(); }

// Both bounds are allowed values.
std::int32_t VekObjectReader::ReadInt(std::int32_t low, std::int32_t high) {
  const std::int32_t value = ReadInt();
  if (value < low || value > high) Fail("a number is out of range");
  return value;
}

std::vector<double> VekObjectReader::ReadDoubles() {
  std::vector<double> values = stream_.ReadDoubles(ReadCount(sizeof(double)));
  // Values read in bulk are tested here, one by one, for what ReadDouble gets from ReadFinite.
  if (!std::ranges::all_of(values, [](double value) { return std::isfinite(value); })) Fail("a number is not finite");
  return values;
}

// The arguments of a braced list are evaluated in order.
VekMathPoint VekObjectReader::ReadPoint() { return VekMathPoint(ReadVector()); }
VekMathVector VekObjectReader::ReadVector() { return {ReadDouble(), ReadDouble(), ReadDouble()}; }
VekSurParam VekObjectReader::ReadParam() { return {ReadDouble(), ReadDouble()}; }
VekCrvLimits VekObjectReader::ReadCrvLimits() { return {ReadDouble(), ReadDouble()}; }
VekSurLimits VekObjectReader::ReadSurLimits() { return {ReadCrvLimits(), ReadCrvLimits()}; }
