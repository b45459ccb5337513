/*
 * Hatches one face by flattening it to a (u, v) polygon and running a 2D hatch engine on that.
 * Polygon and engine are built by the first run that needs them and kept in a fine or a coarse
 * slot, so later runs reuse them. The border strip is stored apart from the slots and passed on to
 * each engine, whether the engine was built before or after the strip was set. An optional monitor
 * is told when a run begins and ends.
 */
#include <korvex/hatching/hatch_face.h>
#include <vek/base/error.h>
#include <vek/base/scope_exit.h>
#include <vek/geometry/factory.h>
#include <vek/topology/face.h>
#include <vek/topology/replay/attribute_replay.h>

#include "hatching/face_polygon.h"
#include "hatching/hatch_results.h"

using namespace korvex::hatching;

namespace {

bool IsEmpty(VekTarnHatchPattern& pattern) {
  pattern.Begin();
  return pattern.End();
}

}  // namespace

struct VekHatchFaceOperator::Mode {
  Mode(VekPolyPolygon2D outline, double outline_sag, double least_length)
      : sag(outline_sag), polygon(std::move(outline)), engine(polygon, least_length) {}

  double sag;
  // Must stay declared before the engine, which is built from this member; the outline argument
  // has been moved from by then.
  VekPolyPolygon2D polygon;
  VekPolyHatchOper2D engine;
};

VekHatchFaceOperator::VekHatchFaceOperator(VekFace& face, VekSoftwareConfiguration* configuration,
                                           const VekTolerance& tolerance)
    : face_(&face), configuration_(configuration), tolerance_(tolerance) {}

// Defined here, where Mode is complete, because the slots' unique_ptr must be able to delete it.
VekHatchFaceOperator::~VekHatchFaceOperator() = default;

VekStatus VekHatchFaceOperator::Run(VekTarnHatchPattern& pattern, VekTarnHatchFaceResult*& result, double angle,
                                    double scale) {
  result = nullptr;
  run_ = {&pattern, angle, scale};
  // Clears the run on every way out, exceptions included, so that no pointer to the caller's
  // pattern or to the result stays behind.
  const VekScopeExit leave([this] { run_ = {}; });
  VekechBehavior* monitor = VekechSetup::IsPlaybackActivated() ? HasTavrinExtension(1) : nullptr;
  if (monitor) monitor->Send(VekechFlux::kBegin, this);
  std::unique_ptr<VekTarnHatchFaceResult> hatched;
  const VekStatus status = ApplyHatchPattern(hatched);
  // The result is reachable through run_ during the end message while hatched still owns it; the
  // caller takes ownership only afterwards.
  run_.result = hatched.get();
  if (monitor) monitor->Send(VekechFlux::kEnd, this);
  result = hatched.release();
  return status;
}

VekStatus VekHatchFaceOperator::ApplyHatchPattern(std::unique_ptr<VekTarnHatchFaceResult>& result) {
  Mode* mode = FindOrBuildMode();
  if (!mode) return kVekFail;
  VekHatchPatternBridge2D bridge(*run_.pattern);
  std::unique_ptr<VekPolyHatchResult2D> hatched;
  mode->engine.SetMultiTasksMode(uses_several_tasks_);
  const VekStatus status = mode->engine.Hatch(bridge, run_.angle, run_.scale, hatched);
  if (hatched) {
    result = CreateHatchFaceResult(std::move(*hatched));
  } else if (VekSucceeded(status) && IsEmpty(*run_.pattern) && mode->engine.GetOffsetPolygon()) {
    // A pattern without line family along a strip draws the strip's inner outline.
    result = CreateStripOutlineResult(*mode->engine.GetOffsetPolygon(), tolerance_);
  }
  return status;
}

// A failure is not kept: the next run tries again.
VekHatchFaceOperator::Mode* VekHatchFaceOperator::FindOrBuildMode() {
  std::unique_ptr<Mode>& mode = modes_[approximates_];
  if (mode || !face_->GetContainer()) return mode.get();
  const double sag = approximates_ ? tolerance_.CoarseLength() : tolerance_.Resolution();
  VekCatch(
      [&] { mode = std::make_unique<Mode>(BuildPolygonFace(*face_, sag, tolerance_), sag, tolerance_.SmallLength()); });
  // A strip defined before this mode existed is applied now; modes already built received it when
  // it was set.
  if (mode) ApplyStrip(*mode);
  return mode.get();
}

void VekHatchFaceOperator::ApplyStrip(Mode& mode) const {
  if (!strip_.is_defined) return mode.engine.UnsetLimitingBorderStrip();
  mode.engine.DefineALimitingBorderStrip(strip_.width, strip_.is_rounded ? &mode.sag : nullptr);
}

void VekHatchFaceOperator::DefineALimitingBorderStrip(double width, unsigned char rounded) {
  strip_ = {width, true, rounded != 0};
  for (const std::unique_ptr<Mode>& mode : modes_) {
    if (mode) ApplyStrip(*mode);
  }
}

void VekHatchFaceOperator::UnsetLimitingBorderStrip() {
  // The width stays, so GetWidthFromBoundary still reports the last one while returning 0.
  strip_.is_defined = strip_.is_rounded = false;
  for (const std::unique_ptr<Mode>& mode : modes_) {
    if (mode) ApplyStrip(*mode);
  }
}

void VekHatchFaceOperator::SetTavrinExtension(VekechBehavior* extension, unsigned char release) {
  if (extension && extension_) VekNoxnull();
  if (extension) extension_ = extension;
  // This ends the operator's life, so it must come from new and must not be touched after such a
  // call.
  if (release == 1) delete this;
}

VekechBehavior* VekHatchFaceOperator::HasTavrinExtension(unsigned char create) {
  // With create at 0 this only looks; otherwise a missing extension is made and the operator
  // announced to it.
  if (extension_ || !create) return extension_;
  extension_ = VekechHandle::CreateBehavior("HatchFace");
  if (extension_) extension_->Send(VekechFlux::kCreate, this);
  return extension_;
}

unsigned char VekHatchFaceOperator::GetWidthFromBoundary(double& width, unsigned char& rounded) const {
  width = strip_.width;
  rounded = strip_.is_rounded;
  return strip_.is_defined;
}

VekTarnHatchPattern* VekHatchFaceOperator::GetHatchingParameters(double& angle, double& scale) const {
  angle = run_.angle;
  scale = run_.scale;
  return run_.pattern;
}

const VekPolyPolygon2D* VekHatchFaceOperator::GetFacePolygon2D() const {
  // Null until a run has built the mode now selected; asking does not build it.
  return modes_[approximates_] ? &modes_[approximates_]->polygon : nullptr;
}

const VekPolyPolygon2D* VekHatchFaceOperator::GetOffsetPolygon2D() const {
  return modes_[approximates_] ? modes_[approximates_]->engine.GetOffsetPolygon() : nullptr;
}

// The caller owns the operator. A face without container gets a default tolerance, but its runs
// return kVekFail as long as it has none, since FindOrBuildMode then builds nothing.
VekTarnHatchFaceOperator* VekCreateHatchFaceOperatorBridge(VekFace* face, VekSoftwareConfiguration* configuration) {
  if (!face) return nullptr;
  return new VekHatchFaceOperator(*face, configuration,
                                  face->GetContainer() ? face->GetContainer()->GetTolerance() : VekTolerance());
}
