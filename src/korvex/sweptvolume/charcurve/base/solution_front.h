#pragma once

// Fronts of characteristic points. A front is one characteristic curve at one time, sampled by points in increasing
// front parameter s; the fronts of a march form a chain in marching order, and each leaf has a copy in every front,
// linked from front to front. Every state exists in three orders: the point X (order 0), its first variation X_s
// (order 1) and its second variation X_ss (order 2), each with two time derivatives. Stages of a Runge-Kutta step
// count from 0.

#include <vek/math/interval.h>
#include <vek/math/point2d.h>
#include <vek/math/vector.h>

#include <array>
#include <memory>
#include <utility>

namespace korvex::sweptvolume {

inline constexpr int kVswpMaxStages = 21;

enum class NoxVswpOrder { kBase = 0, kFirstVariation = 1, kSecondVariation = 2 };
inline constexpr int kVswpOrderCount = 3;
constexpr int Index(NoxVswpOrder order) { return static_cast<int>(order); }

/// Whether second variations are kept: VSWP_QUINTIC_SURFACE unset, or not reading as 0. Read at every call.
bool VswpQuinticSurface();

/// A state with its first and second time derivatives.
struct NoxVswpStateVectors {
  VekMathVector value;
  VekMathVector rate;
  VekMathVector second_rate;
};

/// The value part of a solution point.
struct NoxVswpSolutionPtData {
  NoxVswpSolutionPtData(double s, double time, bool end_time) : time(time), s(s), end_time(end_time) {}
  /// A point of a front of one point: time 0, at the end time.
  explicit NoxVswpSolutionPtData(bool isolated) : end_time(true), isolated(isolated) {}

  double time = 0;
  double leaf_error = -1;  ///< of the leaf from here to its next copy; -1 until computed
  double char_error = -1;  ///< of the front from here to the next leaf; -1 until computed
  double s = 0;
  /// X, X_t, X_tt; X_s, X_st, X_stt; X_ss, X_sst, X_sstt.
  std::array<NoxVswpStateVectors, kVswpOrderCount> orders{};
  VekMathPoint2D uv;      ///< of X on the tool surface
  double w = 0;           ///< of X on a bounding curve of the tool face
  bool inactive = false;  ///< passed over by the cursors and loops told to skip inactive points
  bool end_time = false;  ///< the time is the end of the march's time interval
  bool isolated = false;  ///< no variations: order 0 only
  bool has_surface_params = false;
  bool has_curve_param = false;
  bool singular_parametrisation = false;  ///< the surface parametrisation is degenerate at X
  bool singular_gradient = false;         ///< the surface gradient of the characteristic function vanishes at X

  NoxVswpStateVectors& Order(NoxVswpOrder order) { return orders[Index(order)]; }
  const NoxVswpStateVectors& Order(NoxVswpOrder order) const { return orders[Index(order)]; }
  const VekMathVector& X() const { return orders[0].value; }
  const VekMathVector& X_t() const { return orders[0].rate; }
  const VekMathVector& X_tt() const { return orders[0].second_rate; }
  const VekMathVector& X_s() const { return orders[1].value; }
  const VekMathVector& X_ss() const { return orders[2].value; }
};

/// The stages of the step that leaves a point's front, for one order. Shared between the fronts on either side of an
/// accepted step; a frozen record is never written again.
struct NoxVswpStageRecord {
  NoxVswpStageRecord(NoxVswpOrder order, const VekMathInterval& step, bool forward, int stage_count);

  void SetStageCount(int count);
  void SetStep(bool forward, const VekMathInterval& step);
  /// Stage i's derivative; the stored count becomes i + 1.
  void SetStageDerivative(int i, const VekMathVector& derivative);
  const VekMathVector& GetStageDerivative(int i) const;

  NoxVswpOrder order;
  bool frozen = false;
  bool forward = true;
  VekMathInterval step;  ///< lower time first in both directions
  int stage_count;
  int stored_derivatives = -1;
  std::array<VekMathVector, kVswpMaxStages> stage_values{};
  std::array<VekMathVector, kVswpMaxStages> stage_derivatives{};
  VekMathVector end_value;           ///< start state plus h sum b_i k_i
  VekMathVector embedded_end_value;  ///< start state plus h sum bhat_i k_i
  VekMathVector end_derivative;
  VekMathVector end_second_derivative;
  std::array<VekMathVector, kVswpMaxStages> base_stage_values{};             ///< orders 1 and 2: X at each stage
  std::array<VekMathVector, kVswpMaxStages> first_variation_stage_values{};  ///< order 2: X_s at each stage
};

/// The input and output of the relaxation onto the exact characteristic curve, for one order.
struct NoxVswpRelaxRecord {
  NoxVswpRelaxRecord(NoxVswpOrder order, bool has_curve_param) : order(order), has_curve_param(has_curve_param) {}

  NoxVswpOrder order;
  NoxVswpStateVectors input;
  NoxVswpStateVectors output;
  bool has_curve_param;
  double input_w = 0;
  double output_w = 0;
  VekMathPoint2D input_uv;
  VekMathPoint2D output_uv;
  VekMathVector base_output;             ///< orders 1 and 2: the order-0 output
  VekMathVector first_variation_output;  ///< order 2: the order-1 output
};

/// A point of a front: its value part, the records of the step that leaves it, the next point of its front and its
/// copy in the next front of the chain.
struct NoxVswpSolutionPt {
  NoxVswpSolutionPt(const NoxVswpSolutionPtData& data, NoxVswpSolutionPt* next_copy,
                    std::unique_ptr<NoxVswpSolutionPt> next);
  ~NoxVswpSolutionPt();
  NoxVswpSolutionPt(const NoxVswpSolutionPt&) = delete;
  NoxVswpSolutionPt& operator=(const NoxVswpSolutionPt&) = delete;

  /// A new point linked between this one and its successor.
  NoxVswpSolutionPt* InsertAfter(const NoxVswpSolutionPtData& data);
  /// (s here, s of the next point); (0, 0) after a null report on the last point.
  std::pair<double, double> GetInterval() const;
  /// Readies the stage records of order 0 and, unless isolated, of orders 1 and 2 (2 only with second variations):
  /// an unshared record is reused in place, a shared one is replaced.
  void PrepareStageRecords(const VekMathInterval& step, bool forward, int stage_count);
  /// Makes the missing relax records of the same orders; existing ones stay.
  void PrepareRelaxRecords();
  /// Drops this point's records and shares the frozen stage records of `from`.
  void ShareStageRecords(const NoxVswpSolutionPt& from);
  void ReleaseRecords();
  /// ReleaseRecords, and both links cleared (the following points are freed).
  void Clear();

  NoxVswpStageRecord* Stage(NoxVswpOrder order) const { return stage[Index(order)].get(); }
  NoxVswpRelaxRecord* Relax(NoxVswpOrder order) const { return relax[Index(order)].get(); }
  NoxVswpSolutionPt* Next() const { return next.get(); }

  std::array<std::shared_ptr<NoxVswpStageRecord>, kVswpOrderCount> stage;
  std::array<std::unique_ptr<NoxVswpRelaxRecord>, kVswpOrderCount> relax;
  bool midpoint = false;  ///< an auxiliary point halfway between two leaves; no char error is measured from it
  NoxVswpSolutionPtData data;
  std::unique_ptr<NoxVswpSolutionPt> next;  ///< the next point of the front, at a larger s
  NoxVswpSolutionPt* next_copy = nullptr;   ///< the same leaf in the next front of the chain
};

/// One front: its points in increasing s and the rest of the chain.
struct NoxVswpSolutionFront {
  explicit NoxVswpSolutionFront(double time) : time(time) {}
  ~NoxVswpSolutionFront();
  NoxVswpSolutionFront(const NoxVswpSolutionFront&) = delete;
  NoxVswpSolutionFront& operator=(const NoxVswpSolutionFront&) = delete;

  /// Inserts a point at r's s, after every point within `tolerance` of it, with an unmarched copy (its place only, its
  /// state computed by the march) in every later front. Null after a null report on failure.
  NoxVswpSolutionPt* InsertPoint(const NoxVswpSolutionPtData& r, double tolerance);
  /// A copy of this front at `time`, linked right after it; every point's copy chain runs through it. With `share`,
  /// points whose base stage record is frozen share their records with their copies.
  NoxVswpSolutionFront* InsertNextFront(double time, bool end_time, bool share);
  /// Unlinks and frees the front right after this one, relinking the copies past it.
  void RemoveNextFront();
  /// Stores the step's relative errors and freezes the stage records of the active points.
  void Freeze(double e0, double e1, double e2);
  void SetTime(double t, bool end_time);
  /// Sets the midpoint flag of the point and of all its later copies.
  static void SetMidpoint(NoxVswpSolutionPt* point, bool flag);
  /// Frees the points and unlinks the next front, which is not freed: it is handed back.
  std::unique_ptr<NoxVswpSolutionFront> ClearPoints();
  /// Frees the front and the fronts after it.
  static void DeleteChain(std::unique_ptr<NoxVswpSolutionFront> front);

  NoxVswpSolutionPt* First() const { return first.get(); }
  NoxVswpSolutionFront* Next() const { return next.get(); }
  int CountPoints() const;

  double time;
  std::array<double, kVswpOrderCount> relative_errors = {-1, -1, -1};  ///< of the step to the next front
  bool intermediate = false;  ///< inserted by leaf-error removal; out of the step statistics
  std::unique_ptr<NoxVswpSolutionPt> first;
  std::unique_ptr<NoxVswpSolutionFront> next;
};

/// What a cursor addresses in a point's records of its order.
enum class NoxVswpSlotKind { kRelaxInput = 0, kRelaxOutput = 1, kStage = 2, kStepResult = 3 };

/// Walks the points of a front; with the skip flag, past inactive points. The end cursor holds no point.
class NoxVswpCursor {
 public:
  NoxVswpCursor() = default;
  NoxVswpCursor(NoxVswpSolutionPt* point, NoxVswpSlotKind kind, int stage = -1, bool skip_inactive = true);

  NoxVswpSolutionPt* Point() const { return point_; }
  NoxVswpSlotKind Kind() const { return kind_; }
  int StageIndex() const { return stage_; }
  bool SkipsInactive() const { return skip_inactive_; }
  bool AtEnd() const { return point_ == nullptr; }
  NoxVswpCursor& operator++();
  friend bool operator==(const NoxVswpCursor& a, const NoxVswpCursor& b) { return a.point_ == b.point_; }

 protected:
  /// What the slot of `order` holds; see NoxVswpValueCursor.
  VekMathVector ReadValue(NoxVswpOrder order) const;
  VekMathVector ReadDerivative(NoxVswpOrder order) const;
  VekMathVector ReadSecondDerivative(NoxVswpOrder order) const;
  VekMathPoint2D ReadSurfaceParams(NoxVswpOrder order) const;
  double ReadCurveParam(NoxVswpOrder order) const;
  /// The record of `order`, or null after a null report.
  NoxVswpStageRecord* StageRecord(NoxVswpOrder order) const;
  NoxVswpRelaxRecord* RelaxRecord(NoxVswpOrder order) const;
  /// The stage index, checked.
  int CheckedStage() const;

 private:
  void SkipInactive();

  bool skip_inactive_ = true;
  NoxVswpSolutionPt* point_ = nullptr;
  int stage_ = -1;
  NoxVswpSlotKind kind_ = NoxVswpSlotKind::kStage;
};

/// Reads states; the order is chosen at each read.
class NoxVswpValueCursor : public NoxVswpCursor {
 public:
  using NoxVswpCursor::NoxVswpCursor;

  NoxVswpValueCursor& operator++() {
    NoxVswpCursor::operator++();
    return *this;
  }

  /// Relax input or output value, stage value i, or end value.
  VekMathVector Value(NoxVswpOrder order) const { return ReadValue(order); }
  /// Relax derivative, stage derivative i, or end derivative.
  VekMathVector Derivative(NoxVswpOrder order) const { return ReadDerivative(order); }
  /// Relax or end second derivative; a stage has none (null report, zero).
  VekMathVector SecondDerivative(NoxVswpOrder order) const { return ReadSecondDerivative(order); }
  /// Orders 1 and 2: the base state held with this slot (base stage value i, or the base relax output).
  VekMathVector BaseValue(NoxVswpOrder order) const;
  /// Order 2: the first-variation state held with this slot.
  VekMathVector FirstVariationValue() const;
  /// Relax kinds only.
  VekMathPoint2D SurfaceParams(NoxVswpOrder order) const { return ReadSurfaceParams(order); }
  double CurveParam(NoxVswpOrder order) const { return ReadCurveParam(order); }
};

/// Reads and writes the slots of one order.
class NoxVswpSlotCursor : public NoxVswpCursor {
 public:
  NoxVswpSlotCursor() = default;
  NoxVswpSlotCursor(NoxVswpSolutionPt* point, NoxVswpOrder order, NoxVswpSlotKind kind, int stage = -1,
                    bool skip_inactive = true)
      : NoxVswpCursor(point, kind, stage, skip_inactive), order_(order) {}

  NoxVswpSlotCursor& operator++() {
    NoxVswpCursor::operator++();
    return *this;
  }

  NoxVswpOrder Order() const { return order_; }
  VekMathVector GetValue() const { return ReadValue(order_); }
  VekMathVector GetDerivative() const { return ReadDerivative(order_); }
  VekMathPoint2D GetSurfaceParams() const { return ReadSurfaceParams(order_); }
  double GetCurveParam() const { return ReadCurveParam(order_); }
  void SetValue(const VekMathVector& value) const;
  void SetDerivative(const VekMathVector& derivative) const;
  void SetSecondDerivative(const VekMathVector& second) const;
  /// Relax kinds: written into the relax records of every order present.
  void SetSurfaceParams(const VekMathPoint2D& uv) const;
  void SetCurveParam(double w) const;

 private:
  NoxVswpOrder order_ = NoxVswpOrder::kBase;
};

}  // namespace korvex::sweptvolume
