#include <korvex/blend/blend_curve.h>
#include <korvex/curve/smoothify.h>
#include <korvex/services/operator_ids.h>
#include <vek/base/error.h>
#include <vek/base/levels.h>
#include <vek/freeform/blend/blend_curve.h>
#include <vek/geometry/curves/curve.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/operators/length.h>
#include <vek/geometry/points.h>
#include <vek/modeling/builders/top_wire.h>
#include <vek/occt/debug_save.h>
#include <vek/topology/journal/journal.h>
#include <vek/topology/journal/journal_tools.h>
#include <vek/topology/topology.h>

#include <array>
#include <optional>

#include "blend/blend_curve_inputs.h"

using namespace korvex::blend;

namespace {

/// What one side knows: its inputs, their decoding, and where its point lies. A reset optional is stale.
struct BlendSide {
  VekRef<VekBody> wire;
  VekRef<VekBody> point;
  int factor = 1;
  int parallel_extremity = 0;
  std::optional<std::vector<WireCurve>> curves;
  VekRef<const VekVertex> vertex;
  std::optional<std::vector<WireLocation>> locations;
  int chosen = -1;

  const WireLocation* GetChosen() const { return chosen < 0 ? nullptr : &(*locations)[chosen]; }
  const WireCurve& GetCurve(const WireLocation& at) const { return (*curves)[at.curve]; }
};

class VekTopologicalBlendCurveCx2 final : public VekTopologicalBlendCurve {
 public:
  VEK_META_CLASS(VekTopologicalBlendCurveCx2, VekTopologicalBlendCurve);

  VekTopologicalBlendCurveCx2(VekGeoFactory* factory, const VekTopData* top_data, VekBodyFreezeMode freeze_mode,
                              std::array<VekBody*, 4> bodies)
      : VekTopologicalBlendCurve(factory, top_data, freeze_mode),
        blend_(VekTarnCreateBlendCurve(*factory, nullptr, 0, nullptr, 0)) {
    for (int s = 0; s < 2; ++s) {
      sides_[s].wire = bodies[2 * s];
      sides_[s].point = bodies[2 * s + 1];
    }
    // From this level a run reports into a journal of the operator's own, whose items it moves into the caller's at
    // its end; below it, straight into the caller's.
    if (GetJournal() && GetLevel() >= VekNoxVersionLevel_TopOperator_UseLocalJournalInMasterJournal)
      local_journal_ = std::make_unique<VekNoxJournalList>();
  }

  void SetWire(int side, VekBody* wire) override {
    BlendSide& s = At(side);
    s.wire = wire;
    s.curves.reset();
  }

  void SetPoint(int side, VekBody* point) override {
    BlendSide& s = At(side);
    s.point = point;
    s.vertex = nullptr;
  }

  int SetSideOption(int side, int continuity) override {
    At(side);
    compute_needed_ = true;
    return blend_->SetContinuity(side, continuity);
  }

  void SetOrientation(int side, int orientation) override {
    BlendSide& s = At(side);
    s.factor = orientation;
    settings_changed_ = true;
    // At a junction the orientation chooses the curve that the blend continues: choose again on the next run, or it
    // would leave the curve chosen before backwards, along the wire itself.
    if (s.locations && s.locations->size() > 1) s.chosen = -1;
  }

  void ComputeOrientation(int side, int* orientation) override {
    BlendSide& s = At(side);
    PrepareSide(side - 1);
    const WireLocation* at = s.GetChosen();
    if (!at) return;
    double before = 0;
    double after = 0;
    for (int i = 0; i < std::ssize(*s.curves); ++i) {
      const WireCurve& curve = (*s.curves)[i];
      if (i != at->curve) {
        (i < at->curve ? before : after) += VekCrvLength(*curve.curve, curve.limits);
        continue;
      }
      const double low = VekCrvLength(*curve.curve, {curve.limits.low, at->param});
      const double high = VekCrvLength(*curve.curve, {at->param, curve.limits.high});
      before += curve.orientation > 0 ? low : high;
      after += curve.orientation > 0 ? high : low;
    }
    const int computed = before > after ? 1 : -1;
    if (orientation) *orientation = computed;
    SetOrientation(side, computed);  // at a junction, it chooses between the two curves again
  }

  int SetSideValue1(int side, double tension) override {
    At(side);
    compute_needed_ = true;
    return blend_->SetTension(side, tension);
  }

  int SetSideValue2(int side, double tension) override {
    At(side);
    compute_needed_ = true;
    return blend_->SetCurvatureTension(side, tension);
  }

  void SetParallelExtremity(int side, int option) override {
    At(side).parallel_extremity = option;
    settings_changed_ = true;
  }

 private:
  BlendSide& At(int side) {
    if (side != 1 && side != 2) VekThrowInput(VekKorvexInputError::kWrongTopology, {"Side"});
    return sides_[side - 1];
  }

  void RequireDefinitionOfInputAndOutputObjects() override {
    for (const BlendSide& s : sides_) AddInputBody(s.wire, VekTopCheckJournalType::kCarried);
    for (const BlendSide& s : sides_) AddInputBody(s.point, VekTopCheckJournalType::kSource);
  }

  /// Decodes what is stale on side `s` (from 0), locates its point and hands the chosen curve to the engine.
  void PrepareSide(int s) {
    BlendSide& side = sides_[s];
    if (!side.curves) {
      side.curves = DecodeWire(side.wire);
      side.locations.reset();
    }
    if (!side.vertex) {
      side.vertex = &DecodeVertex(side.point);
      side.locations.reset();
    }
    if (!side.locations) {
      side.locations = LocatePointOnWire(Factory(), *side.curves, *side.vertex);
      if (side.locations->empty()) {
        side.locations.reset();
        VekThrow<VekTopOpInError>("TopOpInPtNotLyingOnWire", VekText("the point of side ", s + 1, " is off its wire"),
                                  36);
      }
      side.chosen = -1;
    }
    if (side.chosen >= 0) return;
    if (side.locations->size() == 1) {
      side.chosen = 0;
    } else if (side.factor == 1 || side.factor == -1) {
      // At a junction: the side's own index with +1, the other curve with -1.
      side.chosen = side.factor == 1 ? s : 1 - s;
    } else {
      return;
    }
    const WireLocation& at = *side.GetChosen();
    blend_->SetCurve(s + 1, side.GetCurve(at).curve.Get(), at.curve + 1, at.param);
    settings_changed_ = true;
  }

  int RunOperator() override {
    if (!GetFactory()) {
      VekNoxnull();
      return 99;
    }
    PrepareSide(0);
    PrepareSide(1);
    if (settings_changed_) {
      for (int s = 0; s < 2; ++s) {
        const WireLocation* at = sides_[s].GetChosen();
        if (!at) continue;
        // A factor other than +1 or -1 makes the engine throw.
        const int orientation = sides_[s].GetCurve(*at).orientation * sides_[s].factor;
        blend_->SetOrientation(s + 1, static_cast<VekOrientation>(orientation));
      }
      compute_needed_ = true;
      settings_changed_ = false;
    }
    if (compute_needed_) {
      if (blend_->Compute() != VekBlendCurve::kSuccess) {
        VekNoxnull();
        return Refuse(-999, "TopOpInBlendCurveNoCurve", blend_->GetFailure());
      }
      // What the local journal still holds is of a run that failed: it speaks of no result.
      if (local_journal_) local_journal_->Clear();
      ReplaceResultWire(BuildWire());
      compute_needed_ = false;
      // Every run that computes has items to move, not only the first.
      local_journal_pending_ = local_journal_ != nullptr;
    }
    MoveLocalJournal();
    SetResult(result_);
    if (const auto debug = VekCX_NNox::GetDebug("ResultatBlendCurve")) {
      debug->Save(
          {sides_[0].wire.Get(), sides_[1].wire.Get(), sides_[0].point.Get(), sides_[1].point.Get(), result_.Get()});
    }
    return 0;
  }

  /// Where the run reports: the local journal when there is one, else the caller's.
  VekNoxJournalList* ReportJournal() const { return local_journal_ ? local_journal_.get() : GetJournal(); }

  void MoveLocalJournal() {
    VekNoxJournalList* journal = GetJournal();
    if (!local_journal_pending_ || !journal || journal == local_journal_.get()) return;
    VekTopJournalTools::MoveItemJournal(*local_journal_, *journal);
    local_journal_pending_ = false;
  }

  /// The body of the new wire: the blend curve, joined to the cut input wires where a side asks for it.
  VekBody& BuildWire() {
    VekGeoFactory& factory = Factory();
    VekNoxJournalList* journal = ReportJournal();
    VekBody* wire = VekCreateWire(factory, GetTopData().WithoutJournal(),
                                  {VekSpanOf(*blend_->GetResult(), blend_->GetResultLimits())});
    if (!sides_[0].parallel_extremity && !sides_[1].parallel_extremity) {
      if (journal) {
        for (const BlendSide& s : sides_) ReportWire(*s.wire, [&](auto cell, auto) { journal->ReportDeletion(cell); });
        ReportWire(*wire, [&](auto cell, auto info) { journal->ReportCreation({}, cell, info); });
      }
      return *wire;
    }
    if (journal) ReportWire(*wire, [&](auto cell, auto info) { journal->ReportCreation({}, cell, info); });
    std::array<VekPoint*, 2> points = {};
    std::array<int, 2> indices = {};
    for (int s = 0; s < 2; ++s) {
      const WireLocation* at = sides_[s].GetChosen();
      if (!sides_[s].parallel_extremity || !at) continue;
      points[s] = factory.CreateCartesianPoint(sides_[s].GetCurve(*at).curve->EvalPoint(at->param));
      indices[s] = at->curve + 1;
    }
    const auto reference = [&](int s) { return points[s] ? sides_[s].wire.Get() : nullptr; };
    VekBody* smooth = nullptr;
    const VekTopData top_data = GetTopData().WithJournal(journal);
    VekSmoothify(&factory, &top_data, wire, reference(0), indices[0], points[0], reference(1), indices[1], points[1],
                 smooth, 1, 1);
    if (!smooth) VekThrow<VekTopOpIntError>("TopOpIntEmptyResult", "the curve could not be joined to its wires");
    return *smooth;
  }

  /// Calls `report(cell, info)` for each edge of a wire body, and for the ends of each edge with the infos 1 and 2.
  template <class Report>
  static void ReportWire(const VekBody& body, Report report) {
    for (const VekEdge* edge : body.GetEdges()) {
      report(edge, VekNoxJournalList::Info{});
      report(edge->GetStartVertex(), VekNoxJournalList::Info{VekNoxJournalInfo(1)});
      report(edge->GetEndVertex(), VekNoxJournalList::Info{VekNoxJournalInfo(2)});
    }
  }

  /// Moves the new wire into the result body, in place of the wire of an earlier run.
  void ReplaceResultWire(VekBody& wire) {
    VekGeoFactory& factory = Factory();
    if (!result_) result_ = VekBody::Create(factory);
    VekBody& result = *result_;
    const bool frozen = result.IsFrozen();
    result.Unfreeze();
    for (VekDomain* old : result.GetDomains()) result.RemoveDomain(*old);
    for (VekDomain* domain : wire.GetDomains()) result.AddDomain(*domain);
    factory.Remove(&wire);
    if (frozen) result.Freeze();
    if (VekNoxJournalList* journal = ReportJournal()) {
      for (const BlendSide& s : sides_) journal->ReportCopy(s.wire.Get(), &result, VekJournalItemType::kSharingCopy);
      for (const BlendSide& s : sides_) journal->ReportCopy(s.point.Get(), &result, VekJournalItemType::kCopy);
    }
  }

  std::array<BlendSide, 2> sides_;
  std::unique_ptr<VekBlendCurve> blend_;
  VekRef<VekBody> result_;
  std::unique_ptr<VekNoxJournalList> local_journal_;
  bool local_journal_pending_ = false;
  bool settings_changed_ = true;
  bool compute_needed_ = false;
};

bool HasAll(VekGeoFactory* factory, const std::array<VekBody*, 4>& bodies) {
  if (!factory) VekThrowInput(VekKorvexInputError::kNullInput, {"VekTopologicalBlendCurve", "VekGeoFactory"});
  for (const VekBody* body : bodies) {
    if (!body) VekThrowInput(VekKorvexInputError::kNullInput, {"VekTopologicalBlendCurve", "VekBody"});
  }
  return true;
}

}  // namespace

const VekString* VekTopologicalBlendCurve::GetDefaultOperatorId() {
  return VekGetOperatorId(VekKorvexOperatorId::kVekTopologicalBlendCurve);
}

VekTopologicalBlendCurve* VekCreateTopologicalBlendCurve(VekGeoFactory* factory, VekTopData* top_data,
                                                         VekBody* first_wire, VekBody* first_point,
                                                         VekBody* second_wire, VekBody* second_point) {
  const std::array bodies = {first_wire, first_point, second_wire, second_point};
  HasAll(factory, bodies);
  return new VekTopologicalBlendCurveCx2(factory, top_data, VekBodyFreezeMode::kOn, bodies);
}

VekTopologicalBlendCurve* CreateTopologicalBlendCurve(VekGeoFactory* factory, VekBody* first_wire, VekBody* first_point,
                                                      VekBody* second_wire, VekBody* second_point, VekBody*,
                                                      VekBodyFreezeMode freeze_mode, VekNoxJournalList* journal,
                                                      int skill) {
  const std::array bodies = {first_wire, first_point, second_wire, second_point};
  HasAll(factory, bodies);
  const VekTopData top_data = VekTopData().WithJournal(journal);
  auto blend = std::make_unique<VekTopologicalBlendCurveCx2>(factory, &top_data, freeze_mode, bodies);
  if (skill == 0) blend->Run();
  return blend.release();
}

void Remove(VekTopologicalBlendCurve*& blend) {
  delete blend;
  blend = nullptr;
}
