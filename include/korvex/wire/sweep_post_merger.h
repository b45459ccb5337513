#pragma once

#include <vek/base/export.h>
#include <vek/topology/fwd.h>
#include <vek/topology/operator/top_data.h>

#include <vector>

class VekGeoFactory;

/// Connects a swept body to the wires that it was swept from. The result is a full copy of the body in which the edges
/// that the journal derives from each wire are on that wire's own curves. The inputs stay as they are.
///
/// A missing argument, an input that is not one wire, or images that do not form a matching chain are reported with
/// `VekNoxnull`, and there is then no result.
class KORVEX_API VekSweepPostMerger {
 public:
  /// `journal` is only read. The copy and the merges are reported to the journal of `top_data`.
  VekSweepPostMerger(const VekTopData* top_data, const VekNoxJournalList* journal, VekBody* body,
                     VekGeoFactory* factory);
  VekSweepPostMerger(const VekSweepPostMerger&) = delete;
  VekSweepPostMerger& operator=(const VekSweepPostMerger&) = delete;
  virtual ~VekSweepPostMerger();

  /// Names a wire to connect to. Its images are found through the journal, whatever `output` holds.
  void AddInputOutput(VekBody* input, VekBody* output);
  void Run();
  /// The result, claimed for the caller; null before `Run` or after a failure.
  VekBody* GetResult();

 private:
  struct Pair {
    VekRef<VekBody> input;
    VekRef<VekBody> matching;  ///< The images of the input's edges, as a wire that runs the same way.
  };

  VekTopData top_data_;
  const VekNoxJournalList* journal_;
  VekRef<VekBody> body_;
  VekGeoFactory* factory_;
  std::vector<Pair> pairs_;
  bool has_failed_ = false;
  VekRef<VekBody> result_;
};
