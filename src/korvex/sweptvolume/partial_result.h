#pragma once

// What a failed swept-volume run still delivers: the solids of the stretches that closed, the tool at the ends of the
// stretches that did not, and the envelopes of those.

#include <vek/base/status.h>
#include <vek/topology/operator/top_data.h>

#include <vector>

class VekBody;
class VekGeoFactory;

namespace korvex::sweptvolume {

/// Collects the bodies of a run as its closes end, and counts motion pieces and closes so that the first and the last
/// close of the run can be told. The bodies in its two sets are its own until it forgets them: clearing removes them.
/// The two partial results it computes are handed to the caller and stay in the factory.
class VekVswpPartialResult {
 public:
  VekVswpPartialResult(int piece_count, VekGeoFactory& factory, const VekTopData& top_data);
  ~VekVswpPartialResult() { Clear(); }
  VekVswpPartialResult(const VekVswpPartialResult&) = delete;
  VekVswpPartialResult& operator=(const VekVswpPartialResult&) = delete;

  /// Starts the next motion piece with that many closes; fails past the last piece or without a close.
  VekStatus StartPiece(int close_count);
  /// Plans one more close in the current piece.
  void AddClose() { ++close_count_; }
  VekStatus EndClose(bool failed);
  bool IsFirstClose() const { return piece_number_ == 1 && close_number_ == 1; }
  bool IsLastClose() const { return piece_number_ == piece_count_ && close_number_ == close_count_; }
  bool PreviousCloseFailed() const { return previous_close_failed_; }
  void SetHasPartialResults() { has_partial_results_ = true; }

  void AddSolid(VekBody* body);
  /// The envelope bodies of a failed close; null ones are skipped.
  void AddSurfacics(const std::vector<VekBody*>& bodies);
  bool IsSolid(const VekBody* body) const;
  /// The body is no longer the keeper's.
  void Forget(const VekBody* body);

  /// The "Surfacic Partial Result", the valid envelope faces each as a shell of its own (none when there were no
  /// envelopes), and the "Solid Partial Result", the union of the solids or, where a union fails, the solids side by
  /// side. Computed once; fails when there is nothing to give or no solid can be made.
  VekStatus GetPartialResults(VekBody*& surfacic, VekBody*& solid);

  /// Removes every body of both sets from the factory and forgets the results.
  void Clear();

 private:
  VekStatus MakeSurfacicResult();
  VekStatus MakeSolidResult();
  bool IsValid(const VekBody& body) const;

  std::vector<VekBody*> surfacics_;
  std::vector<VekBody*> solids_;
  int piece_number_ = 0;
  int piece_count_;
  int close_number_ = 0;
  int close_count_ = 0;
  bool previous_close_failed_ = false;
  VekGeoFactory* factory_;
  VekTopData top_data_;
  VekBody* surfacic_result_ = nullptr;
  VekBody* solid_result_ = nullptr;
  bool has_partial_results_ = false;
};

}  // namespace korvex::sweptvolume
