/*
 * Prepares the profile that is swept in the place of the caller's. ShapeProfile first lengthens or
 * shortens an open wire by its own limits, then thickens it, or closes it into a face, by itself
 * or against the trim body. Rays shot from the two ends of the wire measure how far it must run to
 * meet a body. Arrays of two hold the start of the wire at 0 and its end at 1 throughout. A step
 * with nothing to do hands back the same body, and ShapeProfile compares addresses to learn
 * whether new curves were made.
 */
#include "freeform/extrusion/solid/profile_shaping.h"

#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/surfaces.h>
#include <vek/modeling/analysis/body_distance.h>
#include <vek/modeling/boolean/boolean.h>
#include <vek/modeling/boolean/intersect.h>
#include <vek/modeling/builders/domains.h>
#include <vek/modeling/builders/planar_skin.h>
#include <vek/modeling/builders/top_wire.h>
#include <vek/topology/topology.h>

#include <algorithm>

#include "freeform/extrusion/solid/knife.h"
#include "freeform/extrusion/solid/relimitation.h"
#include "freeform/extrusion/solid/thin_profile.h"
#include "modeling/builders/input_errors.h"

namespace vek::freeform {
namespace {

/// An end of an open wire, and the way out of it.
struct Ray {
  VekMathPoint origin;
  VekMathVector direction;
};

const VekWire& RequireOpenWire(const VekBody& profile, const char* purpose) {
  const VekWire* wire = profile.GetSingleWire();
  if (!wire || wire->IsClosed()) modeling::ThrowInvalidType("only a profile of one open wire can be ", purpose);
  return *wire;
}

// The tangent at the start points into the wire, so it is negated to lead out of it.
std::array<Ray, 2> GetRays(const VekWire& wire) {
  return {Ray{wire.GetStartPoint(), -wire.GetStartTangent()}, Ray{wire.GetEndPoint(), wire.GetEndTangent()}};
}

VekMathBox BoxOf(const VekBody& profile, const VekBody* other) {
  VekMathBox box = profile.GetBoundingBox();
  if (other) box.AddInside(other->GetBoundingBox());
  return box;
}

/// Increasing, the distances at which a ray meets the faces of a body.
std::vector<double> Shoot(const Ray& ray, const VekBody& target) {
  VekGeoFactory& factory = target.GetFactory();
  VekMathBox box = target.GetBoundingBox();
  box.AddInside(ray.origin);
  // The box holds both the target and the origin, so no point of the target is farther off than
  // one diagonal, and a line of two runs right through it.
  VekLine& line = *factory.CreateLine(ray.origin, ray.origin + 2 * box.Diagonal() * ray.direction);
  VekTopIntersect intersect(factory, {}, *VekCreateWire(factory, {}, {VekSpanOf(line)}), target);
  intersect.Run();
  std::vector<double> distances;
  if (const VekBody* hits = intersect.GetResult()) {
    for (const VekVertex* hit : hits->GetVertices()) distances.push_back(hit->GetPosition().DistanceTo(ray.origin));
  }
  std::ranges::sort(distances);
  return distances;
}

/// The wire run on along its end tangents by two lengths; a negative one shortens it.
VekBody& Prolong(const VekBody& profile, const std::array<double, 2>& lengths) {
  VekGeoFactory& factory = profile.GetFactory();
  const Ruler ruler(LayOutCourses(profile).front());
  // Negative lengths are cut off here, and positive ones are added as lines below. On a wire of
  // length 10, the lengths -2 and 3 keep the stretch from 2 to 10 and then add a line of 3 at the
  // end.
  const Course kept = ruler.Cut(std::max(0.0, -lengths[0]), ruler.GetLength() + std::min(0.0, lengths[1]));
  std::vector<VekCurveSpan> spans;
  for (const Course::Stretch& part : kept.stretches) {
    spans.push_back(VekSpanOf(part.edge->GetCurve()->GetLeafCurve(), part.limits, part.travel));
  }
  const std::array<Ray, 2> rays = GetRays(*profile.GetSingleWire());
  for (const int end : {0, 1}) {
    if (lengths[end] <= factory.GetResolution()) continue;
    VekLine& line = *factory.CreateLine(rays[end].origin, rays[end].origin + lengths[end] * rays[end].direction);
    // Both lines are drawn outwards from the wire. The one at the start is therefore travelled
    // backwards, so that the spans follow one another in a single direction.
    spans.insert(end == 0 ? spans.begin() : spans.end(), VekSpanOf(line, end == 0 ? -1 : 1));
  }
  return *VekCreateWire(factory, {}, std::move(spans));
}

// Returns the signed length by which one end moves, positive outwards. An offset gives it
// directly; other types shoot a ray at the knife and add the offset to the distance of the chosen
// hit.
double FindProlongation(const Ray& ray, const VekSweepLimit& limit, const VekBody& profile, const VekBody* trim) {
  if (limit.type == VekSweepLimitType::kOffset) return limit.axis_reverted ? -limit.offset : limit.offset;
  if (limit.axis_reverted || limit.offset_is_thickness) {
    modeling::ThrowBadGeometry("a profile can only be prolonged onto geometry, by an offset along itself");
  }
  // The knife may be a sheet sized by this box, so the box is inflated to let the ray meet it well
  // beyond the profile.
  const VekMathBox reach = profile.GetBoundingBox().Inflated(profile.GetFactory().GetTolerance().LargeLength() / 100);
  const std::vector<double> hits = Shoot(ray, MakeKnife(limit, trim, reach));
  // An even number of hits means that the ray starts outside the body, so it enters at the first
  // and leaves at the second. With hits at 3 and 8 the length is 8; with a single hit at 5 it
  // starts inside, and the length is 5. No hits at all count as even and fail the test below.
  const std::size_t needed = limit.type == VekSweepLimitType::kThroughNext && hits.size() % 2 == 0 ? 2 : 1;
  if (hits.size() < needed) VekThrow<VekTopOpInError>(kLimitNotMetKey, "the prolonged profile misses its limit");
  return (limit.type == VekSweepLimitType::kLast ? hits.back() : hits[needed - 1]) + limit.offset;
}

const VekBody& ApplyProfileLimits(const VekBody& profile, const VekSweepSolidOptions& options) {
  std::array<double, 2> lengths = {0, 0};
  for (const int end : {0, 1}) {
    const auto& limit = options.limits[static_cast<int>(VekSweepLimitId::kStartProfile) + end];
    // An offset of zero is skipped before the wire is checked, so closed profiles and profiles of
    // several wires may carry one.
    if (!limit || (limit->type == VekSweepLimitType::kOffset && limit->offset == 0)) continue;
    lengths[end] = FindProlongation(GetRays(RequireOpenWire(profile, "limited"))[end], *limit, profile, options.trim);
  }
  return lengths == std::array{0.0, 0.0} ? profile : Prolong(profile, lengths);
}

/// The given plane, or else the profile's with its normal ahead. A straight profile takes the one that faces ahead
/// most.
VekMathPlane FindProfilePlane(const VekBody& profile, const VekSweepSolidOptions& options, const VekMathVector& ahead) {
  std::vector<VekFrFArc> arcs;
  for (const VekEdge* edge : profile.GetEdges()) arcs.push_back(VekFrFArc::Of(*edge));
  const VekFrFCompositeCurveRef curve = CreateCompositeCurve(std::move(arcs));
  const std::optional<VekMathPlane> own = curve->FindPlane();
  if (!own) modeling::ThrowBadGeometry("the profile is not planar");
  VekMathVector normal = own->GetNormal();
  if (curve->IsStraight()) {
    const VekMathVector wanted = options.ref_plane ? VekMathVector(options.ref_plane->GetNormal()) : ahead;
    // A straight line lies in many planes. The part of the wanted direction at right angles to the
    // line fixes one: for a line along X and a wanted (1, 0, 1), the normal is along (0, 0, 1). A
    // wanted direction along the line leaves nothing, and throws.
    normal = wanted.Rejection(curve->EvalTangent(curve->GetStart()));
    if (normal.Norm() <= VekMathLooseEpsilon) modeling::ThrowBadGeometry("the profile defines no plane");
  }
  return {curve->GetStartPoint(), normal.Dot(ahead) < 0 ? -normal : normal};
}

/// The faces of a cut sheet that border the profile on one side (+1 its left); none if one of them reaches the rim.
std::vector<VekFace*> FindRegion(const VekBody& sheet, const VekBody& profile, const VekMathPlane& plane, int side,
                                 const VekMathBox& within) {
  const Ruler ruler(LayOutCourses(profile).front());
  const double resolution = profile.GetFactory().GetResolution();
  std::vector<VekFace*> region;
  for (VekFace* face : sheet.GetFaces()) {
    const int facing = face->GetNormal({}).Dot(plane.GetNormal()) > 0 ? 1 : -1;
    const auto borders_profile = [&](const VekOrientedEdge& edge) {
      const double place = ruler.Locate(edge->GetMidPoint());
      if (ruler.PointAt(place).DistanceTo(edge->GetMidPoint()) > resolution) return false;
      // A face lies to the left of its oriented edges, seen against its own normal. An edge that
      // runs with the profile therefore has its face on the profile's left, and `facing` turns the
      // answer round for a face whose normal opposes that of the plane.
      return side * facing *
                 edge->GetTangent(edge->GetLimits().Middle(), edge.orientation).Dot(ruler.TangentAt(place)) >
             0;
    };
    if (std::ranges::none_of(face->GetOrientedEdges(), borders_profile)) continue;
    // The rim of the sheet is a full diagonal from its centre, while the box reaches half of one
    // at most. A vertex outside the box thus shows that the face runs out to the rim and that the
    // profile does not enclose it.
    const auto is_inside = [&](const VekVertex* vertex) {
      return within.IsContaining(vertex->GetPosition(), resolution);
    };
    if (!std::ranges::all_of(face->GetVertices(), is_inside)) return {};
    region.push_back(face);
  }
  return region;
}

/// The area between an open profile, prolonged until it meets the trim body, and that body's section: outside the body
/// for what is added to it, and inside for what is taken from it.
VekBody& CloseOnTrim(const VekBody& profile, const VekSweepSolidOptions& options, const VekMathPlane& plane) {
  VekGeoFactory& factory = profile.GetFactory();
  const std::array<Ray, 2> rays = GetRays(RequireOpenWire(profile, "closed on a body"));
  if (!options.trim) modeling::ThrowNull("an open profile needs a trim body to close on");
  std::array<double, 2> lengths = {0, 0};
  for (const int end : {0, 1}) {
    // The nearest hit is enough to reach the body; an end whose ray meets nothing stays where it
    // is.
    if (const std::vector<double> hits = Shoot(rays[end], *options.trim); !hits.empty()) lengths[end] = hits.front();
  }
  const VekMathBox box = BoxOf(profile, options.trim);
  const bool is_inside =
      options.operation == VekTopBooleanType::kRemoval || options.operation == VekTopBooleanType::kIntersection;
  // The part of the plane inside the body, or outside it, is made first, so that the section of
  // the body already bounds the faces that the profile then divides.
  const VekBody& sheet =
      VekDynBoolean(factory, {}, is_inside ? VekDynBooleanType::kIntersection : VekDynBooleanType::kRemoval,
                    MakeSheet(*factory.CreatePlane(plane), box), *options.trim)
          .RunForResult();
  if (sheet.IsEmpty()) modeling::ThrowBadGeometry("the plane of the profile misses the trim body");
  // No journal is passed on, because ShapeProfile reports the finished cells by their nearness to
  // the profile.
  const VekBody& cut = SplitByKnife(sheet, Prolong(profile, lengths), nullptr);
  const int side = options.reverse_polarity ? -1 : 1;
  std::vector<VekFace*> region = FindRegion(cut, profile, plane, side, box);
  // The polarity is a preference: if its side has no face, or one that is unbounded, the other
  // side is tried before giving up.
  if (region.empty()) region = FindRegion(cut, profile, plane, -side, box);
  if (region.empty()) modeling::ThrowBadGeometry("the profile and the trim body enclose no area");
  VekBody& closed = *VekBody::Create(factory);
  VekCreateTopCreateDomains(closed, region);
  return closed;
}

/// Each edge and vertex comes from the nearest cell of the profile, and each face from all its edges.
void ReportFromNearest(const VekBody& made, const VekBody& profile, VekNoxJournalList& journal) {
  // The skeleton has the edges and vertices of the profile but no faces, so the nearest support is
  // an edge or a vertex even when the profile is a skin.
  VekBody& skeleton = *VekBody::Create(profile.GetFactory());
  VekCreateTopCreateDomains(skeleton, profile.GetEdges());
  const VekDistanceMinPtBody feet(skeleton);
  for (const VekFace* face : made.GetFaces()) journal.ReportCreation(profile.GetEdges(), face);
  for (const VekEdge* edge : made.GetEdges()) journal.ReportCreation(feet.Nearest(edge->GetMidPoint()).support, edge);
  for (const VekVertex* vertex : made.GetVertices()) {
    journal.ReportCreation(feet.Nearest(vertex->GetPosition()).support, vertex);
  }
}

}  // namespace

ShapedProfile ShapeProfile(const VekBody& profile, const VekSweepSolidOptions& options, const VekMathVector& ahead,
                           const VekTopData& top_data) {
  // A thin solid takes precedence over closure, and a profile that already has faces needs none.
  const bool closes = options.profile_closure && !options.thin_solid && profile.GetDimension() == 1;
  ShapedProfile shaped{&ApplyProfileLimits(profile, options)};
  // Limits that move an end have already thrown for closed wires, so the caller's profile is still
  // the one to fill. The skin builder gets `top_data`, and the early return skips the report
  // below.
  if (closes && std::ranges::all_of(profile.GetWires(), &VekWire::IsClosed)) {
    return {&VekTopPlanarSkin(profile.GetFactory(), top_data, {&profile}).RunForResult()};
  }
  if (options.thin_solid) {
    VekSweepThinSolid thin = *options.thin_solid;
    // Prolong has just built a new wire, which the caller's list of domains cannot name, so the
    // flag is set in its place.
    if (shaped.body != &profile && !thin.neutral_fiber_domains.empty()) thin.neutral_fiber = true;
    shaped.body = &MakeThinProfile(*shaped.body, thin, FindProfilePlane(*shaped.body, options, ahead));
  } else if (closes) {
    shaped.body = &CloseOnTrim(*shaped.body, options, FindProfilePlane(*shaped.body, options, ahead));
    shaped.used_polarity = true;
  }
  shaped.has_new_curves = shaped.body != &profile;
  if (shaped.has_new_curves && top_data.GetJournal()) ReportFromNearest(*shaped.body, profile, *top_data.GetJournal());
  return shaped;
}

}  // namespace vek::freeform
