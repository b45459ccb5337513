/*
 * Writes objects so that each is defined once per stream and afterwards mentioned by number.
 * WriteObject writes the definition at the first full mention, and the objects held are written
 * from within it by the same method. Edge curves and macro points can gain members after they were
 * defined, so the table remembers which members the stream knows, and WriteAdditions sends the
 * rest at the end of every call. The table is part of the stream's state and so spans several
 * calls.
 */
#include <vek/base/error.h>
#include <vek/base/stream.h>
#include <vek/geometry/curves/edge_curve.h>
#include <vek/geometry/points.h>

#include <algorithm>
#include <unordered_map>

#include "geometry/factory/object_format.h"

using namespace vek::geometry;

struct VekObjectWriter::Table {
  struct Entry {
    VekWeak<const VekGeometry> object;
    std::uint32_t id = 0;
    bool defined = false;
  };

  /// An edge curve or a macro point, with the tags of the members that the stream knows it to have.
  struct Bundle {
    VekWeak<const VekGeometry> object;
    std::vector<VekTag> members;

    // Returns true only the first time a member is seen, which is when it has to be written.
    bool Learn(const VekGeometry& member) {
      if (std::ranges::count(members, member.GetPersistentTag()) > 0) return false;
      members.push_back(member.GetPersistentTag());
      return true;
    }
  };

  // Entries are keyed by address, which a new object may reuse after the old one is deleted. The
  // weak reference is then empty, so the newcomer gets a fresh number and counts as undefined.
  // Numbers start at 1, as 0 means null.
  Entry& Mention(const VekGeometry& object) {
    Entry& entry = entries[&object];
    if (!entry.object) entry = {&object, ++last_id};
    return entry;
  }

  void WatchIfBundle(const VekGeometry& object) {
    if (!object.As<VekEdgeCurve>() && !object.As<VekMacroPoint>()) return;
    std::vector<const VekGeometry*> members;
    object.ListUsed(members);
    Bundle& bundle = bundles.emplace_back(Bundle{&object, {}});
    for (const VekGeometry* member : members) bundle.members.push_back(member->GetPersistentTag());
  }

  std::unordered_map<const VekGeometry*, Entry> entries;
  std::vector<Bundle> bundles;
  std::uint32_t last_id = 0;
};

void WriteGeometryKa(VekNoxStream& stream, std::span<const VekGeometry* const> objects, std::string_view label) {
  VekObjectWriter writer(stream);
  stream.OpenWriteStreamHeader(kObjectFormatVersion);
  stream.WriteCount(objects.size(), std::string(label).c_str());
  for (const VekGeometry* object : objects) writer.WriteObject(object);
  // Additions come last because writing the objects can itself add bundles to the table.
  writer.WriteAdditions();
  stream.CloseWriteStreamHeader();
}

VekObjectWriter::VekObjectWriter(VekNoxStream& stream) : stream_(stream), table_(stream.GetState<Table>()) {}

void VekObjectWriter::WriteObject(const VekGeometry* object) {
  WriteLink(object);
  if (!object) return;
  // The flag is set before the fields are written, so a mention from within the definition writes
  // just the number and `false`.
  const bool is_new = !std::exchange(table_.Mention(*object).defined, true);
  WriteBool(is_new);
  if (!is_new) return;
  if (!FindReadFunction(object->GetType())) {
    VekThrow<VekInputError>("GeoObInNotStreamable", VekText("A ", object->GetClassName(), " cannot be streamed"));
  }
  stream_.WriteULong(static_cast<std::uint32_t>(object->GetType()));
  stream_.WriteULong(object->GetPersistentTag());
  object->Write(*this);
  // All members held at this moment are taken as known to the stream; only those that join later
  // become additions.
  table_.WatchIfBundle(*object);
  WriteAttachments(*object);
}

// A link may be the first mention of its target. It then reserves a number but leaves `defined`
// false, so a later WriteObject still writes the definition under that number.
void VekObjectWriter::WriteLink(const VekGeometry* target) {
  stream_.WriteULong(target ? table_.Mention(*target).id : 0);
}

void VekObjectWriter::WriteAttachments(const VekGeometry& object) {
  const auto is_streamed = [](const VekNoxAttribute* attribute) {
    return attribute->GetAttrId().GetReader() != nullptr;
  };
  stream_.WriteString(object.GetName());
  // The count must use the same filter as the loop below, because the reader reads exactly that
  // many attributes.
  WriteCount(std::ranges::count_if(object.GetAttributes(), is_streamed));
  for (const auto& attribute : object.GetAttributes()) {
    if (!is_streamed(attribute)) continue;
    stream_.WriteString(attribute->GetAttrId().GetName());
    attribute->Write(*this);
  }
}

// An operator's result shares edges and vertices with inputs that were written before it ran, and relies on the
// p-curves and points that the run gave them.
void VekObjectWriter::WriteAdditions() {
  // Writing a member can append to `bundles` and move its elements, so the loop goes by index,
  // fetches the bundle anew and tests the size each time. Bundles added on the way are visited
  // too.
  for (std::size_t i = 0; i < table_.bundles.size(); ++i) {
    const VekGeometry* bundle = table_.bundles[i].object;
    const auto write_if_new = [&](const VekGeometry& member) {
      if (!table_.bundles[i].Learn(member)) return false;
      WriteBool(true);
      WriteObject(bundle);
      WriteObject(&member);
      return true;
    };
    if (const auto* macro_point = VekCast<VekMacroPoint>(bundle)) {
      for (const auto& point : macro_point->GetPoints()) write_if_new(*point);
    } else if (const auto* edge_curve = VekCast<VekEdgeCurve>(bundle)) {
      for (const auto& representation : edge_curve->GetRepresentations()) {
        // The map and the gap may follow only a curve that was just written, since ReadAdditions
        // expects them right after it.
        if (!write_if_new(*representation.curve)) continue;
        representation.map.Write(*this);
        WriteDouble(edge_curve->GetGap());
      }
    }
  }
  WriteBool(false);
}

void VekObjectWriter::WriteCount(std::size_t count) { stream_.WriteCount(count); }
void VekObjectWriter::WriteInt(std::int32_t value) { stream_.WriteLong(value); }
void VekObjectWriter::WriteBool(bool value) { stream_.WriteBoolean(value); }
void VekObjectWriter::WriteDouble(double value) { stream_.WriteDouble(value); }

void VekObjectWriter::WriteDoubles(std::span<const double> values) {
  WriteCount(values.size());
  stream_.WriteDoubles(values);
}

void VekObjectWriter::WritePoint(const VekMathPoint& point) { WriteVector(point.AsVector()); }

void VekObjectWriter::WriteVector(const VekMathVector& vector) {
  // The order x, y, z is the one in which ReadVector takes the coordinates.
  for (const double coordinate : {vector.x, vector.y, vector.z}) WriteDouble(coordinate);
}

void VekObjectWriter::WriteParam(const VekSurParam& param) {
  WriteDouble(param.u);
  WriteDouble(param.v);
}

void VekObjectWriter::WriteLimits(const VekCrvLimits& limits) {
  WriteDouble(limits.low);
  WriteDouble(limits.high);
}

void VekObjectWriter::WriteLimits(const VekSurLimits& limits) {
  WriteLimits(limits.u);
  WriteLimits(limits.v);
}
