/*
 * Keeps the solids and envelope bodies of a swept-volume run and, when asked, turns them into two
 * bodies for the caller. The two sets own their bodies until Forget or Clear, so a result handed
 * out must not be a member of a set. Each result is built once and then remembered until Clear
 * drops the pointer. Exceptions from body checks and unions are caught, and the work goes on
 * without the body or union concerned.
 */
#include "sweptvolume/partial_result.h"

#include <vek/base/error.h>
#include <vek/geometry/factory.h>
#include <vek/modeling/analysis/body_checker.h>
#include <vek/modeling/boolean/boolean.h>
#include <vek/topology/topology.h>

#include <algorithm>

namespace korvex::sweptvolume {

namespace {

// Refusing duplicates keeps RemoveAll from removing one body twice.
void Insert(std::vector<VekBody*>& set, VekBody* body) {
  if (body && std::ranges::find(set, body) == set.end()) set.push_back(body);
}

bool Holds(const std::vector<VekBody*>& set, const VekBody* body) { return std::ranges::find(set, body) != set.end(); }

void RemoveAll(VekGeoFactory* factory, std::vector<VekBody*>& set) {
  if (factory) {
    for (VekBody* body : set) factory->Remove(body, VekRemoveMode::kWithDependants);
  }
  set.clear();
}

}  // namespace

VekVswpPartialResult::VekVswpPartialResult(int piece_count, VekGeoFactory& factory, const VekTopData& top_data)
    : piece_count_(piece_count), factory_(&factory), top_data_(top_data.WithoutJournal()) {}

VekStatus VekVswpPartialResult::StartPiece(int close_count) {
  if (piece_number_ == piece_count_ || close_count < 1) return kVekFail;
  ++piece_number_;
  // Closes count from 1 in each piece. With two closes planned, the number goes 1, 2 and, after
  // the last EndClose, 3, where IsLastClose is false again.
  close_number_ = 1;
  close_count_ = close_count;
  return kVekOk;
}

VekStatus VekVswpPartialResult::EndClose(bool failed) {
  ++close_number_;
  previous_close_failed_ = failed;
  return kVekOk;
}

void VekVswpPartialResult::AddSolid(VekBody* body) { Insert(solids_, body); }

void VekVswpPartialResult::AddSurfacics(const std::vector<VekBody*>& bodies) {
  for (VekBody* body : bodies) Insert(surfacics_, body);
}

bool VekVswpPartialResult::IsSolid(const VekBody* body) const { return Holds(solids_, body); }

void VekVswpPartialResult::Forget(const VekBody* body) {
  std::erase(surfacics_, body);
  std::erase(solids_, body);
}

VekStatus VekVswpPartialResult::GetPartialResults(VekBody*& surfacic, VekBody*& solid) {
  if (!has_partial_results_) return kVekFail;
  const VekStatus status = MakeSurfacicResult();
  if (VekFailed(status)) return kVekFail;
  // Having no envelopes is not a failure: surfacic is then set to null. It is set before the
  // solids are tried, so it can be filled although the call fails.
  surfacic = surfacic_result_;
  if (VekFailed(MakeSolidResult())) return kVekFail;
  solid = solid_result_;
  return kVekOk;
}

// A body whose check finds any fault is left out.
bool VekVswpPartialResult::IsValid(const VekBody& body) const {
  bool valid = false;
  // An exception from the check leaves valid false, so the body is left out too.
  VekCatch([&] { valid = VekCheckBody(body).empty(); });
  return valid;
}

VekStatus VekVswpPartialResult::MakeSurfacicResult() {
  if (surfacic_result_) return kVekOk;
  if (!factory_) return kVekFail;
  if (surfacics_.empty()) return kVekFalse;
  VekBody& result = *VekBody::Create(*factory_);
  result.SetName("Unknown");
  for (const VekBody* body : surfacics_) {
    if (!IsValid(*body)) continue;
    for (VekShell* shell : body->GetShells()) {
      // A shell of one face already is what the result needs; a larger one is split into a new
      // shell per face.
      if (shell->GetNbFaces() == 1) {
        result.AddDomain(*shell);
        continue;
      }
      for (VekFace* face : shell->GetFaces()) {
        const VekOrientedFace faces[] = {{face, 1}};
        result.AddDomain(*VekShell::Create(*factory_, faces));
      }
    }
  }
  result.Complete();
  result.SetName("Surfacic Partial Result");
  surfacic_result_ = &result;
  return kVekOk;
}

VekStatus VekVswpPartialResult::MakeSolidResult() {
  if (solid_result_) return kVekOk;
  if (!factory_ || solids_.empty()) return kVekFail;
  if (solids_.size() == 1) {
    // The lone solid becomes the result itself, so it has to leave the set, or Clear would remove
    // it under the caller.
    solid_result_ = solids_.front();
    solids_.clear();
    solid_result_->SetName("Solid Partial Result");
    return kVekOk;
  }
  // Solids that unite are merged; one that does not starts a new union, and the unions end side by side.
  const auto is_member = [&](const VekBody* body) { return Holds(solids_, body); };
  std::vector<VekBody*> separate;
  VekBody* accumulated = solids_.front();
  // Take solids A, B and C where A and B do not unite but B and C do: A goes to separate, B
  // becomes the accumulator, and the last step adds the union of B and C, leaving two bodies side
  // by side.
  for (std::size_t i = 1; i < solids_.size(); ++i) {
    VekBody* const next = solids_[i];
    const bool is_last = i + 1 == solids_.size();
    VekBody* united = nullptr;
    VekCatch([&] {
      united = &VekDynBoolean(*factory_, top_data_, VekDynBooleanType::kUnion, *accumulated, *next).RunForResult();
    });
    if (united) {
      // An earlier union is an intermediate body and goes; an original solid belongs to the set,
      // which Clear removes.
      if (!is_member(accumulated)) factory_->Remove(accumulated, VekRemoveMode::kWithDependants);
      accumulated = united;
      if (is_last) separate.push_back(united);
    } else {
      separate.push_back(accumulated);
      accumulated = next;
      if (is_last) separate.push_back(next);
    }
  }
  if (separate.empty()) return kVekFail;
  if (separate.size() == 1) {
    solid_result_ = separate.front();
  } else {
    VekBody* result = nullptr;
    const VekRef<VekError> failure = VekCatch([&] {
      result = VekBody::Create(*factory_);
      result->SetName("Unknown");
      for (const VekBody* solid : separate) {
        for (VekDomain* domain : solid->GetDomains()) {
          if (domain->GetDimension() == 3) result->AddDomain(*domain);
        }
      }
      for (VekBody* solid : separate) {
        if (!is_member(solid)) factory_->Remove(solid, VekRemoveMode::kWithDependants);
      }
      result->Complete();
    });
    if (failure) {
      if (result) factory_->Remove(result, VekRemoveMode::kWithDependants);
      return kVekFail;
    }
    solid_result_ = result;
  }
  solid_result_->SetName("Solid Partial Result");
  return kVekOk;
}

void VekVswpPartialResult::Clear() {
  // With a null factory, as on the destructor's call after an earlier Clear, the sets are just
  // emptied.
  RemoveAll(factory_, surfacics_);
  RemoveAll(factory_, solids_);
  factory_ = nullptr;
  surfacic_result_ = nullptr;
  solid_result_ = nullptr;
}

}  // namespace korvex::sweptvolume
