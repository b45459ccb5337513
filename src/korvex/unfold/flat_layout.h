#pragma once

#include <vek/geometry/fwd.h>
#include <vek/math/axis.h>
#include <vek/math/vector2d.h>
#include <vek/modeling/unfold/ruled_development.h>
#include <vek/topology/fwd.h>
#include <vek/topology/journal/journal.h>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace korvex::unfold {

/// A face to lay flat, and the face laid before it on which it hangs, through their common edge `link`. The first
/// face of a layout has neither.
struct LayoutStep {
  VekFace* face = nullptr;
  VekFace* parent = nullptr;
  VekEdge* link = nullptr;
  /// The factor by which the face is stretched across its rulings (see VekRuledSurfaceDevelopment).
  double stretch = 1;
};

/// How the flat cells are journalled.
struct LayoutJournalOptions {
  /// Each flat copy of a torn edge also names the folded face on whose side it lies, so the copies differ.
  bool differentiates_torn_edges = false;
  /// The item of every flat cell but the copies of torn edges, which are always created from them.
  VekJournalItemType type = VekJournalItemType::kCreation;
};

/// Lays developable faces of a shell flat, face after face, each against the flat image of the face it hangs on, and
/// joins them into one shell. Edges that link two faces stay joined; every other edge keeps one image per face. A
/// link may be a bend of zero radius: a flat strip of the given width is then laid between its two faces.
///
/// A torus face is a bend: it is laid as a band along the image of its link (see VekTorusBand), as wide as its arc
/// across at the middle of the link, times its stretch. It must hang on a face, be bounded by iso-curves, one of them
/// its link, and border another face on the side opposite its link; a face hung on its far side must fit the band
/// there. Otherwise it throws "TopOpInSurfaceUnfoldImpossible_ERR_7664".
class FlatLayout {
 public:
  FlatLayout(VekGeoFactory& factory, const VekBody& body) : factory_(factory), body_(body) {}

  /// Whether holes are left out of the flat faces; they are kept by default.
  void SetOuterLoopsOnly(bool outer_only) { outer_only_ = outer_only; }

  /// The flat strip of each bend edge; a strip of width 0 is no strip.
  void SetStrips(std::map<const VekEdge*, double> widths) { strip_widths_ = std::move(widths); }

  /// Builds the flat shell, the first face developed into `frame` (see VekFaceFlatMap). The result is claimed.
  VekBody& Build(const std::vector<LayoutStep>& steps, const VekMathAxis& frame);

  /// The frame that lays the development of `face` into the plane tangent to it at `at`, where the face touches its
  /// image: a planar face stays where it is.
  static VekMathAxis TouchingFrame(const VekFace& face, const VekRuledSurfaceDevelopment& development,
                                   const VekSurParam& at);
  /// The frame that lays the image of `at` onto `point` in `plane`, along the plane's directions.
  static VekMathAxis FrameIn(const VekRuledSurfaceDevelopment& development, const VekSurParam& at,
                             const VekMathPlane& plane, const VekMathPoint& point);

  /// After the build: the flat faces in the order of the steps, and the strip of each bend edge.
  const std::vector<VekFace*>& GetFlatFaces() const { return flat_faces_; }
  const std::map<const VekEdge*, VekFace*>& GetStrips() const { return strips_; }
  /// The flat cells of each folded cell, and the folded cells of each flat one.
  const std::map<const VekCell*, std::vector<VekCell*>>& GetImages() const { return images_; }
  const std::map<const VekCell*, std::vector<VekCell*>>& GetOrigins() const { return origins_; }
  /// The frame into which each face of the steps was developed.
  const std::vector<VekMathAxis>& GetFrames() const { return frames_; }

  /// Reports every flat face, edge and vertex from its folded cell, and each strip from its bend edge, into the
  /// journal; `result` is the body that the build made.
  void Report(VekNoxJournalList& journal, const VekBody& result, const LayoutJournalOptions& options = {}) const;

 private:
  struct Piece;

  void Place(Piece& piece, const Piece& parent) const;
  /// The unit vector of the flat plane, across the image of `link`, that leads away from the parent's image.
  VekMathVector2D AwayFrom(const Piece& parent, const VekEdge& link) const;
  /// The band into which a torus face is laid along the image of its link on its parent.
  std::unique_ptr<VekRuledSurfaceDevelopment> Band(const Piece& piece, const Piece& parent, double stretch) const;
  VekBody& BuildFace(Piece& piece, const std::map<const VekEdge*, VekCurve*>& shared);
  VekBody& BuildStrip(const Piece& parent, const VekEdge& edge, double width);
  std::optional<VekSurParam> ParamAt(const VekFace& face, const VekEdge& edge, const VekMathPoint& point) const;
  void MapImages(std::vector<Piece>& pieces, const VekBody& result);
  void Check(const VekBody& result, const VekMathAxis& frame) const;
  void Link(const VekCell* folded, VekCell* image);

  VekGeoFactory& factory_;
  const VekBody& body_;
  std::map<const VekEdge*, double> strip_widths_;
  bool outer_only_ = false;
  std::vector<VekFace*> flat_faces_;
  std::map<const VekEdge*, VekFace*> strips_;
  std::map<const VekCell*, std::vector<VekCell*>> images_, origins_;
  // The folded cells in the order in which they were first linked, and the strips in the order of the steps: the
  // journal follows them, so that it does not depend on where the cells lie in memory.
  std::vector<const VekCell*> linked_;
  std::vector<std::pair<const VekEdge*, VekFace*>> strip_order_;
  std::vector<VekMathAxis> frames_;
  std::map<const VekFace*, double> stretches_;     // the faces stretched across their rulings
  std::map<const VekEdge*, double> band_lengths_;  // the flat length of each edge of a torus band
  VekMathAxis plane_frame_;                        // x and y of the flat plane
};

}  // namespace korvex::unfold
