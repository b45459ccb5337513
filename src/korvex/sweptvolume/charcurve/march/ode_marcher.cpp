/*
 * MarchFronts walks the chain front by front, appends a front at the next break time or interval
 * end where none exists, and hands each pair of neighbours to MarchInterval. There SearchStep
 * bisects over TryStep for a step length, FillFrontFromStep turns the step's records into point
 * values, RemoveLeafErrors splits the gap with intermediate fronts, and RelaxFronts applies the
 * stepper's geometric correction. SetTimeInterval has to come before MarchFronts, because the
 * interval and break times decide where fronts are made and when the march ends. The caller's
 * chain is edited in place, and last_reached_ advances only once a front has been relaxed.
 */
#include "sweptvolume/charcurve/march/ode_marcher.h"

#include <vek/base/error.h>
#include <vek/freeform/motion/axisym_tool.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "sweptvolume/charcurve/base/ode_system.h"
#include "sweptvolume/charcurve/base/rk_stepper.h"
#include "sweptvolume/charcurve/march/march_trace.h"
#include "sweptvolume/charcurve/sede/error_estimator.h"

namespace korvex::sweptvolume {

namespace {

// Compared with e0 itself, not with the scaled threshold: an accepted step whose e0 exceeds this
// passes its unit count on as the seed of the next step.
constexpr double kNextStepSeedError = 0.4;
constexpr double kGrowthBelowThreshold = 0.4;
// Five halvings put the nearest inserted front at 1/32 of the original gap.
constexpr int kLeafHalvings = 5;
constexpr double kHighSubdivisionRatio = 0.25;

// The link to the next point is read after the action has run, so an action must not unlink the
// point it is given.
template <class Action>
void ForActivePoints(NoxVswpSolutionFront& front, Action&& action) {
  for (NoxVswpSolutionPt* p = front.First(); p; p = p->Next()) {
    if (!p->data.inactive) action(*p);
  }
}

void ClearLeafErrors(NoxVswpSolutionFront& front) {
  ForActivePoints(front, [](NoxVswpSolutionPt& p) { p.data.leaf_error = -1; });
}

void TraceRelaxationFailure(double from, double to) {
  VswpTracef(0, "\t\tODE marching nearpoint relaxation ");
  VswpTracef(0, "failure in time interval ");
  VswpTracef(0, "[%lf %lf]\n", from, to);
}

// Leaf errors are squared distances that start at -1, so the clamp prints 0 for one never
// estimated instead of taking the root of a negative number.
double Root(double squared) { return std::sqrt(std::max(0.0, squared)); }

void TraceErrorLines(double initial, double final_error, double largest) {
  VswpTracef(0, "\t\tInitial error %lf, Final error %lf ", Root(initial), Root(final_error));
  VswpTracef(0, "Maximum error %lf\n", Root(largest));
}

/// Whether every point of `start`, inactive ones included, has its copy in each later front and no further: the
/// chains of copies that the surface is built from, one leaf each.
bool CopyChainsSpanTheFronts(const NoxVswpSolutionFront& start) {
  int fronts = 0;
  for (const NoxVswpSolutionFront* g = &start; g; g = g->Next()) ++fronts;
  for (const NoxVswpSolutionPt* p = start.First(); p; p = p->Next()) {
    int length = 0;
    // The bound stops an overlong chain one copy past the front count: with 4 fronts a chain of 9
    // ends at length 5 and is rejected, and a circular chain cannot loop forever.
    for (const NoxVswpSolutionPt* q = p; q && length <= fronts; q = q->next_copy) ++length;
    if (length != fronts) return false;
  }
  return true;
}

}  // namespace

// An error left at its default of -1 does not affect the result as long as another one is larger:
// {0.2, -1, -1} gives 0.2.
double NoxVswpStepErrors::Largest() const { return std::max({e0, e1, e2}); }

/// What one interval's march reports at its end.
struct NoxVswpOdeMarcher::IntervalReport {
  double from_time = 0;
  double to_time = 0;
  // Set as soon as one leaf error estimate fails and never cleared, even if an inserted front
  // cures it, so the closing trace can mention it after a successful march.
  bool leaf_failure = false;
  bool variation = false;
  bool second_variation = false;
};

// The estimator and stepper are held by reference and must outlive the marcher.
NoxVswpOdeMarcher::NoxVswpOdeMarcher(NoxVswpErrorEstimator& estimator, NoxVswpRkStepper& stepper,
                                     const VekTolerance& tolerance, double target_distance)
    : target_distance_(target_distance), tolerance_(tolerance), estimator_(estimator), stepper_(stepper) {}

NoxVswpOdeMarcher::~NoxVswpOdeMarcher() = default;

void NoxVswpOdeMarcher::SetTimeInterval(const VekMathInterval& interval, std::vector<double> break_times) {
  interval_ = interval;
  break_times_ = std::move(break_times);
  // NextFrontTime returns the first match of its scan, which is the nearest break time only if the
  // list is sorted.
  std::sort(break_times_.begin(), break_times_.end());
}

// With the interval [0, 1] and breaks 0.25 and 0.6, a front at 0.25 is followed by 0.6 going
// forward, and a front at 0.6 by 0.25 going backward.
double NoxVswpOdeMarcher::NextFrontTime(const NoxVswpSolutionFront& front, bool forward) const {
  const double epsilon = RelativeEpsilon();
  if (forward) {
    const double end = interval_.high;
    for (const double b : break_times_) {
      // The epsilon on both sides skips a break time that coincides with the current front or the
      // interval's end, which would otherwise make a step of almost no length.
      if (front.time + epsilon < b && b < end - epsilon) return b;
    }
    return end;
  }
  const double end = interval_.low;
  for (auto b = break_times_.rbegin(); b != break_times_.rend(); ++b) {
    if (end + epsilon < *b && *b < front.time - epsilon) return *b;
  }
  return end;
}

double NoxVswpOdeMarcher::WorstStepRatio(const NoxVswpSolutionFront* from, const NoxVswpSolutionFront* to,
                                         double span) {
  double last_time = from->time;
  // Starting at minus infinity lets the first step compared replace the whole span as the worst
  // length, even if its error is -1.
  double worst_error = -std::numeric_limits<double>::infinity();
  double worst_length = span;
  const NoxVswpSolutionFront* before = from;
  for (const NoxVswpSolutionFront* g = from->Next(); g; before = g, g = g->Next()) {
    // Intermediate fronts are not ends of integration steps, so a length is measured from one
    // non-intermediate front to the next.
    if (!g->intermediate) {
      const double error = before->relative_errors[0];
      if (error > worst_error) {
        worst_error = error;
        worst_length = std::abs(g->time - last_time);
      }
      last_time = g->time;
    }
    if (g == to) break;
  }
  return worst_length / span;
}

bool NoxVswpOdeMarcher::MarchFronts(NoxVswpSolutionFront* start, bool forward) {
  last_reached_ = start;
  if (!start) {
    VekNoxnull();
    return false;
  }
  const double epsilon = RelativeEpsilon();
  const double end = forward ? interval_.high : interval_.low;
  const auto reached = [&](const NoxVswpSolutionFront& f) {
    return forward ? f.time > end - epsilon : f.time < end + epsilon;
  };
  NoxVswpSolutionFront* f = start;
  double ratio = -1;
  while (!reached(*f)) {
    NoxVswpSolutionFront* n = f->Next();
    if (!n) {
      const double t = NextFrontTime(*f, forward);
      // The end flag is measured against the interval's high end in both directions, so a backward
      // march does not set it at its own last front.
      n = f->InsertNextFront(t, std::abs(interval_.high - t) < epsilon, false);
      if (!n) {
        VekNoxnull();
        return false;
      }
    }
    const double span = std::abs(n->time - f->time);
    bool ok = false;
    try {
      ok = MarchInterval(f, n, ratio);
    } catch (const VekException&) {
      // A kernel error inside an interval ends the march; the fronts reached so far stay.
      return false;
    }
    if (!ok) return false;
    // The seed holds for one interval only. It is taken from the interval just marched if that one
    // had to be subdivided: a worst step of 0.25 of its span makes InitialUnits start the next
    // interval at 16 of 64 units.
    ratio = -1;
    if (!reached(*n) && f->Next() != n && span > epsilon) ratio = WorstStepRatio(f, n, span);
    f = n;
  }
  // Checked over the whole chain once the end is reached; a broken copy chain fails the march
  // although every interval succeeded.
  if (!CopyChainsSpanTheFronts(*start)) {
    VswpTracef(1, "\t\tSolution point copies do not span the fronts.\n");
    VekNoxnull();
    return false;
  }
  if (forward) {
    int fronts = 0;
    const NoxVswpSolutionFront* last = start;
    for (const NoxVswpSolutionFront* g = start; g; g = g->Next()) {
      ++fronts;
      last = g;
    }
    VswpTracef(2, "\t\tNum fronts %d Num leaves %d\n", fronts, last->CountPoints());
  }
  return true;
}

int NoxVswpOdeMarcher::InitialUnits(double step_ratio) const {
  const double epsilon = AbsoluteEpsilon();
  if (step_ratio > epsilon && step_ratio < 1 - epsilon) {
    // Rounding up keeps the seed at one unit or more: a ratio of 0.3 gives 19.2 and so 20 units,
    // 0.001 gives 1. A ratio outside the open range, such as -1, means the full 64.
    return std::min(kStepUnits, static_cast<int>(std::ceil(kStepUnits * step_ratio)));
  }
  return kStepUnits;
}

// Keeps the largest count known to pass in `lower` and the smallest known to fail in `upper`. From
// 64, too large an error leads to 32 and then 16; if 16 passes with room to spare, 24 is tried
// next. A true result only means that the trials ran, so the caller must still test the errors.
bool NoxVswpOdeMarcher::SearchStep(NoxVswpSolutionFront* front, NoxVswpSolutionFront* to, const VekMathInterval& span,
                                   double threshold, double growth, int& units, NoxVswpStepErrors& errors,
                                   IntervalReport& report) {
  int lower = 0;
  int upper = kStepUnits;
  int c = units;
  while (c > 0) {
    int actual = c;
    if (!TryStep(front, to, span, c, kStepUnits, actual, errors)) return false;
    if (errors.e0 < threshold) {
      // These flags record that a variation, not the base state, made a trial too long. A shorter
      // trial that passes does not clear them.
      if (errors.e1 > threshold) {
        report.variation = true;
      } else if (errors.e2 > threshold) {
        report.second_variation = true;
      }
    }
    const double largest = errors.Largest();
    const int previous = c;
    // Follows the latest trial, because its records and end front are what the caller goes on
    // with.
    units = c;
    if (largest > threshold) {
      upper = c;
      // A failure at one unit gives 0 and ends the loop, with the failing errors left for the
      // caller to see.
      c = (lower + c) / 2;
    } else if (largest < growth * threshold && actual == c) {
      lower = c;
      c = (c + upper) / 2;
    } else {
      break;
    }
    // With 16 good and 17 bad the midpoint is 16 again, so it is retried before the search stops;
    // the chain then holds the step that passed, not the rejected one.
    if (c == previous || upper <= lower) break;
  }
  return true;
}

bool NoxVswpOdeMarcher::MarchInterval(NoxVswpSolutionFront* from, NoxVswpSolutionFront* to, double step_ratio) {
  if (!from || !to || from->Next() != to) {
    VekNoxnull();
    return false;
  }
  const double epsilon = AbsoluteEpsilon();
  // The span is stored low to high whatever the direction; TryStep works out the direction again
  // from the two front times.
  const VekMathInterval span =
      to->time > from->time - epsilon ? VekMathInterval{from->time, to->time} : VekMathInterval{to->time, from->time};
  VswpTracef(3, "\tODE marching from ");
  VswpTracef(3, "time interval [%lf %lf]\n", from->time, to->time);
  int seed_units = InitialUnits(step_ratio);
  // Without a usable seed, a step is lengthened while its error is under 0.4 of the threshold.
  // With a seed, the factor comes from the tolerance's resolution instead.
  const double growth = step_ratio < epsilon ? kGrowthBelowThreshold : 10 * tolerance_.Resolution();
  // The estimator's scale applies unchanged when the target distance equals the small length; a
  // target twice as large doubles the permitted error.
  const double threshold = estimator_.GetErrorScale() * target_distance_ / epsilon;
  IntervalReport report{from->time, to->time};

  NoxVswpSolutionFront* f = from;
  while (f != to) {
    // Each round needs `to` directly after f. That holds because a search leaves at most one new
    // front between them, and f then moves onto it.
    if (f->Next() != to) {
      VekNoxnull();
      return false;
    }
    NoxVswpStepErrors errors;
    int units = seed_units;
    if (!SearchStep(f, to, span, threshold, growth, units, errors, report)) return false;
    // Done before the convergence test, so a front whose step failed receives its errors too.
    f->Freeze(errors.e0, errors.e1, errors.e2);
    if (!errors.AllBelow(threshold)) {
      TraceConvergenceFailure(*f, errors);
      // A level of 2 or more silences only the null report; the interval fails either way.
      if (VswpKeepIncompleteLevel() < 2) VekNoxnull();
      return false;
    }
    // Either the trial front made by the search or `to` itself, when the step reached the end of
    // the span.
    NoxVswpSolutionFront* end = f->Next();
    // The start front takes its derivatives from its own step.
    if (!((f != from || FillFrontFromStep(f, f)) && FillFrontFromStep(end, f))) {
      TraceRelaxationFailure(report.from_time, report.to_time);
      return false;
    }
    if (!RemoveLeafErrors(f, end, report)) return false;
    // Only the first step relaxes its start front; later ones start on a front that the previous
    // round has relaxed. Intermediate fronts inserted just above are included.
    if (!RelaxFronts(f == from ? f : f->Next(), end)) {
      TraceRelaxationFailure(report.from_time, report.to_time);
      return false;
    }
    last_reached_ = end;
    // After a step with a small e0 the old, possibly longer seed stays, so one short step does not
    // hold back the following ones.
    if (errors.e0 > kNextStepSeedError) seed_units = units;
    f = end;
  }
  if (report.leaf_failure) {
    VswpTracef(1, "\t\tIgnored ODE leaf convergence failure in ");
    VswpTracef(1, "time interval [%lf %lf]\n", from->time, to->time);
  }
  if (report.variation || report.second_variation) {
    VswpTracef(1, report.variation ? "\t\tVariation ODE integration error higher "
                                   : "\t\tSecond variation ODE integration error higher ");
    VswpTracef(1, "in time span [ %lf, %lf ].%s", from->time, to->time, VswpMarchSuffix().c_str());
  }
  TraceHighSubdivision(from, to, step_ratio);
  return true;
}

bool NoxVswpOdeMarcher::RemoveLeafErrors(NoxVswpSolutionFront* start, NoxVswpSolutionFront* end,
                                         IntervalReport& report) {
  double speed = 1;
  for (const NoxVswpSolutionPt* p = start->First(); p; p = p->Next()) speed = std::max(speed, p->data.X_t().Norm());
  // In this time the fastest point moves about the target distance, so finer splitting gains
  // nothing. With a target of 0.01 and a speed of 50 it is 0.0002; the floor of 1 on the speed
  // prevents division by zero.
  const double smallest_step = target_distance_ / speed;
  const double target = target_distance_ * target_distance_;
  const double epsilon = AbsoluteEpsilon();
  NoxVswpSolutionFront* g = start;
  while (true) {
    ClearLeafErrors(*g);
    NoxVswpSolutionFront* n0 = g->Next();
    if (!n0) {
      VekNoxnull();
      return false;
    }
    double error = -1;
    bool failed = !estimator_.GetFrontLeafError(*g, *start, stepper_, error);
    report.leaf_failure = report.leaf_failure || failed;
    const double gap = n0->time - g->time;
    double initial = error;
    double largest = error;
    bool inserted = false;
    // A large error gets at most five halvings and is then accepted as it stands. A failed
    // estimate goes on halving until it succeeds or the step becomes too small, which fails the
    // interval.
    for (int k = 1; (k <= kLeafHalvings && error > target) || failed; ++k) {
      // The gap is the original one, so each new front lands directly after g: a gap of 0.32 gives
      // offsets 0.16, 0.08, 0.04, 0.02 and 0.01.
      const double dt = gap / std::ldexp(1.0, k);
      if (std::abs(dt) < smallest_step) {
        VswpTracef(0, "\t\tODE leaf error removal failure in ");
        VswpTracef(0, "time interval [%lf %lf]\n", report.from_time, report.to_time);
        TraceErrorLines(initial, error, largest);
        return false;
      }
      const double t = g->time + dt;
      NoxVswpSolutionFront* between = g->InsertNextFront(t, std::abs(interval_.high - t) < epsilon, true);
      if (!between) {
        VekNoxnull();
        return false;
      }
      // Marks the front as no step end, so that WorstStepRatio and TraceHighSubdivision do not
      // count it as a step.
      between->intermediate = true;
      inserted = true;
      // The source is the step's start front, not g: g may be an intermediate front, while the
      // stage records of the whole step belong to `start`.
      if (!FillFrontFromStep(between, start)) {
        VswpTracef(0, "\t\tODE front initialization ");
        VswpTracef(0, "failure in time interval ");
        VswpTracef(0, "[%lf %lf]\n", report.from_time, report.to_time);
        TraceErrorLines(initial, error, largest);
        return false;
      }
      ClearLeafErrors(*g);
      double next_error = -1;
      failed = !estimator_.GetFrontLeafError(*g, *start, stepper_, next_error);
      report.leaf_failure = report.leaf_failure || failed;
      // If the first estimate gave no value, the next one becomes the reference for the error
      // increase test below.
      if (initial < 0) initial = next_error;
      if (next_error > error) largest = std::max(next_error, largest);
      error = next_error;
    }
    // An error that grew during the halvings is only traced; the fronts are kept.
    if (largest > target + initial) {
      VswpTracef(0, "\t\tODE leaf convergence error increase ");
      VswpTracef(0, "time interval [%lf %lf].\n", report.from_time, report.to_time);
      TraceErrorLines(initial, error, largest);
    }
    // Done only when the last gap needed no front. Otherwise the walk moves to the front now after
    // g, so that the gaps left between inserted fronts are checked as well.
    if (!inserted && n0 == end) return true;
    g = g->Next();
  }
}

bool NoxVswpOdeMarcher::RelaxFronts(NoxVswpSolutionFront* first, NoxVswpSolutionFront* end) {
  for (NoxVswpSolutionFront* r = first; r; r = r->Next()) {
    // A failed relaxation leaves its outputs unwritten: nothing is taken from them.
    if (!stepper_.RemoveGeometricError(r)) return false;
    TakeRelaxOutputs(r);
    // Running off the chain without meeting `end` means the fronts were passed in the wrong order,
    // and ends in the null report below.
    if (r == end) return true;
  }
  VekNoxnull();
  return false;
}

// Returns false only for bad arguments or a failed insertion; a step that cannot be evaluated is
// reported through its errors.
bool NoxVswpOdeMarcher::TryStep(NoxVswpSolutionFront* from, NoxVswpSolutionFront* destination,
                                const VekMathInterval& span, int units, int unit_count, int& actual_units,
                                NoxVswpStepErrors& errors) {
  if (!from || !destination || !from->Next() || units <= 0 || unit_count <= 0) {
    VekNoxnull();
    return false;
  }
  const double epsilon = AbsoluteEpsilon();
  const bool forward = destination->time > from->time - epsilon;
  const double far_end = forward ? span.high : span.low;
  const double unit = span.Length() / unit_count;
  // For a span [0, 2] in 64 units, one unit is 0.03125, and 16 units from 0.5 forward end at 1.0.
  const double t = forward ? from->time + units * unit : from->time - units * unit;
  actual_units = units;
  // A trial front left by an earlier, shorter trial is removed in this branch, so that the step
  // ends on the destination itself.
  if (forward ? t > far_end - epsilon : t < far_end + epsilon) {
    // The trial ends at the far end of the span, which is the destination front.
    actual_units = static_cast<int>(std::abs(far_end - from->time) / unit);
    while (from->Next() != destination) from->RemoveNextFront();
  } else {
    const bool end_time = std::abs(interval_.high - t) < epsilon;
    // A front is inserted only for the first short trial; later trials move the same one, which
    // keeps a search from piling up fronts.
    if (from->Next() == destination && !from->InsertNextFront(t, end_time, false)) {
      VekNoxnull();
      return false;
    }
    from->Next()->SetTime(t, end_time);
  }
  stepper_.PrepareStep(from);
  // Taken from the front's time after any cut at the span's end, and negative when marching
  // backward.
  const double h = from->Next()->time - from->time;
  if (stepper_.TakeStep(from, h)) {
    const std::array<double, 3> step = estimator_.GetStepErrors(*from, h);
    errors = {step[0], step[1], step[2]};
  } else {
    // A system that could not evaluate some stage rejects the trial: a shorter step may pass by.
    const double infinite = std::numeric_limits<double>::infinity();
    // Infinity exceeds the threshold, so SearchStep halves the step. If that happens down to one
    // unit, the infinite errors make MarchInterval report a convergence failure.
    errors = {infinite, infinite, infinite};
  }
  // The level is tested first so that the absolute error is not computed when nothing would be
  // printed.
  if (CurrVswpTraceLevel() >= 3) {
    const double scale = estimator_.GetErrorScale();
    const bool high = errors.Largest() > scale;
    const bool low = std::min({errors.e0, errors.e1, errors.e2}) < 0.2 * scale;
    if (high || low) {
      VswpTracef(3, high ? "\t\t\tStep high deviation : " : "\t\t\tStep low deviation : ");
      VswpTracef(3, "[ %f, %f ]\n", from->time, from->Next()->time);
      VswpTracef(3, "\t\t\tTarget hops %d actual hops %d ", units, actual_units);
      VswpTracef(3, "\tSubdivision Depth : %d", unit_count / units);
      VswpTracef(3, "\trel-ode-error %f", errors.e0);
      if (errors.e1 > epsilon) VswpTracef(3, "\trel-var-ode-error %f", errors.e1);
      if (errors.e2 > epsilon) VswpTracef(3, "\trel-var-var-ode-error %f", errors.e2);
      VswpTracef(3, "\tabs-error %f.\n", estimator_.GetAbsoluteStepError(*from));
    }
  }
  return true;
}

bool NoxVswpOdeMarcher::FillFrontFromStep(NoxVswpSolutionFront* destination, const NoxVswpSolutionFront* source) {
  if (!destination || !source) {
    VekNoxnull();
    return false;
  }
  const bool first_variation = stepper_.GetFirstVariationSystem() != nullptr;
  const bool second_variation = stepper_.GetSecondVariationSystem() != nullptr;
  NoxVswpDenseWeights weights;
  bool have_weights = false;
  VekMathInterval weights_step;
  bool weights_forward = true;
  NoxVswpSolutionPt* q = destination->First();
  // Points are paired by position, so both fronts must list them in the same order.
  for (NoxVswpSolutionPt* p = source->First(); p && q; p = p->Next(), q = q->Next()) {
    if (q->data.inactive) continue;
    const NoxVswpStageRecord* base = p->Stage(NoxVswpOrder::kBase);
    const NoxVswpRelaxRecord* relax = p->Relax(NoxVswpOrder::kBase);
    if (!base || !relax) {
      VekNoxnull();
      return false;
    }
    // Points may carry records of different steps, so the weights are reused only while step and
    // direction match those of the previous point.
    if (!have_weights || !(weights_step == base->step) || weights_forward != base->forward) {
      const double length = base->step.Length();
      const double h = base->forward ? length : -length;
      const double step_start = base->forward ? base->step.low : base->step.high;
      // The fraction runs from 0 at the step's start to 1 at its end in both directions: for a
      // step over [2, 4], time 2.5 forward and time 3.5 backward (h = -2) both give 0.25.
      stepper_.ComputeDenseWeights((destination->time - step_start) / h, h, true, weights);
      have_weights = true;
      weights_step = base->step;
      weights_forward = base->forward;
    }
    const NoxVswpValueCursor cursor(p, NoxVswpSlotKind::kStage, 0, false);
    NoxVswpSolutionPtData& out = q->data;
    out.Order(NoxVswpOrder::kBase) = stepper_.InterpolateBase(weights, cursor, base->stage_values[0]);
    // Isolated points get no variations. For the others a missing first variation record is an
    // error, while a missing second one is skipped.
    if (first_variation && !p->data.isolated) {
      const NoxVswpStageRecord* record = p->Stage(NoxVswpOrder::kFirstVariation);
      if (!record) {
        VekNoxnull();
        return false;
      }
      out.Order(NoxVswpOrder::kFirstVariation) =
          stepper_.InterpolateFirstVariation(weights, cursor, record->stage_values[0]);
    }
    if (second_variation && !p->data.isolated) {
      if (const NoxVswpStageRecord* record = p->Stage(NoxVswpOrder::kSecondVariation)) {
        out.Order(NoxVswpOrder::kSecondVariation) =
            stepper_.InterpolateSecondVariation(weights, cursor, record->stage_values[0]);
      }
    }
    out.has_surface_params = true;
    // The surface and curve parameters are copied from the source point, not interpolated to the
    // destination's time; TakeRelaxOutputs replaces them once the front is relaxed.
    out.uv = relax->output_uv;
    if (p->data.has_curve_param) {
      out.w = relax->output_w;
      out.has_curve_param = true;
    }
  }
  return true;
}

void NoxVswpOdeMarcher::TakeRelaxOutputs(NoxVswpSolutionFront* front) const {
  if (!front) {
    VekNoxnull();
    return;
  }
  const bool first_variation = stepper_.GetFirstVariationSystem() != nullptr;
  const bool second_variation = stepper_.GetSecondVariationSystem() != nullptr;
  ForActivePoints(*front, [&](NoxVswpSolutionPt& p) {
    const NoxVswpRelaxRecord* base = p.Relax(NoxVswpOrder::kBase);
    // The return leaves only the lambda: a point without a base record keeps its old values and
    // the rest of the front is still processed.
    if (!base) {
      VekNoxnull();
      return;
    }
    p.data.Order(NoxVswpOrder::kBase) = base->output;
    p.data.has_surface_params = true;
    p.data.uv = base->output_uv;
    if (p.data.has_curve_param) p.data.w = base->output_w;
    if (first_variation) {
      if (const NoxVswpRelaxRecord* record = p.Relax(NoxVswpOrder::kFirstVariation)) {
        p.data.Order(NoxVswpOrder::kFirstVariation) = record->output;
      }
    }
    if (second_variation) {
      if (const NoxVswpRelaxRecord* record = p.Relax(NoxVswpOrder::kSecondVariation)) {
        p.data.Order(NoxVswpOrder::kSecondVariation) = record->output;
      }
    }
  });
}

void NoxVswpOdeMarcher::TraceConvergenceFailure(const NoxVswpSolutionFront& front,
                                                const NoxVswpStepErrors& errors) const {
  const std::array<const NoxVswpOdeSystem*, kVswpOrderCount> systems = {
      stepper_.GetBaseSystem(), stepper_.GetFirstVariationSystem(), stepper_.GetSecondVariationSystem()};
  // A variation system may be null when that order is not integrated, hence the pointer test.
  const bool undefined = std::any_of(systems.begin(), systems.end(),
                                     [](const NoxVswpOdeSystem* system) { return system && system->IsUndefined(); });
  if (undefined) VswpTracef(0, "\t\tODE undefined at some time instant.\n");
  VswpTracef(0, "\t\tODE marching convergence failure in ");
  VswpTracef(0, "time interval [%lf %lf] ", front.time, front.Next() ? front.Next()->time : front.time);
  VswpTracef(0, "Final relative ODE error %lf, ", errors.e0);
  VswpTracef(0, "Var ODE error %lf, ", errors.e1);
  VswpTracef(0, "Second Var ODE error %lf.%s", errors.e2, VswpMarchSuffix().c_str());
}

void NoxVswpOdeMarcher::TraceHighSubdivision(const NoxVswpSolutionFront* from, const NoxVswpSolutionFront* to,
                                             double ratio) const {
  // Kept signed, since the gaps below have the same sign: marching from 1 to 0, a step to 0.9
  // gives -0.1 / -1 = 0.1.
  const double span = to->time - from->time;
  if (span == 0) return;
  const NoxVswpSolutionFront* p = from;
  for (const NoxVswpSolutionFront* g = from->Next(); g; g = g->Next()) {
    if (g->intermediate) {
      if (g == to) break;
      continue;
    }
    const double pair_ratio = (g->time - p->time) / span;
    // A short gap alone is not reported, because a break time or the interval's end can cause one;
    // the step's error must also exceed the resolution.
    if (pair_ratio < kHighSubdivisionRatio && p->relative_errors[0] > tolerance_.Resolution()) {
      VswpTracef(2, "\t\tODE marching high subdivision in ");
      VswpTracef(2, "time interval [%lf %lf].\n", from->time, to->time);
      VswpTracef(2, "\t\tInitial step ratio %lf, Final ratio %lf. ", ratio, pair_ratio);
      VswpTracef(2, "Relative ode error %lf, var ode error %lf.\n", p->relative_errors[0], p->relative_errors[1]);
    }
    p = g;
    if (g == to) break;
  }
}

}  // namespace korvex::sweptvolume
