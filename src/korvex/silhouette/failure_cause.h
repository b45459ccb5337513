#pragma once

#include <vek/base/counted.h>
#include <vek/base/error.h>
#include <vek/topology/cell.h>

#include <string>
#include <vector>

namespace korvex::silhouette {

/// The first reason that a step of a silhouette run gives for its failure, so that the run's error can name the
/// cause. A run collects on its own thread while the object lives; steps note their reasons without knowing whether
/// anyone collects. An inner collector hides the outer one until it goes.
class FailureCause {
 public:
  FailureCause();
  ~FailureCause();
  FailureCause(const FailureCause&) = delete;
  FailureCause& operator=(const FailureCause&) = delete;

  /// The first reason noted; empty when none was.
  const std::string& Get() const { return reason_; }
  /// The cells of the scene that the first reason comes from, as the step noted them; empty when it named none.
  const std::vector<VekRef<VekCell>>& GetCells() const { return cells_; }

  /// Notes the reason for the collector of this thread, when there is one and it has none yet.
  static void Note(const std::string& reason);
  /// Notes the reason with the cells it comes from (faces, or edges and vertices of the input bodies), so that the
  /// run's error can name the faces.
  static void Note(const std::string& reason, const std::vector<VekCell*>& cells);
  /// Notes what a step was doing and the message of the error that stopped it.
  static void Note(const std::string& step, const VekError& error);

 private:
  std::string reason_;
  std::vector<VekRef<VekCell>> cells_;
  FailureCause* outer_;
};

}  // namespace korvex::silhouette
