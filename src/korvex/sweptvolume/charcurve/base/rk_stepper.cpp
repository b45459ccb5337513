/*
 * Advances the active points of a front by one explicit Runge-Kutta step and, separately, relaxes
 * a front's points onto the curve. PrepareStep must run first, because it creates the stage
 * records and loads the start state that TakeStep then adds to. Within TakeStep, Integrate fills
 * the records one order at a time, and a later order reads the earlier ones through the dense
 * output, that is ComputeDenseWeights followed by Interpolate. RemoveGeometricError does not use
 * the stage records: it copies the points' state into relax records, and its results stay there
 * for the caller.
 */
#include "sweptvolume/charcurve/base/rk_stepper.h"

#include <vek/base/error.h>

#include <cassert>

#include "sweptvolume/charcurve/base/ode_system.h"
#include "sweptvolume/charcurve/base/rk_coefficients.h"

namespace korvex::sweptvolume {

NoxVswpOdeStepper::~NoxVswpOdeStepper() = default;

// The position of a system in the array is its order, which lets TakeStep turn a loop index into
// an order and Integrate and Relax turn an order into a system.
NoxVswpRkStepper::NoxVswpRkStepper(const VekTolerance& tolerance, NoxVswpOdeSystem* base,
                                   NoxVswpOdeSystem* first_variation, NoxVswpOdeSystem* second_variation)
    : systems_{base, first_variation, second_variation}, tolerance_(tolerance) {
  const NoxVswpRkCoefficients& table = NoxVswpVerner98Coefficients();
  c_ = table.c;
  a_ = table.a;
  b_ = table.b;
  bhat_ = table.bhat;
  d_ = table.d;
}

namespace {

// The span is kept with its earlier time first, so the direction has to travel beside it.
struct StepSpan {
  VekMathInterval span;
  bool forward;
};

// The step from a front to its next one (to itself when there is none): forward unless the next time is earlier.
StepSpan SpanToNext(const NoxVswpSolutionFront& front, double epsilon) {
  // With t = 2 and a next front at 1.5 the result is [1.5, 2] and backward. Without a next front
  // it is [2, 2] and forward, because epsilon lets an equal time count as forward.
  const double t = front.time;
  const double next = front.Next() ? front.Next()->time : t;
  const bool forward = next > t - epsilon;
  return {forward ? VekMathInterval{t, next} : VekMathInterval{next, t}, forward};
}

// The active points of a front.
template <class Visit>
void ForActive(NoxVswpSolutionFront& front, Visit&& visit) {
  for (NoxVswpSolutionPt* p = front.First(); p; p = p->Next()) {
    if (!p->data.inactive) visit(*p);
  }
}

}  // namespace

void NoxVswpRkStepper::BeginStep(const VekMathInterval& span, bool forward) {
  // A null entry is a variation that is not computed. Both TakeStep and RemoveGeometricError come
  // through here before they call a system for its results.
  for (NoxVswpOdeSystem* system : systems_) {
    if (system) system->SetTimeSpan(span, forward, c_, 2);
  }
}

void NoxVswpRkStepper::PrepareStep(NoxVswpSolutionFront* front) {
  if (!front) {
    VekNoxnull();
    return;
  }
  const StepSpan step = SpanToNext(*front, tolerance_.RelativeEpsilon());
  ForActive(*front, [&](NoxVswpSolutionPt& p) {
    // These two calls come first because the records dereferenced below are the ones they create.
    p.PrepareStageRecords(step.span, step.forward, stage_count_);
    p.PrepareRelaxRecords();
    const NoxVswpSolutionPtData& data = p.data;
    assert(data.has_surface_params);
    NoxVswpStageRecord& base = *p.Stage(NoxVswpOrder::kBase);
    // Integrate adds h b_i k_i onto the end values, so they have to begin at the start state.
    // Without this reset a repeated TakeStep would pile its increments on the former result.
    base.stage_values[0] = base.end_value = base.embedded_end_value = data.X();
    NoxVswpRelaxRecord& relax = *p.Relax(NoxVswpOrder::kBase);
    relax.output_uv = data.uv;
    if (data.has_curve_param) relax.output_w = data.w;
    // An isolated point carries only the base order, so there are no variation records to start.
    if (data.isolated) return;
    // Starts a variation's records at its value at the point; null after a null report when the point lacks them.
    const auto start_variation = [&](NoxVswpOrder order, const VekMathVector& value) -> NoxVswpStageRecord* {
      NoxVswpStageRecord* stage = p.Stage(order);
      NoxVswpRelaxRecord* relax_record = p.Relax(order);
      if (!stage || !relax_record) {
        VekNoxnull();
        return nullptr;
      }
      stage->stage_values[0] = stage->end_value = stage->embedded_end_value = value;
      relax_record->output_uv = data.uv;
      return stage;
    };
    if (systems_[1]) {
      NoxVswpStageRecord* first = start_variation(NoxVswpOrder::kFirstVariation, data.X_s());
      // Leaves this point only; the walk goes on with the next one.
      if (!first) return;
      first->base_stage_values[0] = data.X();
    }
    if (systems_[2]) {
      NoxVswpStageRecord* second = start_variation(NoxVswpOrder::kSecondVariation, data.X_ss());
      if (!second) return;
      second->first_variation_stage_values[0] = data.X_s();
    }
  });
}

VekMathVector NoxVswpRkStepper::StageValue(const NoxVswpStageRecord& record, int i, double h) const {
  // Only stages before i enter, so their derivatives must be stored already. For i = 0 the sum is
  // empty and the start value comes back; for i = 2 the result is Y_0 + h (a_20 k_0 + a_21 k_1).
  VekMathVector sum;
  for (int j = 0; j < i; ++j) {
    if (a_[i][j] != 0) sum += a_[i][j] * record.GetStageDerivative(j);
  }
  return record.stage_values[0] + h * sum;
}

// Goes stage by stage over the whole front, not point by point, because Evaluate is handed cursors
// that can walk the front. Every point therefore needs its argument for stage i before the system
// is called for that stage.
bool NoxVswpRkStepper::Integrate(NoxVswpOrder order, NoxVswpSolutionFront& front, double h) {
  NoxVswpOdeSystem& system = *systems_[Index(order)];
  bool ok = true;
  NoxVswpDenseWeights weights;
  for (int i = 0; i < stage_count_; ++i) {
    // Stage i of a variation lies at the fraction c_i of the step, so one set of weights serves
    // all points. Only values are read, hence no derivatives.
    if (order != NoxVswpOrder::kBase) ComputeDenseWeights(c_[i], h, false, weights);
    ForActive(front, [&](NoxVswpSolutionPt& p) {
      NoxVswpStageRecord* record = p.Stage(order);
      // Isolated points have no variation record and drop out here.
      if (!record) return;
      if (order != NoxVswpOrder::kBase) {
        const NoxVswpValueCursor at(&p, NoxVswpSlotKind::kStage);
        // The base comes from the interpolant and not from the base's own stage_values[i], which
        // is only an intermediate argument of the method and in general less accurate at that
        // time.
        record->base_stage_values[i] =
            InterpolateBase(weights, at, p.Stage(NoxVswpOrder::kBase)->stage_values[0]).value;
        if (order == NoxVswpOrder::kSecondVariation) {
          // The first variation has been through all its stages by now, because TakeStep runs the
          // orders in ascending sequence.
          const NoxVswpStageRecord& first = *p.Stage(NoxVswpOrder::kFirstVariation);
          record->first_variation_stage_values[i] = InterpolateFirstVariation(weights, at, first.stage_values[0]).value;
        }
      }
      record->stage_values[i] = StageValue(*record, i, h);
    });
    NoxVswpSolutionPt* first = front.First();
    // Evaluate stands to the left of && so that it runs at every stage even after a failure; ok
    // only remembers that one occurred.
    ok = system.Evaluate(i, NoxVswpValueCursor(first, NoxVswpSlotKind::kStage, i), NoxVswpValueCursor(),
                         NoxVswpSlotCursor(first, order, NoxVswpSlotKind::kStage, i), NoxVswpSlotCursor()) &&
         ok;
    // The stages from 16 on exist for the dense output and add nothing to the end values.
    if (i >= step_stage_count_) continue;
    ForActive(front, [&](NoxVswpSolutionPt& p) {
      NoxVswpStageRecord* record = p.Stage(order);
      // stored_derivatives is one more than the last stage written, so a count of i or less means
      // that there is no derivative of stage i to add.
      if (!record || record->stored_derivatives <= i) return;
      const VekMathVector& k = record->stage_derivatives[i];
      // Both sums use the same derivatives, so after stage 15 they differ by h times the sum of
      // (b_i - bhat_i) k_i, from which an error can be estimated at no further evaluation.
      record->end_value += h * b_[i] * k;
      record->embedded_end_value += h * bhat_[i] * k;
    });
  }
  return ok;
}

bool NoxVswpRkStepper::TakeStep(NoxVswpSolutionFront* front, double h) {
  if (!front) {
    VekNoxnull();
    return false;
  }
  const double epsilon = tolerance_.RelativeEpsilon();
  const double t = front->time;
  // A step of length zero counts as forward. For t = 1 and h = -0.25 the systems get the span
  // [0.75, 1] and the backward flag.
  const bool forward = h > -epsilon;
  BeginStep(forward ? VekMathInterval{t, t + h} : VekMathInterval{t + h, t}, forward);
  // The variations read the base state at their own stage times from the base's interpolant, so the base runs
  // through all its stages first.
  bool ok = true;
  for (int k = 0; k < kVswpOrderCount; ++k) {
    // As with the stages, a failed order does not keep the later ones from running; it only makes
    // the result false.
    if (systems_[k]) ok = Integrate(static_cast<NoxVswpOrder>(k), *front, h) && ok;
  }
  return ok;
}

void NoxVswpRkStepper::ComputeDenseWeights(double theta, double h, bool derivatives,
                                           NoxVswpDenseWeights& weights) const {
  const double epsilon = tolerance_.RelativeEpsilon();
  // The polynomials describe the step itself, so theta may leave the range 0 to 1 by no more than
  // rounding.
  assert(theta > -epsilon && theta < 1 + epsilon);
  (void)epsilon;
  weights.theta = theta;
  weights.h = h;
  weights.has_derivatives = derivatives;
  for (int i = 0; i < stage_count_; ++i) {
    const std::array<double, kInterpolantDegree>& d = d_[i];
    // Horner's rule on sum_k d_k theta^k and its two derivatives.
    double value = 0;
    double first = 0;
    double second = 0;
    // value gathers the terms d_k theta^(k-1), so one factor theta is still missing and follows
    // after the loop; the two derivative sums need none. At theta = 0 the outcome is b = 0, b' =
    // d[0] and b'' = 2 d[1].
    for (int k = degree_; k >= 1; --k) {
      value = value * theta + d[k - 1];
      if (derivatives) {
        first = first * theta + k * d[k - 1];
        if (k >= 2) second = second * theta + k * (k - 1) * d[k - 1];
      }
    }
    weights.b[i] = value * theta;
    // Without derivatives these entries become zero, so a reused weights object keeps no old ones.
    weights.db[i] = first;
    weights.d2b[i] = second;
  }
}

// Needs the derivatives of all 21 stages, so it can serve an order only after Integrate has
// finished that order. The cursor merely names the point and must be of the stage kind; its stage
// index plays no part.
NoxVswpStateVectors NoxVswpRkStepper::Interpolate(NoxVswpOrder order, const NoxVswpDenseWeights& weights,
                                                  const NoxVswpValueCursor& cursor, const VekMathVector& y0) const {
  NoxVswpStateVectors state;
  const NoxVswpStageRecord* record = cursor.Point() ? cursor.Point()->Stage(order) : nullptr;
  if (!record || cursor.Kind() != NoxVswpSlotKind::kStage) {
    VekNoxnull();
    state.value = y0;
    return state;
  }
  VekMathVector s0;
  VekMathVector s1;
  VekMathVector s2;
  for (int i = 0; i < stage_count_; ++i) {
    const VekMathVector& k = record->GetStageDerivative(i);
    s0 += weights.b[i] * k;
    if (weights.has_derivatives) {
      s1 += weights.db[i] * k;
      s2 += weights.d2b[i] * k;
    }
  }
  state.value = y0 + weights.h * s0;
  if (weights.has_derivatives) {
    // Time runs as theta h, so each derivative by theta costs one division by h. In the first it
    // cancels the h before the sum; in the second one division remains, so h = 0.5 gives 2 s2. A
    // step of length zero gets a default vector instead of a division by zero.
    state.rate = s1;
    state.second_rate = weights.h != 0 ? s2 / weights.h : VekMathVector();
  }
  return state;
}

NoxVswpStateVectors NoxVswpRkStepper::InterpolateBase(const NoxVswpDenseWeights& weights,
                                                      const NoxVswpValueCursor& cursor, const VekMathVector& y0) const {
  return Interpolate(NoxVswpOrder::kBase, weights, cursor, y0);
}

NoxVswpStateVectors NoxVswpRkStepper::InterpolateFirstVariation(const NoxVswpDenseWeights& weights,
                                                                const NoxVswpValueCursor& cursor,
                                                                const VekMathVector& y0) const {
  return Interpolate(NoxVswpOrder::kFirstVariation, weights, cursor, y0);
}

NoxVswpStateVectors NoxVswpRkStepper::InterpolateSecondVariation(const NoxVswpDenseWeights& weights,
                                                                 const NoxVswpValueCursor& cursor,
                                                                 const VekMathVector& y0) const {
  return Interpolate(NoxVswpOrder::kSecondVariation, weights, cursor, y0);
}

// Reads the input slots and writes the output slots of the relax records. The system of that order
// must exist; the caller tests this for the variations.
bool NoxVswpRkStepper::Relax(NoxVswpOrder order, NoxVswpSolutionFront& front) {
  NoxVswpSolutionPt* first = front.First();
  return systems_[Index(order)]->RemoveGeometricError(
      0, NoxVswpValueCursor(first, NoxVswpSlotKind::kRelaxInput, 0), NoxVswpValueCursor(),
      NoxVswpSlotCursor(first, order, NoxVswpSlotKind::kRelaxOutput, 0), NoxVswpSlotCursor());
}

// Relaxes the base first and then the variations, handing each result on to the later orders
// between the calls. The points' own data are only read here, so taking over the outputs is left
// to the caller.
bool NoxVswpRkStepper::RemoveGeometricError(NoxVswpSolutionFront* front) {
  if (!front) {
    VekNoxnull();
    return false;
  }
  const StepSpan step = SpanToNext(*front, tolerance_.RelativeEpsilon());
  BeginStep(step.span, step.forward);
  ForActive(*front, [&](NoxVswpSolutionPt& p) {
    p.PrepareRelaxRecords();
    const NoxVswpSolutionPtData& data = p.data;
    assert(data.has_surface_params);
    NoxVswpRelaxRecord& base = *p.Relax(NoxVswpOrder::kBase);
    // The base hands over its whole state, the variations below only value and rate.
    base.input = data.Order(NoxVswpOrder::kBase);
    base.input_uv = data.uv;
    if (data.has_curve_param) base.input_w = data.w;
    if (data.isolated) return;
    NoxVswpRelaxRecord* first = p.Relax(NoxVswpOrder::kFirstVariation);
    if (first) {
      if (systems_[1]) {
        first->input.value = data.X_s();
        first->input.rate = data.Order(NoxVswpOrder::kFirstVariation).rate;
      }
      first->input_uv = data.uv;
      if (data.has_curve_param) first->input_w = data.w;
    }
    NoxVswpRelaxRecord* second = p.Relax(NoxVswpOrder::kSecondVariation);
    if (second && systems_[2]) {
      second->input.value = data.X_ss();
      second->input.rate = data.Order(NoxVswpOrder::kSecondVariation).rate;
    }
  });
  // A variation relaxes around the relaxed base, so a failure stops the chain: its outputs are not to be used.
  if (!Relax(NoxVswpOrder::kBase, *front)) return false;
  if (systems_[1]) {
    ForActive(*front, [&](NoxVswpSolutionPt& p) {
      // A cursor reads the base from the variation's own record, so the relaxed value has to be
      // copied there before that variation is relaxed.
      const VekMathVector base = p.Relax(NoxVswpOrder::kBase)->output.value;
      for (NoxVswpOrder order : {NoxVswpOrder::kFirstVariation, NoxVswpOrder::kSecondVariation}) {
        if (order == NoxVswpOrder::kSecondVariation && !systems_[2]) continue;
        if (NoxVswpRelaxRecord* record = p.Relax(order)) record->base_output = base;
      }
    });
    if (!Relax(NoxVswpOrder::kFirstVariation, *front)) return false;
  }
  if (systems_[2]) {
    ForActive(*front, [&](NoxVswpSolutionPt& p) {
      NoxVswpRelaxRecord* first = p.Relax(NoxVswpOrder::kFirstVariation);
      NoxVswpRelaxRecord* second = p.Relax(NoxVswpOrder::kSecondVariation);
      // The second variation also depends on the relaxed first one, which is final only at this
      // point.
      if (first && second) second->first_variation_output = first->output.value;
    });
    if (!Relax(NoxVswpOrder::kSecondVariation, *front)) return false;
  }
  return true;
}

}  // namespace korvex::sweptvolume
