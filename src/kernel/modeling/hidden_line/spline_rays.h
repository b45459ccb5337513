#pragma once

#include <Geom_BSplineSurface.hxx>
#include <TopoDS_Face.hxx>
#include <functional>
#include <gp_Lin.hxx>
#include <memory>
#include <optional>
#include <vector>

namespace vek::hidden_line {

/// Where lines meet the surface of one B-spline or Bezier face, prepared once for every line. The part of the surface
/// over the face's parameter box is cut into its Bezier patches, and those into smaller pieces, each kept with the
/// box of its control points, which holds the piece: a line that misses a box misses the piece. A patch is cut into
/// its pieces the first time a line passes through its box, and so is each piece on the way down, so that the parts
/// of the surface that no line comes near are never cut. In a box that the
/// line passes through, Newton's method on the exact surface, started in the middle of the piece, finds where the
/// line meets it; where it does not converge to a point of the piece, the piece is halved and each half that the line
/// passes through looked at the same way, down to pieces about as small as the tolerance. Whether a point found lies
/// in the face is for the caller to say.
class SplineRays {
 public:
  /// A point where a line meets the surface.
  struct Meeting {
    double u = 0, v = 0;  ///< on the surface
    double w = 0;         ///< along the line
  };
  using Accept = std::function<bool(const Meeting&)>;

  /// Null when the face's surface is not a B-spline or Bezier surface, or is periodic. `tolerance` is the distance
  /// within which a line counts as passing through a box, and a point as lying on the line.
  static std::unique_ptr<SplineRays> Of(const TopoDS_Face& face, double tolerance);
  ~SplineRays();

  /// Is there a point where the line meets the surface, with its parameter along the line in [low, high], that
  /// `accept` takes? The points are offered to `accept` until one is taken, each once. Empty when the search gives
  /// up before it has looked at every piece that the line passes through (a line that runs along the surface).
  std::optional<bool> Meet(const gp_Lin& line, double low, double high, const Accept& accept);

  struct Piece;
  struct Node;

 private:
  struct Query;

  SplineRays();
  /// A node that holds the piece, to be cut further when a line first passes through it.
  int Build(Piece piece, int depth);
  int Build(std::vector<Piece>& patches, int rows, int i0, int i1, int j0, int j1);
  /// Cuts the node's piece into its halves, as nodes of their own, where it is still large; true when it did.
  bool Expand(int node);
  bool Visit(const Query& query, int node);
  bool Solve(const Query& query, const Piece& piece, int depth) const;
  /// Does the line meet the piece at most once? `grazing`: it meets it nearly along the surface somewhere.
  bool Once(const Query& query, const Piece& piece, bool grazing) const;
  /// Offers a point to the query's `accept`, unless it was offered before.
  bool Offer(const Query& query, const Meeting& meeting) const;
  /// Newton's method on the piece, from its middle; true when it converges to a point of the piece that lies on the
  /// line on the exact surface, within the tolerance.
  bool Newton(const Query& query, const Piece& piece, Meeting& meeting, bool& grazing) const;

  Handle(Geom_BSplineSurface) surface_;
  double u0_ = 0, u1_ = 0, v0_ = 0, v1_ = 0;  // the surface's domain
  double tolerance_ = 0;
  double smallest_ = 0;  // pieces whose boxes are smaller are not halved
  double leaf_ = 0;      // pieces whose boxes are smaller are kept whole in the tree
  std::vector<Node> nodes_;
  std::vector<Piece> pieces_;
  int root_ = -1;
};

}  // namespace vek::hidden_line
