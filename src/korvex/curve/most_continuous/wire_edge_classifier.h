#pragma once

#include <vek/base/configuration.h>
#include <vek/geometry/fwd.h>
#include <vek/topology/fwd.h>

#include <optional>
#include <vector>

namespace korvex::curve {

/// Finds the runs of consecutive edges of a wire that share a p-curve on a shell, or one on each of two shells.
/// A run does not wrap round the closure of the wire. The bodies must outlive the classifier.
///
/// The units of a match code are a `RunPlace`. The rest tells where the edge lies: 10 across the faces; along edges of
/// the shell, 0 with one shell, and with two 100 for the first, 200 for the second and 300 for both.
class VekWireEdgeClassifier {
 public:
  /// Two flags: the p-curve comes from the previous edge (1), and goes on to the next (2).
  enum RunPlace : int { kOutsideRuns = 0, kRunEnd = 1, kRunStart = 2, kRunMiddle = 3 };
  static RunPlace PlaceOf(int match_code) { return static_cast<RunPlace>(match_code % 10); }

  /// The first domain of each body is used; with `checks_single_domains` it must be the only one.
  VekWireEdgeClassifier(VekGeoFactory* factory, VekSoftwareConfiguration* configuration, bool checks_single_domains,
                        const VekBody* wire, const VekBody* shell, const VekBody* second_shell);

  /// Returns 1 when the bodies are unusable, else 0. The edges from the first that is on no face on stay unmatched.
  int Run();

  int GetNbMatchedEdges() const;
  /// 0 and null for an edge that is in no run.
  int GetMatchCode(const VekEdge& edge) const { return Find(edge).code; }
  VekPCurve* GetFirstMatchedCurve(const VekEdge& edge) const { return Find(edge).first; }
  VekPCurve* GetSecondMatchedCurve(const VekEdge& edge) const { return Find(edge).second; }

 private:
  struct Match {
    int code = kOutsideRuns;
    VekPCurve* first = nullptr;
    VekPCurve* second = nullptr;
  };

  /// The cells of one shell that carry an edge.
  struct Carriers {
    std::vector<const VekFace*> faces;
    std::vector<const VekEdge*> borders;
  };

  struct ShellMatch {
    int place = kOutsideRuns;
    bool follows_border = false;
    VekPCurve* curve = nullptr;
  };

  Match Find(const VekEdge& edge) const;
  std::optional<std::vector<Carriers>> Collect(const VekShell& shell) const;
  std::optional<ShellMatch> Classify(std::size_t index, const Carriers& carriers) const;
  VekPCurve* FindInheritedCurve(std::size_t index, const Carriers& carriers) const;
  VekPCurve* FindStartingCurve(std::size_t index, const Carriers& carriers) const;
  bool GoesOn(std::size_t index, const VekPCurve* curve) const;

  VekGeoFactory* factory_;
  VekRef<VekSoftwareConfiguration> configuration_;
  /// Runs may follow the edges of the shell, and stop before an edge that plugs a gap.
  bool runs_along_borders_;
  const VekWire* wire_ = nullptr;
  std::vector<const VekShell*> shells_;
  /// These two have an entry for each edge of the wire.
  std::vector<std::vector<VekPCurve*>> pcurves_;
  std::vector<Match> matches_;
};

}  // namespace korvex::curve
