#pragma once

#include <korvex/fill/top_fill.h>
#include <vek/freeform/composite/composite_curve.h>
#include <vek/freeform/fill/comb.h>
#include <vek/topology/replay/loader.h>

#include <memory>
#include <optional>
#include <vector>

/// The fill engine: takes the wires, orders their senses into a loop, asks its subclass for the boundary curves and
/// their combs, and fills the loop with the kernel's fill.
class VekTopologicalFillCx2Light : public VekTopologicalFill {
 public:
  VEK_META_CLASS(VekTopologicalFillCx2Light, VekTopologicalFill);

  VekTopologicalFillCx2Light(VekGeoFactory* factory, const VekTopData* top_data, std::vector<VekBody*> wires,
                             std::vector<VekBody*> supports);

  const VekString* GetOperatorId() const override;
  VekRef<VekExtNoxReplay> IsRecordable(short& level, short& version) override;
  void WriteInput(VekNoxStream& stream) override;
  void Dump(VekNoxOutput& output) override;

  void SetTransitionContinuity(int index, int continuity) override;
  int GetTransitionContinuity(int index) const override;
  void SetTangencyParameter(int index, double tension) override;
  double GetTangencyParameter(int index) const override;
  void SetGapTolerance(double tolerance) override;
  void SetCenterPoint(const VekBody* point) override;
  double GetMaxGap() const override { return max_gap_; }
  double GetMaxTangencyAngle() const override { return max_angle_; }

  void SetFlatFaceMode(int mode) override { flat_face_mode_ = mode != 0; }
  int GetFlatFaceMode() const override { return flat_face_mode_ ? 1 : 0; }

  static VekTopologicalFill* Load(VekNoxStream& stream);
  /// The body that holds the boundaries, declared as an input that the result carries.
  void SetHoldingBody(VekBody* body) { holding_body_ = body; }
  /// The edges of an edge-mode fill, one wire each, and the list of their faces (entries may be null) when one was
  /// given: the fill records them, not the wires made of them.
  struct EdgeInput {
    std::vector<VekEdge*> edges;
    std::optional<std::vector<VekFace*>> faces;
  };
  void SetEdgeInput(EdgeInput input) { edge_input_ = std::move(input); }

 protected:
  /// Per wire: what the engine keeps between the steps of a run.
  struct Wire {
    VekRef<VekBody> body;
    VekRef<VekBody> support;  ///< may be null
    VekFrFCompositeCurveRef curve;
    std::vector<VekEdge*> edges;  ///< the wire's edge under each arc of the curve
    int orientation = 1;          ///< +1 when the loop runs along the wire
    int continuity = 0;
    std::unique_ptr<VekFrFCombMF> comb;
  };

  /// Makes each wire's composite curve and then calls `ValidateWires`.
  virtual void BuildBoundaryCurves() = 0;
  /// Makes each wire's comb, with its teeth into the hole.
  virtual void ComputeBoundaryCombs() = 0;
  /// Orders the wires into a loop from the first, and gives each the sense in which it continues the one before;
  /// throws "TopOpInFillOpenLoop" where none does.
  void ValidateWires();
  double GetGapTolerance() const;

  int RunOperator() override;
  void RequireDefinitionOfInputAndOutputObjects() override;

  std::vector<Wire> wires_;
  /// The wires in the order in which the loop runs through them, from `ValidateWires`.
  std::vector<int> order_;

 private:
  /// Each wire's edges lead to the border edges of the face that run along them, and all of them to the face.
  void Journal(const VekBody& shell, const std::vector<std::vector<std::vector<int>>>& edges_of_arcs) const;

 public:
 private:
  std::vector<int> continuities_;
  std::vector<double> tensions_;
  VekRef<VekBody> holding_body_;
  std::optional<EdgeInput> edge_input_;
  bool flat_face_mode_ = false;
  std::optional<double> gap_tolerance_;
  VekRef<const VekBody> centre_;
  double max_gap_ = 0;
  double max_angle_ = 0;
};

/// The fill of this library: its boundary curves and combs come from the wires' composite curves and the comb
/// extraction.
class VekTopologicalFillCx2 final : public VekTopologicalFillCx2Light {
 public:
  VEK_META_CLASS(VekTopologicalFillCx2, VekTopologicalFillCx2Light);
  using VekTopologicalFillCx2Light::VekTopologicalFillCx2Light;

 protected:
  void BuildBoundaryCurves() override;
  void ComputeBoundaryCombs() override;

 private:
  /// Half of Newell's vector of the loop, the wires in order and each in its sense: the loop runs counter-clockwise
  /// about it, and its length is the area that the loop encloses seen along it.
  VekMathVector LoopAreaVector() const;
  /// Throws "TopOpInFillTangencyWithoutSupport" where the comb of the tangent wire `index`, which has no support,
  /// runs along it.
  void RequireDirectionAcross(int index, const VekFrFCombMF& comb) const;
};

VEK_LOADER(TopFill);
