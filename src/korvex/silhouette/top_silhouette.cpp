#include <korvex/services/operator_ids.h>
#include <korvex/silhouette/top_silhouette.h>
#include <vek/base/error.h>

#include "silhouette/silhouette_impl.h"

using namespace korvex::silhouette;

VekTopSilhouette::VekTopSilhouette(VekGeoFactory& factory, const VekTopData& top_data,
                                   const std::vector<const VekBody*>& bodies)
    : VekTopOperator(factory, top_data), impl_(std::make_unique<VekTopSilhouetteImpl>(bodies)) {}

VekTopSilhouette::~VekTopSilhouette() = default;

void VekTopSilhouette::SetProjectionScreenForShadows(const VekMathPlane& plane, unsigned char reverse_side,
                                                     unsigned char external_only) {
  SilhouetteSettings& settings = impl_->Settings();
  settings.screen_plane = plane;
  settings.screen_view_side = reverse_side ? -1 : 1;
  if (external_only) settings.external_only = true;
}

void VekTopSilhouette::SetViewPoint(const VekMathPoint& point) {
  impl_->Settings().view_mode = ViewMode::kConical;
  impl_->Settings().view_point = point;
}

void VekTopSilhouette::SetViewDirection(const VekMathDirection& direction) {
  impl_->Settings().view_mode = ViewMode::kCylindrical;
  impl_->Settings().view_direction = direction;
}

const VekString* VekTopSilhouette::GetDefaultOperatorId() {
  return VekGetOperatorId(VekKorvexOperatorId::kTopSilhouette);
}

int VekTopSilhouette::RunOperator() {
  SetResult(impl_->Run(Factory(), GetTopData()));
  return 0;
}

void VekTopSilhouette::RequireDefinitionOfInputAndOutputObjects() {
  for (const VekBody* body : impl_->GetInputBodies()) AddInputBody(body);
}

VekTopSilhouette* VekCreateTopSilhouette(VekGeoFactory* factory, const VekTopData* top_data,
                                         const std::vector<const VekBody*>& bodies) {
  bool given = factory && top_data && !bodies.empty();
  for (const VekBody* body : bodies) given = given && body;
  if (!given)
    VekThrow<VekTopOpInError>("TopOpInInvalidInternalData", "a silhouette needs a factory, top data and bodies");
  return new VekTopSilhouette(*factory, *top_data, bodies);
}
