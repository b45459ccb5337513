#include <korvex/fill/extract_comb.h>
#include <korvex/wire/composite_curve_creator.h>
#include <vek/base/error.h>
#include <vek/geometry/factory.h>
#include <vek/topology/topology.h>

VekExtractComb::VekExtractComb(VekGeoFactory* factory, const VekTopData* top_data, const VekBody* wire,
                               const VekBody* support)
    : VekTopOperator(factory, top_data), wire_(wire), support_(support) {
  if (!wire) VekThrowInput(VekKorvexInputError::kNullInput, {"VekExtractComb", "VekBody"});
  const VekTopData plain = GetTopData().WithJournal(nullptr);
  curve_ = CreateKVXCompositeCurve(factory, &plain, wire, support);
  if (!curve_) VekThrow<VekTopOpIntError>("TopOpIntBadGeometry", "the wire gives no composite curve");
}

VekExtractComb::~VekExtractComb() = default;

std::unique_ptr<VekFrFCombMF> VekExtractComb::GetComb() { return std::move(comb_); }

int VekExtractComb::RunOperator() {
  const double tolerance = 0.05 * Factory().GetResolution();
  const bool on_support = support_ && curve_->HasSupport();
  if (on_support && continuity_ >= 1 && curve_->GetNbCurves() > 1) {
    VekThrow<VekTopOpIntError>("TopOpIntBlendTopologicalBlendNotAvailable",
                               "the comb of a wire of several curves on a support is taken from the topological "
                               "blend, which this library does not offer yet");
  }
  if (on_support && continuity_ >= 1) {
    comb_ = std::make_unique<VekFrFCombMF>(ExtrapolCombMF(*curve_, comb_sign_, tolerance));
    return 0;
  }
  if (!tangent_vectors_) {
    VekThrow<VekTopOpInError>("TopOpInCombWithoutDirections",
                              "a wire without a support needs the corner vectors at its ends to make its comb");
  }
  comb_ = std::make_unique<VekFrFCombMF>(EstimerCombMF(*curve_, *tangent_vectors_, tolerance));
  return 0;
}
