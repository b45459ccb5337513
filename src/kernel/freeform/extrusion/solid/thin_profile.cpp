/*
 * Turns each wire or skin border of a profile into a strip of given thickness and fills the strips
 * as one planar skin. Every curve gets two parallels on a sheet in the profile's plane, one to
 * each side. On a closed wire they are outlines of their own, while on an open one they are joined
 * by two straight lines into a single outline.
 */
#include "freeform/extrusion/solid/thin_profile.h"

#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/laws/point_laws.h>
#include <vek/geometry/surfaces.h>
#include <vek/modeling/builders/planar_skin.h>
#include <vek/modeling/builders/top_wire.h>
#include <vek/modeling/parallel/parallel.h>
#include <vek/topology/topology.h>

#include <algorithm>

#include "freeform/extrusion/solid/knife.h"
#include "modeling/builders/input_errors.h"
#include "modeling/builders/planar_faces.h"

namespace vek::freeform {
namespace {

/// The outlines of the strips, as closed wires.
class StripOutlines {
 public:
  explicit StripOutlines(const VekBody& sheet) : factory_(sheet.GetFactory()), sheet_(sheet) {}

  const std::vector<const VekBody*>& Get() const { return outlines_; }

  void Add(VekWire& wire, double left, double right) {
    const VekBody& first = MakeParallel(wire, left);
    // Parallels are measured to the left, hence the minus. With 5 to the left and -2 to the right
    // they lie at 5 and 2, a strip of width 3 wholly on the left.
    const VekBody& second = MakeParallel(wire, -right);
    if (wire.IsClosed()) {
      outlines_.insert(outlines_.end(), {&first, &second});
    } else if (first.GetSingleWire() && second.GetSingleWire()) {
      outlines_.push_back(&JoinEnds(*first.GetSingleWire(), *second.GetSingleWire()));
    } else {
      modeling::ThrowBadGeometry("the strip along the profile runs into itself");
    }
  }

 private:
  const VekBody& MakeParallel(VekWire& wire, double to_the_left) const {
    VekBody& body = *VekBody::Create(wire);
    // At distance zero the wire itself is the edge of the strip. Elsewhere the law holds the size
    // of the distance and the orientation its side.
    if (to_the_left == 0) return body;
    const VekTopDistanceTool distance = VekCreateTopEuclidianDistanceTool(
        to_the_left > 0 ? kVekPositive : kVekNegative, *factory_.CreateConstantLaw(0, 1, std::abs(to_the_left)));
    return VekTopParallel(CreateExtrapolParallelTool(factory_, {}, distance, sheet_), body).RunForResult();
  }

  const VekBody& JoinEnds(const VekWire& out, const VekWire& back) const {
    std::vector<VekCurveSpan> spans;
    for (const auto [edge, sign] : out.GetOrientedEdges()) spans.push_back(edge->GetRefSpan(sign));
    spans.push_back(VekSpanOf(*factory_.CreateLine(out.GetEndPoint(), back.GetEndPoint())));
    // The second wire is walked from its last edge to its first with the signs turned, so that the
    // spans run head to tail round the strip. Edge ranks start at 1.
    for (int rank = back.GetNbEdges(); rank >= 1; --rank) {
      spans.push_back(back.GetEdge(rank)->GetRefSpan(-back.GetOrientation(rank)));
    }
    spans.push_back(VekSpanOf(*factory_.CreateLine(back.GetStartPoint(), out.GetStartPoint())));
    return *VekCreateWire(factory_, {}, std::move(spans));
  }

  VekGeoFactory& factory_;
  const VekBody& sheet_;
  std::vector<const VekBody*> outlines_;
};

/// Whether the inside of a closed wire is on its right.
bool TurnsClockwise(const VekWire& wire, const VekMathVector& normal) {
  // An open wire, or one to which no plane fits, counts as not clockwise and so keeps its
  // thicknesses unswapped.
  if (!wire.IsClosed()) return false;
  const std::optional<VekMathPlane> own = modeling::FitPlane(wire.GetOrientedEdges().ToVector());
  return own && own->GetNormal().Dot(normal) < 0;
}

}  // namespace

VekBody& MakeThinProfile(const VekBody& profile, const VekSweepThinSolid& thin, const VekMathPlane& plane) {
  VekGeoFactory& factory = profile.GetFactory();
  const auto [first, second] = thin.thicknesses;
  // One thickness may be negative so long as the sum is above the resolution. Written this way
  // round, the test also refuses a sum that is not a number.
  if (!(first + second > factory.GetResolution())) modeling::ThrowBadGeometry("the thin solid has no thickness");
  // The sheet has to reach well past the profile for the parallels to lie on it. Absolute values
  // keep opposite signs from cancelling out.
  const VekMathBox reach = profile.GetBoundingBox().Inflated(10 * (std::abs(first) + std::abs(second)));
  StripOutlines outlines(MakeSheet(*factory.CreatePlane(plane), reach));
  for (VekDomain* domain : profile.GetDomains()) {
    const auto is_this = [&](const VekRef<VekDomain>& listed) { return listed.Get() == domain; };
    const bool is_centred = thin.neutral_fiber || std::ranges::any_of(thin.neutral_fiber_domains, is_this);
    const auto add = [&](VekWire& wire, bool swapped) {
      // With thicknesses 3 and 1, a centred strip gets 2 on each side, a plain one 3 on the left
      // and 1 on the right, and a swapped one 1 and 3.
      const double left = is_centred ? (first + second) / 2 : swapped ? second : first;
      outlines.Add(wire, left, first + second - left);
    };
    if (auto* wire = domain->As<VekWire>()) {
      add(*wire, TurnsClockwise(*wire, plane.GetNormal()));
    } else if (const auto* skin = domain->As<VekShell>()) {
      const VekFace& face = *skin->GetFace(1);
      // The first face speaks for the whole skin. If it faces against the plane, the thicknesses
      // are swapped for all its borders.
      const bool faces_back = face.GetOutwardNormal(face.Get2DBoundingBox().Middle(), *skin).Dot(plane.GetNormal()) < 0;
      for (const auto& border : skin->GetFreeBorders()) add(*VekWire::Create(factory, border), faces_back);
    }
  }
  return VekTopPlanarSkin(factory, {}, outlines.Get()).RunForResult();
}

}  // namespace vek::freeform
