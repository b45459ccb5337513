#include <vek/base/stream.h>
#include <vek/math/value_stream.h>
#include <vek/mesh/mesh_stream.h>
#include <vek/topology/replay/attribute_set.h>

#include <algorithm>

namespace {

struct ValueWriter {
  VekNoxStream& stream;

  void operator()(double value) const { stream.WriteDouble(value); }
  void operator()(bool value) const { stream.WriteBoolean(value); }
  void operator()(const VekMathPoint& value) const { VekWrite(stream, value); }
  void operator()(const VekMathVector& value) const { VekWrite(stream, value); }
  void operator()(const VekechBodies& bodies) const {
    stream.WriteCount(bodies.size(), "NbBodies");
    for (const VekRef<VekPolyBody>& body : bodies) VekWritePolyBody(stream, *body);
  }
};

VekechBodies ReadBodies(VekNoxStream& stream) {
  VekechBodies bodies;
  for (int left = stream.ReadCount("NbBodies"); left > 0; --left) bodies.push_back(VekReadPolyBody(stream));
  return bodies;
}

VekechValue ReadValue(VekNoxStream& stream, const VekechMeta& meta) {
  switch (meta.format) {
    case VekechMeta::Format::kDouble:
      return stream.ReadFinite(meta.name.c_str());
    case VekechMeta::Format::kBoolean:
      return stream.ReadBoolean(meta.name.c_str());
    case VekechMeta::Format::kPoint:
      return VekRead<VekMathPoint>(stream);
    case VekechMeta::Format::kVector:
      return VekRead<VekMathVector>(stream);
    case VekechMeta::Format::kPolyBody:
      return ReadBodies(stream);
  }
  stream.Reject("an attribute has an unknown format");
}

}  // namespace

void VekechSet::Put(const VekechMeta& meta, VekechValue value) {
  std::erase_if(attributes_, [&](const Attribute& attribute) { return attribute.meta == meta; });
  attributes_.push_back({meta, std::move(value)});
}

const VekechValue* VekechSet::Find(const VekechMeta& meta) const {
  const auto found = std::ranges::find(attributes_, meta, &Attribute::meta);
  return found == attributes_.end() ? nullptr : &found->value;
}

void VekechSet::Write(VekNoxStream& stream) const {
  stream.WriteCount(attributes_.size(), "NbAttributes");
  for (const auto& [meta, value] : attributes_) {
    stream.WriteString(meta.name, "Name");
    stream.WriteLong(static_cast<int>(meta.format), "Format");
    stream.WriteLong(meta.count, "Count");
    std::visit(ValueWriter{stream}, value);
  }
}

VekechSet VekechSet::Read(VekNoxStream& stream) {
  VekechSet set;
  for (int left = stream.ReadCount("NbAttributes"); left > 0; --left) {
    const VekechMeta meta{stream.ReadString("Name"), static_cast<VekechMeta::Format>(stream.ReadLong("Format")),
                          stream.ReadLong("Count")};
    set.attributes_.push_back({meta, ReadValue(stream, meta)});
  }
  return set;
}
