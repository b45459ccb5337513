/*
 * Keeps the solution as a net: a front owns the list of its points, ordered by s, and the next
 * front, while next_copy links a point to its counterpart in the next front without owning it.
 * Inserting or removing a front therefore has to mend these cross links by hand. Points carry
 * stage records, which fronts may share once they are frozen, and relax records of their own. The
 * cursors walk the points of one front and turn a slot kind and an order into the field to read or
 * write; a missing record is reported and gives a default result.
 */
#include "sweptvolume/charcurve/base/solution_front.h"

#include <vek/base/error.h>

#include <cassert>
#include <cstdlib>

namespace korvex::sweptvolume {

// On when the variable is not set. The text "0" switches it off, and so does text that does not
// start with a number, because atoi gives 0 for it. The environment is read at each call, so a
// change takes effect at once for records prepared later.
bool VswpQuinticSurface() {
  const char* text = std::getenv("VSWP_QUINTIC_SURFACE");
  return text == nullptr || std::atoi(text) != 0;
}

// The stage arrays have a fixed size, which bounds the stage count.
NoxVswpStageRecord::NoxVswpStageRecord(NoxVswpOrder order, const VekMathInterval& step, bool forward, int stage_count)
    : order(order), forward(forward), step(step), stage_count(stage_count) {
  assert(stage_count <= kVswpMaxStages);
}

// Changes only the count; values and derivatives of an earlier step stay in the arrays until they
// are overwritten.
void NoxVswpStageRecord::SetStageCount(int count) {
  assert(!frozen && count <= kVswpMaxStages);
  stage_count = count;
}

void NoxVswpStageRecord::SetStep(bool forward_step, const VekMathInterval& interval) {
  assert(!frozen);
  forward = forward_step;
  step = interval;
}

// Stages have to be stored in ascending order, because the count becomes i + 1 whatever it was.
// That also restarts a reused record: after 21 stages of an old step, storing stage 0 sets the
// count back to 1, and the old derivatives 1 to 20 no longer count as stored.
void NoxVswpStageRecord::SetStageDerivative(int i, const VekMathVector& derivative) {
  assert(!frozen && i >= 0 && i < stage_count);
  stage_derivatives.at(i) = derivative;
  stored_derivatives = i + 1;
}

// The reference points into the record, so it follows later writes to that stage.
const VekMathVector& NoxVswpStageRecord::GetStageDerivative(int i) const {
  assert(i >= 0 && i < stored_derivatives);
  return stage_derivatives.at(i);
}

// ---------------------------------------------------------------------------------------------------------------------

NoxVswpSolutionPt::NoxVswpSolutionPt(const NoxVswpSolutionPtData& data, NoxVswpSolutionPt* next_copy,
                                     std::unique_ptr<NoxVswpSolutionPt> next)
    : data(data), next(std::move(next)), next_copy(next_copy) {}

NoxVswpSolutionPt::~NoxVswpSolutionPt() {
  // Unlink the rest of the front one point at a time, so that a long front does not recurse.
  std::unique_ptr<NoxVswpSolutionPt> rest = std::move(next);
  while (rest) rest = std::move(rest->next);
}

// The new point takes over the old successor before it becomes the successor itself, so the rest
// of the list stays owned throughout. It has no next_copy yet; InsertPoint sets that link.
NoxVswpSolutionPt* NoxVswpSolutionPt::InsertAfter(const NoxVswpSolutionPtData& value) {
  next = std::make_unique<NoxVswpSolutionPt>(value, nullptr, std::move(next));
  return next.get();
}

// The last point of a front begins no interval, so asking there is reported and gives {0, 0}.
std::pair<double, double> NoxVswpSolutionPt::GetInterval() const {
  if (!next) {
    VekNoxnull();
    return {0, 0};
  }
  return {data.s, next->data.s};
}

namespace {

// The orders a point carries: the base, and the variations unless it is isolated (the second only while second
// variations are kept).
int OrdersOf(const NoxVswpSolutionPtData& data) {
  if (data.isolated) return 1;
  return VswpQuinticSurface() ? 3 : 2;
}

}  // namespace

// A record is used again only when this point is its sole holder. If another front shares it, that
// front still needs the frozen contents, so this point gets a fresh record and the shared one
// stays as it is.
void NoxVswpSolutionPt::PrepareStageRecords(const VekMathInterval& step, bool forward, int stage_count) {
  const int orders = OrdersOf(data);
  for (int k = 0; k < orders; ++k) {
    std::shared_ptr<NoxVswpStageRecord>& record = stage[k];
    if (record && record.use_count() <= 1) {
      // Thawing comes first, because SetStep and SetStageCount refuse a frozen record.
      record->frozen = false;
      record->SetStep(forward, step);
      record->SetStageCount(stage_count);
    } else {
      record = std::make_shared<NoxVswpStageRecord>(static_cast<NoxVswpOrder>(k), step, forward, stage_count);
    }
  }
}

void NoxVswpSolutionPt::PrepareRelaxRecords() {
  const int orders = OrdersOf(data);
  for (int k = 0; k < orders; ++k) {
    // An existing record keeps its contents and its curve-parameter flag; only missing ones are
    // created, with the flag the point has at that moment.
    if (!relax[k]) relax[k] = std::make_unique<NoxVswpRelaxRecord>(static_cast<NoxVswpOrder>(k), data.has_curve_param);
  }
}

// Both points hold the same records afterwards, which is why they must be frozen: a write through
// one would change the other. Relax records have a single owner and are not passed on, so the
// receiver is left without any. The source must be another point, as the receiver's records are
// released first.
void NoxVswpSolutionPt::ShareStageRecords(const NoxVswpSolutionPt& from) {
  ReleaseRecords();
  for (int k = 0; k < kVswpOrderCount; ++k) {
    assert(!from.stage[k] || from.stage[k]->frozen);
    stage[k] = from.stage[k];
  }
}

void NoxVswpSolutionPt::ReleaseRecords() {
  for (auto& record : stage) record.reset();
  for (auto& record : relax) record.reset();
}

// Drops the points behind this one as well, in a loop as in the destructor; the point's own data
// remain.
void NoxVswpSolutionPt::Clear() {
  ReleaseRecords();
  std::unique_ptr<NoxVswpSolutionPt> rest = std::move(next);
  while (rest) rest = std::move(rest->next);
  next_copy = nullptr;
}

// ---------------------------------------------------------------------------------------------------------------------

NoxVswpSolutionFront::~NoxVswpSolutionFront() {
  // Takes the later fronts apart one by one, so that a long chain does not end in deep recursion.
  std::unique_ptr<NoxVswpSolutionFront> rest = std::move(next);
  while (rest) rest = std::move(rest->next);
}

// Inserts by s and repeats the insertion in each later front, so that the counterparts can be
// linked. Fronts before this one do not get the point. A point within the tolerance of an existing
// one is not merged but placed behind it: with s = 0, 1, 2 and tolerance 0.01, a new s = 1 goes
// between 1 and 2, because 2 is the first value above 1.01.
NoxVswpSolutionPt* NoxVswpSolutionFront::InsertPoint(const NoxVswpSolutionPtData& r, double tolerance) {
  NoxVswpSolutionPt* point = nullptr;
  // An empty front, or a point clearly before the first one, needs a new head; otherwise a
  // predecessor exists for InsertAfter.
  if (!first || first->data.s - tolerance > r.s) {
    first = std::make_unique<NoxVswpSolutionPt>(r, nullptr, std::move(first));
    point = first.get();
  } else {
    NoxVswpSolutionPt* last = first.get();
    while (last->next && !(last->next->data.s > r.s + tolerance)) last = last->next.get();
    point = last->InsertAfter(r);
  }
  if (next) {
    // The copy holds only its place (s and the later front's time); the march of that front computes its state.
    NoxVswpSolutionPtData unmarched(r.s, next->time, r.end_time);
    // The call recurses along the chain, so the copy returns with its own next_copy already set.
    NoxVswpSolutionPt* copy = next->InsertPoint(unmarched, tolerance);
    if (!copy) {
      VekNoxnull();
      return nullptr;
    }
    point->next_copy = copy;
  }
  return point;
}

// Copies the points of this front into a new one at time t and splices it in before the present
// next front. Points that were inactive become active again in the copy, while the originals stay
// as they are.
NoxVswpSolutionFront* NoxVswpSolutionFront::InsertNextFront(double t, bool end_time, bool share) {
  auto created = std::make_unique<NoxVswpSolutionFront>(t);
  NoxVswpSolutionPt* tail = nullptr;
  for (NoxVswpSolutionPt* p = first.get(); p; p = p->Next()) {
    NoxVswpSolutionPtData value = p->data;
    value.inactive = false;
    value.time = t;
    value.end_time = end_time;
    // The copy inherits the old cross link before the original is turned to the copy, so a chain A
    // to C becomes A to B to C.
    auto copy = std::make_unique<NoxVswpSolutionPt>(value, p->next_copy, nullptr);
    copy->midpoint = p->midpoint;
    // Only frozen records may be shared. Without sharing the copy has no stage records until they
    // are prepared.
    if (share && p->stage[0] && p->stage[0]->frozen) copy->ShareStageRecords(*p);
    p->next_copy = copy.get();
    if (tail) {
      tail->next = std::move(copy);
      tail = tail->next.get();
    } else {
      created->first = std::move(copy);
      // The tail is kept so that each copy is appended without walking the list again.
      tail = created->first.get();
    }
  }
  // The old next front must move into the new one first, or the assignment below would destroy it
  // with all later fronts.
  created->next = std::move(next);
  next = std::move(created);
  return next.get();
}

void NoxVswpSolutionFront::RemoveNextFront() {
  if (!next) {
    VekNoxnull();
    return;
  }
  // The links have to bypass the front while its points still exist; afterwards they would dangle.
  // A chain A to B to C becomes A to C, and in the last case the link becomes null.
  for (NoxVswpSolutionPt* p = first.get(); p; p = p->Next()) {
    if (p->next_copy) {
      p->next_copy = p->next_copy->next_copy;
    } else {
      VekNoxnull();
    }
  }
  // The removed front is held here while its successor is taken out of it; otherwise its
  // destructor would delete the later fronts too.
  std::unique_ptr<NoxVswpSolutionFront> removed = std::move(next);
  next = std::move(removed->next);
}

// Marks the stage records as read-only, which is the condition for InsertNextFront to share them.
// Inactive points are passed over, as the stepper does not fill their records in a step.
void NoxVswpSolutionFront::Freeze(double e0, double e1, double e2) {
  relative_errors = {e0, e1, e2};
  for (NoxVswpSolutionPt* p = first.get(); p; p = p->Next()) {
    if (p->data.inactive) continue;
    for (auto& record : p->stage) {
      if (record) record->frozen = true;
    }
  }
}

// The time is stored in the front and again in each of its points, so both have to change
// together. Other fronts are not touched.
void NoxVswpSolutionFront::SetTime(double t, bool end_time) {
  time = t;
  for (NoxVswpSolutionPt* p = first.get(); p; p = p->Next()) {
    p->data.time = t;
    p->data.end_time = end_time;
  }
}

void NoxVswpSolutionFront::SetMidpoint(NoxVswpSolutionPt* point, bool flag) {
  if (!point) {
    VekNoxnull();
    return;
  }
  // Follows the point through the later fronts only; counterparts in earlier fronts keep their
  // flag.
  for (NoxVswpSolutionPt* p = point; p; p = p->next_copy) p->midpoint = flag;
}

// Hands the later fronts to the caller; if the result is dropped, they are destroyed.
std::unique_ptr<NoxVswpSolutionFront> NoxVswpSolutionFront::ClearPoints() {
  first.reset();
  return std::move(next);
}

// Taking the pointer by value moves the ownership here, and the front's destructor removes the
// rest of the chain.
void NoxVswpSolutionFront::DeleteChain(std::unique_ptr<NoxVswpSolutionFront> front) { front.reset(); }

// Walks the list and includes inactive points.
int NoxVswpSolutionFront::CountPoints() const {
  int count = 0;
  for (const NoxVswpSolutionPt* p = first.get(); p; p = p->Next()) ++count;
  return count;
}

// ---------------------------------------------------------------------------------------------------------------------

NoxVswpCursor::NoxVswpCursor(NoxVswpSolutionPt* point, NoxVswpSlotKind kind, int stage, bool skip_inactive)
    : skip_inactive_(skip_inactive), point_(point), stage_(stage), kind_(kind) {
  // The start point itself may be inactive, so a skipping cursor moves to the first active one at
  // once, or becomes null when there is none.
  SkipInactive();
}

NoxVswpCursor& NoxVswpCursor::operator++() {
  // A cursor past the end stays null, so advancing it again does no harm.
  if (point_) point_ = point_->Next();
  SkipInactive();
  return *this;
}

void NoxVswpCursor::SkipInactive() {
  if (!skip_inactive_) return;
  while (point_ && point_->data.inactive) point_ = point_->Next();
}

NoxVswpStageRecord* NoxVswpCursor::StageRecord(NoxVswpOrder order) const {
  NoxVswpStageRecord* record = point_ ? point_->Stage(order) : nullptr;
  if (!record) VekNoxnull();
  return record;
}

NoxVswpRelaxRecord* NoxVswpCursor::RelaxRecord(NoxVswpOrder order) const {
  NoxVswpRelaxRecord* record = point_ ? point_->Relax(order) : nullptr;
  if (!record) VekNoxnull();
  return record;
}

// Checks against the size of the arrays, not against the stage count of a particular record.
int NoxVswpCursor::CheckedStage() const {
  if (stage_ < 0 || stage_ >= kVswpMaxStages) {
    VekNoxnull();
    return -1;
  }
  return stage_;
}

namespace {

// The state vectors that a relax slot addresses.
NoxVswpStateVectors* RelaxStates(NoxVswpRelaxRecord* record, NoxVswpSlotKind kind) {
  // Any kind but the input counts as output here, so callers test IsRelax first.
  if (!record) return nullptr;
  return kind == NoxVswpSlotKind::kRelaxInput ? &record->input : &record->output;
}

bool IsRelax(NoxVswpSlotKind kind) {
  return kind == NoxVswpSlotKind::kRelaxInput || kind == NoxVswpSlotKind::kRelaxOutput;
}

}  // namespace

VekMathVector NoxVswpCursor::ReadValue(NoxVswpOrder order) const {
  if (IsRelax(Kind())) {
    const NoxVswpStateVectors* states = RelaxStates(RelaxRecord(order), Kind());
    return states ? states->value : VekMathVector();
  }
  const NoxVswpStageRecord* record = StageRecord(order);
  if (!record) return {};
  // A step result ignores the stage index and reads the order-9 end value, which grows while a
  // step is being integrated.
  if (Kind() == NoxVswpSlotKind::kStepResult) return record->end_value;
  const int i = CheckedStage();
  return i < 0 ? VekMathVector() : record->stage_values[i];
}

VekMathVector NoxVswpCursor::ReadDerivative(NoxVswpOrder order) const {
  if (IsRelax(Kind())) {
    const NoxVswpStateVectors* states = RelaxStates(RelaxRecord(order), Kind());
    return states ? states->rate : VekMathVector();
  }
  const NoxVswpStageRecord* record = StageRecord(order);
  if (!record) return {};
  if (Kind() == NoxVswpSlotKind::kStepResult) return record->end_derivative;
  const int i = CheckedStage();
  // Only a stage whose derivative has been stored may be read, whereas stage values carry no such
  // check.
  return i < 0 ? VekMathVector() : record->GetStageDerivative(i);
}

VekMathVector NoxVswpCursor::ReadSecondDerivative(NoxVswpOrder order) const {
  if (IsRelax(Kind())) {
    const NoxVswpStateVectors* states = RelaxStates(RelaxRecord(order), Kind());
    return states ? states->second_rate : VekMathVector();
  }
  if (Kind() == NoxVswpSlotKind::kStepResult) {
    const NoxVswpStageRecord* record = StageRecord(order);
    return record ? record->end_second_derivative : VekMathVector();
  }
  VekNoxnull();  // a stage has no second derivative
  return {};
}

// The order names the variation whose record holds a copy of the base value; the base has no such
// copy. During a step the stepper fills it just before the stage is evaluated, during relaxation
// once the base is relaxed. A step result has no copy and gives a default vector.
VekMathVector NoxVswpValueCursor::BaseValue(NoxVswpOrder order) const {
  assert(order != NoxVswpOrder::kBase);
  if (IsRelax(Kind())) {
    const NoxVswpRelaxRecord* record = RelaxRecord(order);
    return record ? record->base_output : VekMathVector();
  }
  const NoxVswpStageRecord* record = StageRecord(order);
  const int i = CheckedStage();
  if (!record || i < 0 || Kind() != NoxVswpSlotKind::kStage) return {};
  return record->base_stage_values[i];
}

// Only the second variation depends on the first, so the copy is sought in its record alone.
VekMathVector NoxVswpValueCursor::FirstVariationValue() const {
  if (IsRelax(Kind())) {
    const NoxVswpRelaxRecord* record = RelaxRecord(NoxVswpOrder::kSecondVariation);
    return record ? record->first_variation_output : VekMathVector();
  }
  const NoxVswpStageRecord* record = StageRecord(NoxVswpOrder::kSecondVariation);
  const int i = CheckedStage();
  if (!record || i < 0 || Kind() != NoxVswpSlotKind::kStage) return {};
  return record->first_variation_stage_values[i];
}

VekMathPoint2D NoxVswpCursor::ReadSurfaceParams(NoxVswpOrder order) const {
  const NoxVswpRelaxRecord* record = IsRelax(Kind()) ? RelaxRecord(order) : nullptr;
  if (!record) {
    // RelaxRecord has already reported a missing record, so only the wrong slot kind is reported
    // here.
    if (!IsRelax(Kind())) VekNoxnull();
    return {};
  }
  return Kind() == NoxVswpSlotKind::kRelaxInput ? record->input_uv : record->output_uv;
}

double NoxVswpCursor::ReadCurveParam(NoxVswpOrder order) const {
  const NoxVswpRelaxRecord* record = IsRelax(Kind()) ? RelaxRecord(order) : nullptr;
  if (!record) {
    if (!IsRelax(Kind())) VekNoxnull();
    return 0;
  }
  // Curve parameters exist only in records created for a point that had one.
  assert(record->has_curve_param);
  return Kind() == NoxVswpSlotKind::kRelaxInput ? record->input_w : record->output_w;
}

// ---------------------------------------------------------------------------------------------------------------------

void NoxVswpSlotCursor::SetValue(const VekMathVector& value) const {
  if (IsRelax(Kind())) {
    if (NoxVswpStateVectors* states = RelaxStates(RelaxRecord(order_), Kind())) states->value = value;
    return;
  }
  NoxVswpStageRecord* record = StageRecord(order_);
  if (!record) return;
  // A frozen record may be shared with another front, so writing to it would change that front
  // too.
  assert(!record->frozen);
  if (Kind() == NoxVswpSlotKind::kStepResult) {
    record->end_value = value;
  } else if (const int i = CheckedStage(); i >= 0) {
    record->stage_values[i] = value;
  }
}

void NoxVswpSlotCursor::SetDerivative(const VekMathVector& derivative) const {
  if (IsRelax(Kind())) {
    if (NoxVswpStateVectors* states = RelaxStates(RelaxRecord(order_), Kind())) states->rate = derivative;
    return;
  }
  NoxVswpStageRecord* record = StageRecord(order_);
  if (!record) return;
  assert(!record->frozen);
  if (Kind() == NoxVswpSlotKind::kStepResult) {
    record->end_derivative = derivative;
  } else if (const int i = CheckedStage(); i >= 0) {
    // Also moves the count of stored derivatives, so stages have to be written in ascending order.
    record->SetStageDerivative(i, derivative);
  }
}

void NoxVswpSlotCursor::SetSecondDerivative(const VekMathVector& second) const {
  if (IsRelax(Kind())) {
    if (NoxVswpStateVectors* states = RelaxStates(RelaxRecord(order_), Kind())) states->second_rate = second;
    return;
  }
  if (Kind() != NoxVswpSlotKind::kStepResult) {
    VekNoxnull();  // a stage has no second derivative
    return;
  }
  if (NoxVswpStageRecord* record = StageRecord(order_)) {
    assert(!record->frozen);
    record->end_second_derivative = second;
  }
}

void NoxVswpSlotCursor::SetSurfaceParams(const VekMathPoint2D& uv) const {
  if (!IsRelax(Kind()) || !Point()) {
    VekNoxnull();
    return;
  }
  // The parameters belong to the point and not to one order, so they go into each relax record it
  // has. A later read then finds the same uv whichever order it asks for.
  for (auto& record : Point()->relax) {
    if (!record) continue;
    (Kind() == NoxVswpSlotKind::kRelaxInput ? record->input_uv : record->output_uv) = uv;
  }
}

void NoxVswpSlotCursor::SetCurveParam(double w) const {
  if (!IsRelax(Kind()) || !Point()) {
    VekNoxnull();
    return;
  }
  for (auto& record : Point()->relax) {
    // Records without a curve parameter are passed over silently, so callers need not know whether
    // the point has one.
    if (!record || !record->has_curve_param) continue;
    (Kind() == NoxVswpSlotKind::kRelaxInput ? record->input_w : record->output_w) = w;
  }
}

}  // namespace korvex::sweptvolume
