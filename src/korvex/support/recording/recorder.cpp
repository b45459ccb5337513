/*
 * Collects what the generator reports about its settings and its run, for the extension to put
 * into a set. A new setting overwrites the one before, and a new result replaces the outputs. The
 * extension hears of the start and the end of each run.
 */
#include "support/recording/recorder.h"

#include "support/holds.h"

namespace korvex::support {

VekAdMfgVolSupportGeneratorRecorder::VekAdMfgVolSupportGeneratorRecorder(VekAdMfgVolSupportGeneratorImpl& generator,
                                                                         VekechExt& extension)
    : generator_(generator), extension_(extension) {
  generator.SetObserver(this);
}

VekStatus VekAdMfgVolSupportGeneratorRecorder::WriteOutputs(VekechSet& set) const {
  set.Put(OutputAttribute(), outputs_);
  return kVekOk;
}

// A mesh is recorded as a body made from it, so both kinds of input share one attribute. Null
// clears the part.
void VekAdMfgVolSupportGeneratorRecorder::OnInputMesh(VekIPolyMesh* mesh) {
  const VekRef<VekPolyBody> body = mesh ? VekPolyBody::NewNative() : nullptr;
  if (body) body->MakeFace(*mesh);
  OnInputBody(body);
}

void VekAdMfgVolSupportGeneratorRecorder::OnInputBody(VekPolyBody* body) {
  inputs_.part = body ? VekechBodies{body} : VekechBodies();
}

void VekAdMfgVolSupportGeneratorRecorder::OnPlane(const VekMathPlane* plane) {
  // Unlike a null body, a null plane leaves the last values in place.
  if (!plane) return;
  inputs_.plane_center = plane->GetOrigin();
  inputs_.plane_normal = plane->GetNormal();
}

// Two corners cannot say "empty", so such a box is recorded as the one that it stands for.
void VekAdMfgVolSupportGeneratorRecorder::OnMinimumBox(const VekMathBox2D& box) {
  const VekMathBox2D meant = box.IsEmpty() ? VekMathBox2D(0, kDefaultMinimumWidth, 0, kDefaultMinimumWidth) : box;
  inputs_.minimum_box_low = {meant.GetLow().x, meant.GetLow().y, 0};
  inputs_.minimum_box_high = {meant.GetHigh().x, meant.GetHigh().y, 0};
}

void VekAdMfgVolSupportGeneratorRecorder::OnRun(double bottom_limit_angle, double top_limit_angle) {
  inputs_.bottom_limit_angle = bottom_limit_angle;
  inputs_.top_limit_angle = top_limit_angle;
  generator_.RepeatSettings();
}

// Whatever the caller's list held before is no output of this run.
void VekAdMfgVolSupportGeneratorRecorder::OnResult(VekListPtrVekAdMfgVolSupportDomain& domains) {
  outputs_.clear();
  // Positions count from 1 and the run's domains are the last ones: with 5 in the list and 2
  // appended, this takes 4 and 5.
  for (int position = domains.Size() - generator_.GetNbAppended() + 1; position <= domains.Size(); ++position) {
    VekAdMfgVolSupportDomain& domain = *domains[position];
    for (VekPolyBody* body : {domain.GetVolume(), domain.GetTopSurface(), domain.GetBottomSurface()}) {
      if (body) outputs_.push_back(TakeOver(body));
    }
  }
}

void VekAdMfgVolSupportGeneratorRecorder::OnRunBegin() { extension_.Send(VekechFlux::kBegin); }

void VekAdMfgVolSupportGeneratorRecorder::OnRunEnd() {
  // On kEnd the extension calls WriteOutputs. If it were published before that, the set would lack
  // the outputs of this run.
  extension_.Send(VekechFlux::kEnd);
  VekechHandle::Publish(extension_);
}

}  // namespace korvex::support
