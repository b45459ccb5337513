#pragma once

#include <vek/topology/body.h>
#include <vek/topology/operator/top_operator.h>

#include <memory>
#include <vector>

/// Joins shells along their free edges, or wires at their ends. The inputs stay as they are, and share with the result
/// the cells that are not touched. No curve moves, so gaps stay.
///
/// Two free edges of different faces are merged when they coincide from end to end within the tolerance, the closest
/// pairs first. Faces keep their order, and loops their order and first edge. The result has a domain for each
/// connected part, oriented as its first face or edge; a closed shell stays a shell. The journal leads from every
/// replaced cell to its successor. Bodies that are not all shells or all wires throw, as does a one-sided result.
class VEK_API VekHybAssemble final : public VekTopOperator {
 public:
  VEK_META_CLASS(VekHybAssemble, VekTopOperator);

  VekHybAssemble(VekGeoFactory& factory, const VekTopData& top_data, const std::vector<const VekBody*>& bodies);

  /// The widest gap that is bridged; the resolution by default.
  void SetTolerance(double tolerance) { tolerance_ = tolerance; }

  /// By default an edge is dropped when the merges bring its two ends together. With this, those merges are left out.
  void SetKeepSmallEdges(bool keep) { keep_small_edges_ = keep; }

  /// First cuts each free edge where a vertex of another lies on it, so that borders which are divided differently are
  /// joined too. Off by default, which keeps the number of edges in each loop.
  void SetEdgeSplitting(bool split) { split_edges_ = split; }

  /// Turns each closed shell of the result into a volume that it bounds, facing as the shell faces, so that a shell
  /// turned inwards gives a volume of negative measure. Off by default.
  void SetMakeVolumes(bool make) { make_volumes_ = make; }

 protected:
  int RunOperator() override;
  void RequireDefinitionOfInputAndOutputObjects() override;

 private:
  std::vector<VekRef<const VekBody>> bodies_;
  double tolerance_;
  bool keep_small_edges_ = false;
  bool split_edges_ = false;
  bool make_volumes_ = false;
};

VEK_API std::unique_ptr<VekHybAssemble> VekCreateNewTopAssemble(VekGeoFactory& factory, const VekTopData& top_data,
                                                                const std::vector<const VekBody*>& bodies);
