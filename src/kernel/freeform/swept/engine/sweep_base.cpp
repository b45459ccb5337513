/*
 * Builds the surfaces of a sweep on demand and keeps each intermediate result until something it
 * depends on changes. The chain runs from moving frame to path, from path to sections, from there
 * to the master profile, and last to a grid of sheets, one row for each stretch of the master
 * guide. Getters pull what they need through this chain, so calling one may compute a good part of
 * it. Setters drop the results that their input affects, and surfaces already handed out go with
 * them. Only `Run` fills the grid, and `GetSurface` needs it to have run since the last such
 * change.
 */
#include "freeform/swept/engine/sweep_base.h"

#include <vek/base/error.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/factory.h>
#include <vek/topology/operator/progress_bar.h>

#include <algorithm>

#include "freeform/composite/arc_path.h"
#include "freeform/swept/engine/exact_surfaces.h"
#include "freeform/swept/engine/folds.h"
#include "freeform/swept/engine/sheet_checker.h"

namespace vek::freeform {
namespace {

// Measures from the first pole only, so two other poles may be up to twice the resolution apart. A
// closed arc is no point, since its inner poles lie away from the first.
bool IsPoint(const VekNurbsCurveData& arc, double resolution) {
  return std::ranges::all_of(arc.points,
                             [&](const auto& pole) { return pole.DistanceTo(arc.points[0]) <= resolution; });
}

/// A new, claimed curve whose parameter is that of the spline up to an affine change.
VekCurve* CreateCurve(VekGeoFactory& factory, const VekNurbsCurveData& arc) {
  // Points go first: two coinciding poles would otherwise reach `CreateLine`, which could get no
  // direction from them.
  if (IsPoint(arc, factory.GetResolution())) return factory.CreateNurbsCurve(arc);
  // Two poles with unequal weights also draw a straight segment, but their parameter is not affine
  // along it, so only the unweighted case becomes a line.
  if (arc.points.size() == 2 && arc.weights.empty()) return factory.CreateLine(arc.points[0], arc.points[1]);
  return factory.CreateNurbsCurve(VekWithLengthLikeKnots(arc));
}

// An arc that sweeps no area keeps a null entry, so the indices of the row stay those of the
// profile's arcs.
std::vector<std::unique_ptr<Sheet>> MakeSheets(const Strip& strip) {
  const SimpleSurfaceFinder finder(strip);
  std::vector<std::unique_ptr<Sheet>> sheets(strip.GetContext().profile.GetNbCurves());
  for (int arc = 0; arc < std::ssize(sheets); ++arc) {
    if (SweepsArea(strip, arc)) sheets[arc] = std::make_unique<Sheet>(strip, arc, finder.Find(arc));
  }
  return sheets;
}

}  // namespace

void SweepKind::ReplaceProfile(const VekFrFCompositeCurve&) {
  VekThrow<VekGeoOpInError>("GeoOpInSweepFixedProfile", "the profile of this kind of sweep cannot be replaced");
}

// Must not call `kind`: `SweepBase` passes itself while the class derived from it is still under
// construction, so its overrides are not in place yet.
SweepEngine::SweepEngine(VekGeoFactory& factory, SweepKind& kind, const VekFrFCompositeCurve* master_guide)
    : factory_(factory), kind_(kind), given_guide_(master_guide) {}

// Defined here because the header only declares `SheetGrid`, and deleting it takes the complete
// type.
SweepEngine::~SweepEngine() = default;

// Goes from the dependent to its source: the grid refers to the sections and the path, and the
// sections may refer to the path.
void SweepEngine::DropSections() {
  surfaces_.reset();
  sections_.reset();
  path_.reset();
}

// Results are dropped before the assignment because they hold references to `settings_` itself.
void SweepEngine::SetSettings(VekSweepSettings settings) {
  DropSections();
  settings_ = std::move(settings);
}

// A computed profile is a section in the old frame, so it goes too.
void SweepEngine::SetMovingFrame(const VekFrFMovingFrame& frame) {
  DropSections();
  made_profile_ = nullptr;
  frame_ = &frame;
}

// The path and the sections stay on the given guide; the new one counts only when `Run` matches
// stretches. Connexions are indices into the previous guide and mean nothing for this one.
void SweepEngine::SetMasterGuide(const VekFrFCompositeCurve& guide) {
  surfaces_.reset();
  swapped_guide_ = &guide;
  connexions_.clear();
}

void SweepEngine::SetExtrapolatedConnexions(std::span<const int> connexions) {
  // Setting the same list again keeps the computed surfaces. The comparison minds the order, so 2,
  // 1 after 1, 2 counts as a change.
  if (std::ranges::equal(connexions, connexions_)) return;
  surfaces_.reset();
  connexions_.assign(connexions.begin(), connexions.end());
}

void SweepEngine::SetMasterProfile(const VekFrFCompositeCurve& profile) {
  // Comes first because it may throw, and a refused profile then leaves every result in place.
  kind_.ReplaceProfile(profile);
  DropSections();
}

const SweepPath& SweepEngine::GetPath() {
  if (path_) return *path_;
  if (!frame_) frame_ = kind_.MakeDefaultFrame();
  if (!frame_ && !given_guide_) {
    VekThrow<VekGeoOpInError>("GeoOpInSweepNoSpine", "the sweep has neither a guide nor a moving frame");
  }
  if (!frame_) {
    frame_ = CreateMovingFrame(*given_guide_, {.multiple_viewing_directions = settings_.multiple_viewing_directions});
  }
  // A sweep without a spine runs on an ortho frame of its guide, whatever `frame_` holds; only
  // without a given guide does it fall back on `frame_`.
  VekRef<const VekFrFMovingFrame> frame = kind_.HasSpine() || !given_guide_
                                              ? frame_
                                              : VekRef<const VekFrFMovingFrame>(CreateOrthoMovingFrame(*given_guide_));
  // The angle is only ever raised, and on a new frame, since the given one is const. With 0.5 in
  // the settings, a frame at 0.1 is replaced by one at 0.5, while a frame at 0.7 stays.
  if (settings_.smooth_angle > frame->GetDescription().smooth_angle) {
    const VekFrFMovingFrameRef smoothed = CreateMovingFrame(*frame);
    smoothed->SetSmoothAngle(settings_.smooth_angle);
    frame = smoothed;
  }
  path_ = std::make_unique<SweepPath>(given_guide_ ? *given_guide_ : frame->GetCompositeCurve(), *frame);
  return *path_;
}

const SectionFunction& SweepEngine::GetSections() {
  if (!sections_) {
    const VekFactoryScope scope(factory_);
    sections_ = kind_.MakeSections(GetPath(), settings_);
  }
  return *sections_;
}

const VekFrFMovingFrame* SweepEngine::GetMovingFrame() { return kind_.HasSpine() ? &GetPath().GetFrame() : nullptr; }

const VekFrFCompositeCurve& SweepEngine::GetMasterGuide() {
  if (swapped_guide_) return *swapped_guide_;
  return given_guide_ ? *given_guide_ : GetPath().GetGuide();
}

/// Where the master profile lies. A computed one is the first section that has no arc of no length.
SweepPlace SweepEngine::FindProfilePlace() {
  const SweepPath& path = GetPath();
  const SectionFunction& sections = GetSections();
  if (sections.GetProfile()) return path.AtW(sections.GetProfileW());
  const VekFrFCompositeCurve& guide = path.GetGuide();
  // Ten times the resolution leaves a margin, so `CreateCurve`, which tests with one, cannot take
  // an accepted arc for a point.
  const auto is_point = [&](const VekNurbsCurveData& arc) { return IsPoint(arc, 10 * factory_.GetResolution()); };
  for (int index = 0; index < guide.GetNbCurves(); ++index) {
    const VekFrFArc& arc = guide.GetArc(index);
    // Ends and middle come before the quarters: an arc from 0 to 8 is tried at 0, 4, 2 and 6. One
    // collapsed arc is enough to reject a place.
    for (double fraction : {0.0, 0.5, 0.25, 0.75}) {
      const SweepPlace place = path.AtGuide({index, std::lerp(arc.GetStart(), arc.GetEnd(), fraction)});
      if (std::ranges::none_of(sections.Eval(place), is_point)) return place;
    }
  }
  VekThrow<VekGeoOpInError>("GeoOpInSweepInvalidSection", "an arc of the section is a point all along the guide");
}

const VekFrFCompositeCurve& SweepEngine::GetMasterProfile() {
  if (const VekFrFCompositeCurve* given = GetSections().GetProfile()) return *given;
  if (made_profile_) return *made_profile_;
  const VekFactoryScope scope(factory_);
  const Section section = GetSections().Eval(FindProfilePlace());
  std::vector<VekFrFArc> arcs;
  for (const VekNurbsCurveData& arc : section) arcs.push_back(VekFrFArc::Of(*CreateCurve(factory_, arc)));
  const bool is_closed = arcs.front().GetStartPoint().DistanceTo(arcs.back().GetEndPoint()) <= factory_.GetResolution();
  made_profile_ = CreateCompositeCurve(std::move(arcs), is_closed);
  return *made_profile_;
}

VekMathAxis SweepEngine::GetProfileAxis() {
  if (const auto* carried = dynamic_cast<const CarriedSection*>(&GetSections())) return carried->GetProfileAxis();
  return GetSections().GetAxis(GetPath(), FindProfilePlace());
}

VekMathAxis SweepEngine::GetFrame(double w, int arc) { return GetSections().GetAxis(GetPath(), GetPath().AtW(w, arc)); }

VekMathTransformation SweepEngine::GetTransformation(double w, int arc) {
  // Carried sections know their own motion. For computed ones it is the map between two frames,
  // from the one at the profile's place to the one at w.
  const auto* carried = dynamic_cast<const CarriedSection*>(&GetSections());
  if (carried) return carried->GetMotion(GetPath().AtW(w, arc));
  return VekMathTransformation::AxisToAxis(GetProfileAxis(), GetFrame(w, arc));
}

std::vector<VekCurve*> SweepEngine::CreateProfileCurves(double w) {
  const SweepPlace place = GetPath().AtW(w);
  const Section section = GetSections().Eval(place);
  const auto* carried = dynamic_cast<const CarriedSection*>(&GetSections());
  VekFactoryScope scope(factory_);
  std::vector<VekCurve*> curves;
  for (int arc = 0; arc < std::ssize(section); ++arc) {
    // A moved copy keeps its kind, but cannot run the other way.
    const VekFrFArc* given = carried ? &carried->GetProfile()->GetArc(arc) : nullptr;
    // A section shrunk to a point goes through `CreateCurve` as well, which keeps it as a
    // degenerate spline.
    const bool is_moved = given && given->orientation > 0 && !IsPoint(section[arc], factory_.GetResolution());
    curves.push_back(is_moved ? CreateMovedCurve(factory_, *given, carried->GetMotion(place))
                              : CreateCurve(factory_, section[arc]));
  }
  // Nothing is kept until all curves exist, so a throw halfway keeps none of them.
  for (VekCurve* curve : curves) scope.Keep(curve);
  return curves;
}

std::vector<double> SweepEngine::GetNonC2Parameters() {
  const SweepPath& path = GetPath();
  std::vector<double> found;
  for (int index = 0; index < path.GetGuide().GetNbCurves(); ++index) {
    const VekFrFArc& arc = path.GetGuide().GetArc(index);
    std::vector<VekKnot> breaks = arc.curve->GetInnerKnots(arc.limits);
    GetSections().AddBreaks(index, breaks);
    for (const VekKnot& knot : breaks) {
      // Below 2 the second derivative jumps. A knot reported by both the guide and the sections is
      // listed twice.
      if (knot.continuity < 2) found.push_back(path.ToW(path.AtGuide({index, knot.param})));
    }
  }
  // Needed because w falls along the guide where it runs against the spine.
  std::ranges::sort(found);
  return found;
}

void SweepEngine::Run() {
  if (surfaces_) return;
  const VekFactoryScope scope(factory_);
  const SweepContext context{factory_, settings_, GetPath(), GetSections(), GetMasterProfile(), kind_.HasSpine()};
  const VekFrFCompositeCurve& master = GetMasterGuide();
  // Built aside and stored only when complete, so an interruption or another throw leaves
  // `surfaces_` null and the next call starts afresh.
  auto grid = std::make_unique<SheetGrid>(context, master);
  for (GuideStretch& stretch : MatchStretches(context.path.GetGuide(), master, connexions_)) {
    // A strip keeps a reference to its context, so it gets the grid's and not the local one, which
    // ends with this call.
    grid->strips.push_back(std::make_unique<Strip>(grid->context, std::move(stretch)));
    grid->sheets.push_back(MakeSheets(*grid->strips.back()));
    if (settings_.progress && !settings_.progress->SetProgress(grid->strips.size(), grid->guide.GetNbCurves())) {
      VekThrow<VekGeoOpInError>("GeoOpInInterrupted", "the sweep was interrupted");
    }
  }
  surfaces_ = std::move(grid);
}

// Null is a valid answer and means that the arc sweeps no area.
const VekExtrudedSweepSurface* SweepEngine::GetSurface(int guide_arc, int profile_arc) const {
  if (!surfaces_) VekThrow<VekGeoOpInError>("GeoOpInSweepNotRun", "the surfaces of a sweep are asked before it ran");
  RequireIndex(guide_arc, surfaces_->sheets.size(), "guide arc");
  RequireIndex(profile_arc, surfaces_->sheets[guide_arc].size(), "profile arc");
  return surfaces_->sheets[guide_arc][profile_arc].get();
}

std::unique_ptr<VekFrFSweepChecker> SweepEngine::CreateChecker() {
  // The checker calls back for the grid, so it triggers the run itself and sees a new grid after a
  // setter dropped the old one. The engine must outlive it.
  return CreateSheetChecker([this]() -> const SheetGrid& {
    Run();
    return *surfaces_;
  });
}

}  // namespace vek::freeform
