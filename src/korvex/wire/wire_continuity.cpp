/*
 * Measures how the consecutive edges of a wire join: the gap, the angle between tangents and, in
 * one mode, the ratio of curvatures. A run fills junctions_, which the getters, the dumps and the
 * replay read through 1-based indices. The mode picks the path: the curvature difference goes
 * through a composite curve, the ratio through arcs taken straight from the edges. The loader at
 * the end rebuilds the operator from what WriteInput stored, so the two must change together.
 */
#include <korvex/services/korvex_factory.h>
#include <korvex/services/operator_ids.h>
#include <korvex/wire/composite_curve_creator.h>
#include <korvex/wire/wire_continuity.h>
#include <vek/base/output.h>
#include <vek/occt/debug_save.h>
#include <vek/topology/replay/loader.h>
#include <vek/topology/topology.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr short kStreamVersion = 1;
constexpr double kEqualCurvatureRatio = 0.98;
constexpr unsigned kInvalidGeometryNumber = 10;

// Angles are held, dumped and streamed in radians; only the getters for callers convert them to
// degrees.
class VekTopWireContinuityCx7 final : public VekTopWireContinuity {
 public:
  VEK_META_CLASS(VekTopWireContinuityCx7, VekTopWireContinuity);

  VekTopWireContinuityCx7(VekGeoFactory* factory, const VekTopData* top_data, const VekBody* wire)
      : VekTopWireContinuity(factory, top_data),
        wire_(wire),
        thresholds_(factory ? factory->GetTolerance() : VekGetDefaultTolerance()) {}

  void SetMeasureMode(int mode) override {
    // Any other value is ignored and the mode set before stays.
    if (mode == kCurvatureDifference || mode == kCurvatureRatio) mode_ = mode;
  }
  int GetMeasureMode() override { return mode_; }
  int NbVertex() override { return static_cast<int>(junctions_.size()); }

  // As in the other getters with a status, 0 means found and 1 means that the index has no
  // junction; the order is then -1.
  int GetGOrder(int index, int& order) override {
    const VekFrFJunction* junction = Find(index);
    order = junction ? static_cast<int>(junction->continuity) : -1;
    return junction ? 0 : 1;
  }
  int GetDeltaPt(int index, double& gap) override { return Get(index, &VekFrFJunction::gap, gap); }
  int GetDeltaTg(int index, double& angle) override {
    const int status = Get(index, &VekFrFJunction::angle, angle);
    angle = VekRadiansToDegrees(angle);
    return status;
  }
  int GetRatioCv(int index, double& ratio) override {
    ratio = 0;
    // Outside the ratio mode even a valid index gives status 1 and a ratio of 0.
    return mode_ == kCurvatureRatio ? Get(index, &VekFrFJunction::curvature_ratio, ratio) : 1;
  }
  int GetResult(int index) override {
    // This getter starts the run itself when none has succeeded. The other getters don't, and find
    // an empty list before a run.
    if (!HasSucceeded()) Run();
    int order = -1;
    GetGOrder(index, order);
    return order;
  }

  double GetDistanceThreshold() override { return thresholds_.distance; }
  double GetTangencyAngleThreshold() override { return VekRadiansToDegrees(thresholds_.angle); }
  double GetCurvatureThreshold() override {
    // The meaning changes with the mode: a ratio of curvatures in one, a threshold on their
    // difference in the other.
    return mode_ == kCurvatureRatio ? kEqualCurvatureRatio : thresholds_.curvature;
  }

  void WriteInput(VekNoxStream& stream) override {
    VekTopOperator::WriteInput(stream);
    stream.OpenWriteStreamHeader();
    stream.WriteShort(kStreamVersion, "iVersion");
    stream.WriteLong(mode_, "MeasureMode");
    stream.CloseWriteStreamHeader();
  }

  /// There is no result body: a replay compares the measures.
  void WriteOutput(VekNoxStream& stream) override {
    // ValidateOutput reads these values back in the same order. The curvature ratio is not
    // recorded, so a replay doesn't compare it.
    stream.WriteCount(junctions_.size(), "NbVertex");
    for (const VekFrFJunction& junction : junctions_) {
      stream.WriteShort(static_cast<short>(junction.continuity), "continuity");
      stream.WriteDouble(junction.gap, "DeltaPt");
      stream.WriteDouble(junction.angle, "DeltaTg");
    }
  }

  bool ValidateOutput(VekNoxStream& stream, VekNoxOutput& output, int) override {
    // With another count the records no longer pair up with the junctions, so nothing more is
    // read.
    if (stream.ReadCount("NbVertex") != NbVertex()) {
      output << "another number of vertices was recorded\n";
      return false;
    }
    bool is_equal = true;
    for (int index = 1; index <= NbVertex(); ++index) {
      const VekFrFJunction& junction = *Find(index);
      // All three values are read before any is judged, so that a mismatch doesn't leave the
      // stream out of step for the next vertex.
      const bool same_order = stream.ReadShort("continuity") == static_cast<short>(junction.continuity);
      const bool same_gap = std::abs(stream.ReadFinite("DeltaPt") - junction.gap) <= thresholds_.distance;
      const bool same_angle = std::abs(stream.ReadFinite("DeltaTg") - junction.angle) <= thresholds_.angle;
      if (same_order && same_gap && same_angle) continue;
      output << "another measure was recorded at vertex " << index << "\n";
      is_equal = false;
    }
    return is_equal;
  }

  void Dump(VekNoxOutput& output) override {
    output << " Wire         : #" << (wire_ ? wire_->GetPersistentTag() : 0) << "\n";
    output << " Measure mode : " << mode_ << "\n";
  }

  void DumpOutput(VekNoxOutput& output) override {
    output << "VekTopWireContinuityCx7::DumpOutput\n";
    for (int index = 1; index <= NbVertex(); ++index) {
      const VekFrFJunction& junction = *Find(index);
      output << " vertex " << index << " continuity: " << junction.continuity << " DeltaPt: " << junction.gap
             << " DeltaTg: " << junction.angle;
      if (mode_ == kCurvatureRatio) output << " RatioCv: " << junction.curvature_ratio;
      output << "\n";
    }
    output << "\n";
  }

 private:
  void RequireDefinitionOfInputAndOutputObjects() override { AddInputBody(wire_); }

  int RunOperator() override {
    // Clearing comes first, so that a run that throws or refuses leaves no measures of an earlier
    // one.
    junctions_.clear();
    const VekWire* wire = wire_ ? wire_->GetSingleWire() : nullptr;
    if (!wire || wire->GetNbEdges() == 0) {
      VekThrow<VekTopOpInError>("TopOpInWireContinuityInvalidBodyWire_ERR_6800", "the body is not one wire");
    }
    if (mode_ == kCurvatureRatio) return MeasureWithRatios(*wire);
    junctions_ = CreateKVXCompositeCurve(&GetTopData(), wire_)->GetJunctions(thresholds_);
    return 0;
  }

  int MeasureWithRatios(const VekWire& wire) {
    std::vector<VekFrFArc> arcs;
    for (const auto [edge, orientation] : wire.GetOrientedEdges()) {
      if (!edge->GetCurve()) {
        VekNoxnull();
        // Each earlier edge added one arc, so the size plus 1 is the number of this edge: with two
        // arcs stored, the third edge is named.
        return Refuse(1, "TopOpInInvalidGeometry",
                      VekText("edge ", arcs.size() + 1, " of the wire has no curve to measure"));
      }
      arcs.push_back(VekFrFArc::Of(*edge, orientation));
    }
    // The ratio threshold goes into a copy, which leaves the member as the other mode and the
    // getters use it.
    VekFrFContinuityThresholds thresholds = thresholds_;
    thresholds.curvature_ratio = kEqualCurvatureRatio;
    std::vector<VekFrFJunction> junctions = VekCurveGContinuity(arcs, wire.IsClosed(), thresholds);
    for (const VekFrFJunction& junction : junctions) {
      // One test covers three values, since a NaN or an infinity in any of them carries through
      // the sum.
      if (std::isfinite(junction.gap + junction.angle + junction.curvature_ratio)) continue;
      VekThrow<VekTopOpInError>("TopOpInInvalidGeometry", "a curve cannot be evaluated at its vertex",
                                kInvalidGeometryNumber);
    }
    // The member is filled only after every junction has passed, so a refused wire leaves it
    // empty.
    junctions_ = std::move(junctions);
    return 0;
  }

  const VekFrFJunction* Find(int index) const {
    // With three junctions the indices 1 to 3 are found, while 0 and 4 give null.
    return index >= 1 && index <= std::ssize(junctions_) ? &junctions_[index - 1] : nullptr;
  }

  // The pointer to member lets one lookup serve the gap, the angle and the ratio. An unknown index
  // sets the value to 0.
  int Get(int index, double VekFrFJunction::*measure, double& value) const {
    const VekFrFJunction* junction = Find(index);
    value = junction ? junction->*measure : 0;
    return junction ? 0 : 1;
  }

  VekRef<const VekBody> wire_;
  VekFrFContinuityThresholds thresholds_;
  int mode_ = kCurvatureDifference;
  std::vector<VekFrFJunction> junctions_;
};

}  // namespace

const VekString* VekTopWireContinuity::GetDefaultOperatorId() {
  return VekGetOperatorId(VekKorvexOperatorId::kTopWireContinuity);
}

VekRef<VekExtNoxReplay> VekTopWireContinuity::IsRecordable(short& level, short& version) {
  level = 1;
  version = 1;
  return VekMakeRef<VekKorvexFactory>();
}

VekTopWireContinuity* VekCreateTopWireContinuity(VekGeoFactory* factory, const VekTopData* top_data,
                                                 const VekBody* wire) {
  if (const auto debug = VekCX_NNox::GetDebug("VekCreateTopWireContinuity")) debug->Save({wire});
  return new VekTopWireContinuityCx7(factory, top_data, wire);
}

VEK_LOADER(TopWireContinuity) {
  return VekLoadTopOperator(stream, [&](VekLoadedInput& input) {
    const short stream_version = stream.ReadShort("iVersion");
    if (stream_version > kStreamVersion) stream.Reject("it is of a later version");
    // A stream below version 1 holds no mode, so none is read. SetMeasureMode drops a number that
    // is not one of its modes, and the default then stays.
    const int mode = stream_version >= 1 ? stream.ReadLong("MeasureMode") : 0;
    if (input.inputs.Size() != 1) stream.Reject("the measure takes one input");
    std::unique_ptr<VekTopWireContinuity> measure(
        VekCreateTopWireContinuity(input.factory, &input.top_data, &input.Input<VekBody>(1)));
    measure->SetMeasureMode(mode);
    return measure;
  });
}
