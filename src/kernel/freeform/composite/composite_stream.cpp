/*
 * Dumps a composite curve as text, and writes it to and reads it from a stream. The stream holds
 * the objects of all arcs first, then the fields of each arc, then the closed flag, and reading
 * must follow that same order. One function visits an arc's fields for all three uses, which keeps
 * them in step.
 */
#include <vek/base/fields.h>
#include <vek/freeform/composite/composite_curve.h>
#include <vek/geometry/curves/edge_curve.h>
#include <vek/geometry/curves/pcurve.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/object_stream.h>

namespace {

/// The curve, the edge curve and the p-curve.
constexpr std::size_t kObjectsPerArc = 3;

// Arc is const when dumping or writing and mutable when reading, where the visitor fills it in.
// The order of the calls is the order in the stream.
template <class Visitor, class Arc>
void VisitFields(Visitor& fields, Arc& arc) {
  fields.Double("Low", arc.limits.low);
  fields.Double("High", arc.limits.high);
  fields.Short("Orientation", arc.orientation);
  fields.Short("NormalSign", arc.normal_sign);
  fields.Long("Domain", arc.domain);
}

template <class Kind>
Kind* Checked(const VekNoxStream& stream, VekGeometry* object) {
  // Null passes, as an arc may lack an edge curve or a p-curve; a missing curve is refused later
  // by the constructor.
  if (object && !object->As<Kind>()) stream.Reject("an arc of a composite curve has an object of the wrong kind");
  return static_cast<Kind*>(object);
}

}  // namespace

void VekFrFCompositeCurve::Dump(VekNoxOutput& output, std::string_view title) const {
  output << title << ": " << GetNbCurves() << " curves, " << (closed_ ? "closed" : "open") << '\n';
  VekFieldDumper fields(output);
  for (const VekFrFArc& arc : arcs_) {
    fields.Long("Curve", arc.curve->GetPersistentTag());
    VisitFields(fields, arc);
  }
}

void VekFrFCompositeCurve::Write(VekNoxStream& stream) const {
  std::vector<const VekGeometry*> objects;
  // Missing objects go in as nulls, so that each arc keeps its three slots.
  for (const VekFrFArc& arc : arcs_) objects.insert(objects.end(), {arc.curve, arc.edge_curve, arc.pcurve});
  WriteGeometryKa(stream, objects);
  VekFieldWriter fields(stream);
  for (const VekFrFArc& arc : arcs_) VisitFields(fields, arc);
  stream.WriteBoolean(closed_, "Closed");
}

VekFrFCompositeCurveRef VekFrFCompositeCurve::Read(VekNoxStream& stream, VekGeoFactory& factory) {
  VekFactoryScope scope(factory);
  const std::vector<VekGeometry*> objects = ReadGeometryKa(stream, factory);
  // Seven objects are refused; six make two arcs, the second from objects 3 to 5.
  if (objects.size() % kObjectsPerArc != 0) stream.Reject("the objects of a composite curve are incomplete");
  VekFieldReader fields(stream);
  std::vector<VekFrFArc> arcs;
  for (std::size_t i = 0; i < objects.size(); i += kObjectsPerArc) {
    VekFrFArc& arc = arcs.emplace_back();
    arc.curve = Checked<VekCurve>(stream, objects[i]);
    arc.edge_curve = Checked<VekEdgeCurve>(stream, objects[i + 1]);
    arc.pcurve = Checked<VekPCurve>(stream, objects[i + 2]);
    VisitFields(fields, arc);
  }
  return CreateCompositeCurve(std::move(arcs), stream.ReadBoolean("Closed"));
}
