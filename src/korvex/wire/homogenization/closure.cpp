#include "wire/homogenization/closure.h"

#include "wire/homogenization/coupling.h"
#include "wire/homogenization/segmentation.h"

namespace korvex::homogenization {
namespace {

/// The start of the wire that the others follow.
struct Reference {
  double w;
  VekMathVector tangent;
};

std::optional<Reference> FindReference(const Workspace& space) {
  const auto start_of = [&](int section, double w) {
    const VekFrFCompositeCurve& curve = *space.sections[section].curve;
    return Reference{w, curve.EvalTangent(curve.GetStart())};
  };
  if (!space.sections[0].IsClosed()) return start_of(0, 0);
  for (int i = 1; i < space.CountSections(); ++i) {
    if (space.sections[i].IsClosed()) continue;
    if (const auto w = FindW(space, i, space.sections[i].curve->GetStart())) return start_of(i, *w);
  }
  if (space.levels.aligns_closures_for_limits && space.options.limits.wires.size() > 1) return start_of(0, 0);
  return std::nullopt;
}

bool IsClosure(const VekFrFCompositeCurve& curve, const VekFrFCCvParam& place) {
  return curve.AreEqual(place, curve.GetStart()) || curve.AreEqual(place, curve.GetEnd());
}

/// Returns whether the wire has changed.
bool MoveClosure(Workspace& space, int index, const Reference& reference) {
  Section& section = space.sections[index];
  const auto place = section.IsClosed() ? FindPlace(space, reference.w, index) : std::nullopt;
  if (!place || (space.levels.aligns_closures_for_limits && IsClosure(*section.curve, *place))) return false;
  VekBody* const moved = StartAt(space, *section.work, section.MakeMark(*place));
  if (!moved) return false;
  section.work_is_inverted = section.GetInputTangent(*place).Dot(reference.tangent) < 0;
  section.work = section.work_is_inverted ? &Invert(*moved) : moved;
  section.BuildCurve(space.top_data);
  return true;
}

}  // namespace

void AlignClosurePointsBeforeStart(Workspace& space) {
  const std::optional<Reference> reference = space.owns_coupling ? FindReference(space) : std::nullopt;
  if (!reference) return;
  bool has_moved = false;
  for (int i = 0; i < space.CountSections(); ++i) has_moved |= MoveClosure(space, i, *reference);
  if (has_moved) CoupleByFrame(space);
}

void AlignClosurePoints(Workspace& space) {
  if (!space.sections[0].IsClosed() || space.options.closure_wire == 0) return;
  for (Section& section : space.sections) {
    if (!section.closure) continue;
    const VekWire& wire = *section.result->GetSingleWire();
    const double offset = wire.GetStartPoint().DistanceTo(section.closure->point->GetMathPoint());
    if (!wire.IsClosed() || offset <= space.GetTolerance().Resolution()) continue;
    if (VekBody* const moved = StartAt(space, *section.result, *section.closure)) section.result = moved;
  }
}

}  // namespace korvex::homogenization
