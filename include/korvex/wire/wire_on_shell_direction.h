#pragma once

#include <vek/geometry/geometry.h>
#include <vek/topology/operator/top_operator.h>

#include <array>
#include <vector>

/// Describes, by a plane at each of its notable vertices, how a wire lies on a shell. A plane's first direction is the
/// shell's normal, averaged on a crease. Its second is the way in which a surface built on the wire should leave it:
/// across the wire, along a shell edge that the vertex sits on, or along the bisector of a corner.
///
/// The wire must lie on the shell. The operator has no result body and is not recorded.
class KORVEX_API VekTopWireOnShellDirection : public VekTopOperator {
 public:
  VEK_META_CLASS(VekTopWireOnShellDirection, VekTopOperator);

  enum Mode : int {
    kOnShellEdges = 0,  ///< Planes only where a shell edge gives the direction.
    kRefined = 1,       ///< The default: ends and corners too, middle planes, and no crossing near the wire.
    kAtVertices = 2,    ///< Ends and corners too, and no more. The newer kernel levels take it as `kOnShellEdges`.
  };

  enum VertexCode : int {
    kExtremity = 0,
    kGivenPair = 1,
    kNormalBreak = 2,  ///< Only within a run: it is reported as `kBreak`.
    kBreak = 3,        ///< Of the wire's tangent or of the shell's normal.
    kSmooth = 4,
    kUnclassified = 5,  ///< Such as an added middle plane.
  };

  struct Options {
    /// A shell edge that may give a direction, at one of its vertices or, with a tag of 0, anywhere.
    struct Pair {
      VekTag edge_tag = 0;
      VekTag vertex_tag = 0;
    };

    int mode = kRefined;
    int start_option = 1;
    int end_option = 1;
    double tolerance = 0;
    bool has_pairs = false;
    std::vector<Pair> pairs;
  };

  VekTopWireOnShellDirection(VekGeoFactory* factory, const VekTopData* top_data, const VekBody* wire,
                             const VekBody* shell);
  ~VekTopWireOnShellDirection() override;

  void SetMode(int mode);
  int GetMode() const { return options_.mode; }
  /// For each end of an open wire: 1, the default, lets a shell edge there decide; 0 asks for a plain plane, or in
  /// `kOnShellEdges` for none.
  void SetBorderModes(int start, int end);
  /// How far from the wire neighbouring planes must not cross. Its sign is the side: positive is tangent x normal.
  void SetTolerance(double tolerance) { options_.tolerance = tolerance; }
  /// Only these shell edges give directions, each at the vertex of the same position; a null vertex is any.
  void SetEdgesAndVertices(const VekListPtrVekEdge& edges, const VekListPtrVekVertex& vertices);

  /// Returns 0, or 1 when an input is missing or has no p-curves. The planes are claimed for the caller.
  int Run() override;

  /// The `VekPlane`s, in the order of the wire.
  void GetVertexGeometries(VekListPtrVekGeometry& planes) const;
  /// A `VertexCode` for each plane.
  void GetVertexCodes(VekRawCollint& codes) const { codes = codes_; }
  /// The tags of the shell edges found at the start and at the end, then of the shell vertices there; 0 for none.
  void GetFourStatus(int statuses[4]) const;

 protected:
  int RunOperator() override;

 private:
  VekRef<const VekBody> wire_;
  VekRef<const VekBody> shell_;
  Options options_;
  std::vector<VekRef<VekPlane>> planes_;
  VekRawCollint codes_;
  std::array<int, 4> statuses_ = {};
};
