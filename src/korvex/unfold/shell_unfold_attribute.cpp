/*
 * Holds the plane, the type and the optional mesh arrays of a shell unfold attribute, and clones
 * and streams them. SetMeshAttributes is the gate for mesh data: CloneFor and Read each fill a
 * fresh attribute and pass the arrays through it, so its size check also covers copies and
 * streamed objects. The stream is positional, so Write and Read must keep the same fields in the
 * same order and under the same conditions. Static objects at the end tie the reader and the
 * domain binder to their names.
 */
#include <korvex/unfold/shell_unfold_attribute.h>
#include <vek/base/error.h>
#include <vek/geometry/clone_manager.h>
#include <vek/geometry/domain_binder.h>
#include <vek/geometry/geometry.h>
#include <vek/geometry/object_stream.h>

#include <algorithm>

namespace {

void WritePoints(VekObjectWriter& writer, const std::vector<VekMathPoint>& points) {
  writer.WriteCount(points.size());
  for (const VekMathPoint& point : points) writer.WritePoint(point);
}

std::vector<VekMathPoint> ReadPoints(VekObjectReader& reader) {
  std::vector<VekMathPoint> points(reader.ReadCount(3 * sizeof(double)));
  for (VekMathPoint& point : points) point = reader.ReadPoint();
  return points;
}

}  // namespace

const VekNoxAttrId& VekShellUnfoldAttribute::GetId() {
  // Built on the first call and shared from then on, so all callers compare against one
  // identifier. Read travels with it as the function that rebuilds the attribute.
  static const VekNoxAttrId id("VekShellUnfoldAttribute", nullptr, Read);
  return id;
}

void VekShellUnfoldAttribute::SetMeshAttributes(int first_count, int second_count,
                                                const std::vector<std::int32_t>& indices,
                                                const std::vector<VekMathPoint>& first_points,
                                                const std::vector<VekMathPoint>& second_points) {
  // The count of indices must be exactly three times second_count: 2 needs 6. The sign is tested
  // before the cast, since a negative int would turn into a huge size. A throw here leaves the
  // earlier data in place.
  if (first_count < 0 || second_count < 0 || indices.size() != 3 * static_cast<std::size_t>(second_count)) {
    VekThrow<VekTopOpIntError>("TopOpIntInvalidInput", "mesh data needs three indices for each unit of its count");
  }
  first_count_ = first_count;
  second_count_ = second_count;
  indices_ = indices;
  first_points_ = first_points;
  second_points_ = second_points;
  // CloneFor goes by this flag, while Write goes by the counts.
  has_mesh_ = true;
}

void VekShellUnfoldAttribute::GetMeshAttributes(int& first_count, int& second_count,
                                                const std::vector<std::int32_t>*& indices,
                                                const std::vector<VekMathPoint>*& first_points,
                                                const std::vector<VekMathPoint>*& second_points) const {
  first_count = first_count_;
  second_count = second_count_;
  indices = &indices_;
  // The pointers lead into this attribute, which keeps ownership; they end with it, and a later
  // SetMeshAttributes changes what they show. Null means the set was not given.
  first_points = first_points_ ? &*first_points_ : nullptr;
  second_points = second_points_ ? &*second_points_ : nullptr;
}

VekRef<VekNoxAttribute> VekShellUnfoldAttribute::CloneFor(VekGeometry& image, VekCloneManager& manager) const {
  const std::vector<std::pair<VekGeometry*, VekGeometry*>> images = manager.GetImages();
  // The manager's pairs run from source to image, so the source is found by looking up the image.
  const auto pair = std::ranges::find_if(images, [&](const auto& each) { return each.second == &image; });
  if (pair == images.end() || !pair->first || pair->first == &image) return nullptr;
  // Within one factory the copy shares the attribute itself; into another it gets the values.
  if (&pair->first->GetFactory() == &image.GetFactory()) return const_cast<VekShellUnfoldAttribute*>(this);
  const VekRef<VekShellUnfoldAttribute> copy = VekCreateShellUnfoldAttribute();
  copy->type_ = type_;
  copy->origin_ = origin_;
  copy->first_ = first_;
  copy->second_ = second_;
  if (has_mesh_) {
    // The setter takes plain vectors, so a set that is absent here becomes an empty one in the
    // copy.
    copy->SetMeshAttributes(first_count_, second_count_, indices_, first_points_.value_or(std::vector<VekMathPoint>{}),
                            second_points_.value_or(std::vector<VekMathPoint>{}));
  }
  return copy;
}

void VekShellUnfoldAttribute::Write(VekObjectWriter& writer) const {
  writer.WriteInt(reserved_);
  writer.WriteInt(static_cast<short>(type_));
  writer.WritePoint(origin_);
  writer.WriteVector(first_);
  writer.WriteVector(second_);
  writer.WriteInt(first_count_);
  writer.WriteInt(second_count_);
  // The stream has no marker for the optional sets: the counts tell whether they follow.
  if (first_count_ > 0 || second_count_ > 0) {
    writer.WriteCount(indices_.size());
    for (const std::int32_t index : indices_) writer.WriteInt(index);
    WritePoints(writer, first_points_.value_or(std::vector<VekMathPoint>{}));
    WritePoints(writer, second_points_.value_or(std::vector<VekMathPoint>{}));
  }
}

VekRef<VekNoxAttribute> VekShellUnfoldAttribute::Read(VekObjectReader& reader, VekGeometry&) {
  const VekRef<VekShellUnfoldAttribute> attribute = VekCreateShellUnfoldAttribute();
  // The bounds are those of a short, so a value within them survives the cast.
  attribute->reserved_ = static_cast<short>(reader.ReadInt(-32768, 32767));
  attribute->type_ = VekShellUnfoldType{static_cast<short>(reader.ReadInt(-32768, 32767))};
  attribute->origin_ = reader.ReadPoint();
  attribute->first_ = reader.ReadVector();
  attribute->second_ = reader.ReadVector();
  const int first_count = reader.ReadInt(0, INT32_MAX);
  const int second_count = reader.ReadInt(0, INT32_MAX);
  // This must stay the same condition as in Write, or the reads that follow would start at the
  // wrong place.
  if (first_count > 0 || second_count > 0) {
    std::vector<std::int32_t> indices(reader.ReadCount(sizeof(std::int32_t)));
    for (std::int32_t& index : indices) index = reader.ReadInt();
    const std::vector<VekMathPoint> first_points = ReadPoints(reader);
    const std::vector<VekMathPoint> second_points = ReadPoints(reader);
    // The streamed number of indices is independent of second_count, so the setter's check decides
    // whether they agree.
    attribute->SetMeshAttributes(first_count, second_count, indices, first_points, second_points);
  }
  return attribute;
}

VekRef<VekShellUnfoldAttribute> VekCreateShellUnfoldAttribute() { return VekMakeRef<VekShellUnfoldAttribute>(); }

// Streamed attributes are found by name when an object is read, so the identifier exists from the start.
[[maybe_unused]] static const VekNoxAttrId& kShellUnfoldId = VekShellUnfoldAttribute::GetId();

namespace {

/// Answers the domain of the attribute, for whoever meets it in a stream.
class VekShellUnfoldExt final : public VekINoxDomainBinder {
 public:
  VEK_META_CLASS(VekShellUnfoldExt, VekINoxDomainBinder);
  const char* GetDomainName() const override { return "VekShellUnfold"; }
};

VekRef<VekBaseUnknown> CreateBOAVekINoxDomainBinderVekShellUnfoldExt(VekBaseUnknown*) {
  return VekMakeRef<VekShellUnfoldExt>();
}

// The domain name here is the one GetDomainName answers; change both together.
const VekFillDictionary kBinder("VekShellUnfold", "VekINoxDomainBinder", CreateBOAVekINoxDomainBinderVekShellUnfoldExt);

}  // namespace
