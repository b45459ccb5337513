/*
 * Moves the start points of closed sections so that they correspond from wire to wire. Two of the
 * entry points change the working wires and rebuild their curves: one compares the shapes of
 * neighbouring sections, the other follows a reference start and then renews the coupling. The
 * third acts on finished results and brings their start to the marked closure. A wire that cannot
 * be restarted is left as it was.
 */
#include "wire/homogenization/closure.h"

#include <vek/freeform/composite/mapping.h>

#include <cmath>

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
  // An open first section cannot be restarted, so its start leads. Otherwise the first open
  // section whose start can be located does, and failing that only the case with several limits
  // yields a reference.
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
  // The tangent is read at a place on the present curve, so this comes before the rebuild.
  // Tangents (1,0,0) and (-1,0,0) give -1, and the wire is inverted.
  section.work_is_inverted = section.GetInputTangent(*place).Dot(reference.tangent) < 0;
  section.work = section.work_is_inverted ? &Invert(*moved) : moved;
  section.BuildCurve(space.top_data);
  return true;
}

/// Points of a closed section at even fractions of its length from a start, taken about their centre.
class Outline {
 public:
  static constexpr int kSamples = 64;

  explicit Outline(const VekFrFCompositeCurve& curve) : mapping_(curve) {
    // Taking points about their centre keeps a mere shift between two sections out of the
    // distance; size and rotation still count.
    for (int k = 0; k < kSamples; ++k) centre_ += mapping_.EvalPoint(static_cast<double>(k) / kSamples).AsVector();
    centre_ /= kSamples;
  }

  VekMathVector At(double w) const {
    // Fractions wrap around the closed curve: 1.25 becomes 0.25 and -0.25 becomes 0.75.
    const double wrapped = w - std::floor(w);
    return mapping_.EvalPoint(wrapped).AsVector() - centre_;
  }

  /// How far this outline started at `start` lies from the other started at its own start.
  double Distance(const Outline& other, double start) const {
    double sum = 0;
    for (int k = 0; k < kSamples; ++k) {
      const double w = static_cast<double>(k) / kSamples;
      sum += (At(start + w) - other.At(w)).SquareNorm();
    }
    return sum / kSamples;
  }

  const VekFrFCompositeCurveMapping& Mapping() const { return mapping_; }

 private:
  VekFrFCompositeCurveMapping mapping_;
  VekMathVector centre_{0, 0, 0};
};

/// The fraction of the section's length at which it best follows the reference; nothing when its own start does.
std::optional<double> FindBestStart(const Section& section, const Outline& reference, double resolution) {
  const Outline outline(*section.curve);
  const double kept = outline.Distance(reference, 0);
  std::optional<double> best;
  double least = kept;
  const auto consider = [&](double start, double margin) {
    const double distance = outline.Distance(reference, start);
    // Distances are mean squared lengths, hence the squared resolution in the margins. Near ties
    // keep the earlier candidate.
    if (distance < least - margin) {
      least = distance;
      best = start;
    }
  };
  // Vertices first, and an even spread only where it does clearly better, so that closures stay at vertices.
  for (int arc = 0; arc + 1 < section.CountArcs(); ++arc) {
    consider(outline.Mapping().ToW(section.curve->GetArcEnd(arc)), resolution * resolution);
  }
  const double at_vertex = least;
  for (int k = 1; k < Outline::kSamples; ++k) {
    // If the best so far is 2.0, an even sample has to come below 1.9, less the squared
    // resolution, to win.
    consider(static_cast<double>(k) / Outline::kSamples, 0.05 * at_vertex + resolution * resolution);
  }
  return best;
}

}  // namespace

void AlignClosuresByShape(Workspace& space) {
  const Options& options = space.options;
  if (space.CountSections() < 2 || !space.AreAllClosed() || options.Limits() || !options.cutting_vertices.empty() ||
      options.develop.mode != 0 || options.closure_wire != 0)
    return;
  const double resolution = space.GetTolerance().Resolution();
  for (int i = 1; i < space.CountSections(); ++i) {
    Section& section = space.sections[i];
    // Sections of one vertex structure are coupled vertex to vertex from the starts that the caller chose.
    if (section.CountArcs() == space.sections[i - 1].CountArcs()) continue;
    // The neighbour before has already been moved if it needed to be, so the alignment carries on
    // from the first section, which stays put.
    const std::optional<double> start = FindBestStart(section, Outline(*space.sections[i - 1].curve), resolution);
    if (!start) continue;
    const VekFrFCCvParam place = VekFrFCompositeCurveMapping(*section.curve).ToParam(*start);
    VekBody* const moved = StartAt(space, *section.work, section.MakeMark(place));
    if (!moved) continue;
    // The flag is saved before the curve is rebuilt from the moved wire, so that a reversed
    // section ends up reversed again.
    const bool was_reversed = section.curve_is_reversed;
    section.work = moved;
    section.BuildCurve(space.top_data);
    if (was_reversed) section.ReverseCurve();
  }
}

void AlignClosurePointsBeforeStart(Workspace& space) {
  const std::optional<Reference> reference = space.owns_coupling ? FindReference(space) : std::nullopt;
  if (!reference) return;
  bool has_moved = false;
  // The compound assignment calls MoveClosure for every section; a short-circuiting "or" would
  // stop at the first one moved. The coupling is then renewed once, for the final curves.
  for (int i = 0; i < space.CountSections(); ++i) has_moved |= MoveClosure(space, i, *reference);
  if (has_moved) CoupleByFrame(space);
}

void AlignClosurePoints(Workspace& space) {
  if (!space.sections[0].IsClosed() || space.options.closure_wire == 0) return;
  for (Section& section : space.sections) {
    if (!section.closure) continue;
    const VekWire& wire = *section.result->GetSingleWire();
    const double offset = wire.GetStartPoint().DistanceTo(section.closure->point->GetMathPoint());
    // A result that already starts within the resolution of the mark needs no new start.
    if (!wire.IsClosed() || offset <= space.GetTolerance().Resolution()) continue;
    if (VekBody* const moved = StartAt(space, *section.result, *section.closure)) section.result = moved;
  }
}

}  // namespace korvex::homogenization
