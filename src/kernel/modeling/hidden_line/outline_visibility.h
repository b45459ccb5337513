#pragma once

#include <GeomAbs_CurveType.hxx>
#include <GeomAdaptor_Curve.hxx>
#include <Geom_Curve.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Vertex.hxx>
#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "modeling/hidden_line/hidden_line.h"
#include "modeling/hidden_line/screen_arrangement.h"
#include "modeling/hidden_line/sight_lines.h"

namespace vek::hidden_line {

// Decides which pieces of the outline the matter of the scene hides. Visibility along an outline can change only at
// events: where its image crosses the image of another outline that lies in front of it, where the end of such an
// outline lies on it, where its own image turns back (a cusp), and at the ends of its stretches. Each piece between
// events is judged once, by a line of sight from its middle, far from the vertices where the faces of the scene meet.
// Pieces that meet at a vertex where no event happens (two stretches of outline and nothing in front of them) must
// agree: the pieces so joined form runs, and each run takes the verdict of most of its image's length.
class OutlineVisibility {
 public:
  /// Lines of sight are cast by `rays`; points closer than `tolerance` are one point.
  /// `faces_at` gives the faces of the scene round each of its vertices.
  OutlineVisibility(const ScreenView& screen, SightLines& rays, double size, double tolerance,
                    const TopTools_IndexedDataMapOfShapeListOfShape& faces_at)
      : screen_(screen), rays_(rays), size_(size), tolerance_(tolerance), faces_at_(faces_at) {}

  /// A stretch of outline between rising parameters of its curve, with the vertices at its ends (null inside an
  /// edge). Only a stretch with faces is judged; the others bound matter that may hide it. Returns its number.
  int Add(const Handle(Geom_Curve) & curve, double first, double last, std::vector<TopoDS_Face> faces,
          const TopoDS_Vertex& at_first = {}, const TopoDS_Vertex& at_last = {});

  void Classify();

  struct Piece {
    double first, last;
    Occlusion code;
  };
  /// The pieces of a judged stretch, in rising parameters, with their codes.
  std::vector<Piece> PiecesOf(int outline) const;

 private:
  static constexpr int kImageSamples = 32;  // per curved stretch; a straight one is one segment
  static constexpr int kRefinements = 12;   // Newton steps for an event

  struct Outline {
    Handle(Geom_Curve) curve;
    double first = 0, last = 0;
    bool judged = false;
    std::vector<TopoDS_Face> faces;
    TopoDS_Vertex vertices[2];
    std::vector<double> params;  // the samples
    std::vector<gp_XY> images;
    std::vector<double> events;
    bool quiet[2] = {true, true};  // no event at the first, the last end
    std::vector<double> cuts;      // the ends of the pieces
    int piece = 0;                 // the number of the first piece
  };
  // A piece of a judged stretch: where it lies, the run it joins, and the verdicts on it.
  struct PieceRecord {
    const Outline* outline = nullptr;
    double first = 0, last = 0;
    int parent = 0;                           // the next piece towards the root of its run
    double weight = 0;                        // the length of its image
    Occlusion verdict = Occlusion::kVisible;  // of its own line of sight
    Occlusion code = Occlusion::kVisible;     // of its run
  };
  struct Segment {
    int outline, k;
    double x0, x1, y0, y1;
  };

  gp_XY Image(const Outline& o, double t) const { return screen_.Project(o.curve->Value(t)).XY(); }
  // Larger is nearer to the observer.
  double Depth(const Outline& o, double t) const;
  gp_XY Tangent(const Outline& o, double t) const;

  void Sample();

  bool AtAnEnd(const Outline& o, double t) const;
  // Whether the image of `front` at u, passing over that of `back` at t, may hide it: it lies nearer, or as near
  // (the outlines meet there in space), but not at a vertex where both end.
  bool Covers(int back, double t, int front, double u) const;
  // Notes the event of `front` passing over `back` at t, when it may hide it.
  void NoteIfInFront(int back, double t, int front, double u);

  void FindCrossings();

  // The crossing of two segments of images, refined on the curves.
  void Cross(const Segment& sa, const Segment& sb);

  // Newton's steps toward Image(a, t) = Image(b, u); the estimate stays where they do not converge.
  void RefineCrossing(const Outline& a, const Outline& b, double& t, double& u) const;

  // The nearest point of an outline's image to a point, from the nearest sample segment, refined.
  std::pair<double, double> Nearest(const Outline& o, const gp_XY& point) const;

  // Where the end of one outline lies on another: an event on the one behind. An end with an outline in front of it
  // is no quiet vertex.
  void FindEndsOnOutlines();

  bool BoxNear(const Outline& o, const gp_XY& point) const;

  // Where an image turns back, the outline may pass behind its own matter.
  void FindCusps();

  void CutIntoPieces();

  // The length of each piece's image, its weight in the vote of its run.
  void MeasurePieces();

  // Two stretches that meet at a vertex where nothing else passes, seen in front, and where the image does not turn
  // back, are seen alike there.
  void JoinAtQuietVertices();

  // The image from an end of a stretch to a point a little way into it.
  gp_XY Chord(const Outline& o, int end) const;

  // Whether one of the faces round a vertex, other than the stretch's own, lies in front of the stretch just after
  // it leaves the vertex at this end.
  bool HiddenLeaving(const Outline& o, int end, const std::vector<TopoDS_Face>& round);

  // Each run takes the verdict of most of its image's length; a run seen edge-on throughout counts its pieces. The
  // pieces are judged longest first, and only until the rest could no longer change the run's verdict.
  void JudgeRuns();

  // A piece is judged by the line of sight from its middle.
  Occlusion Judge(const PieceRecord& piece);

  int RootOf(int piece) const;

  static constexpr double kCuspCosine = 0.9998;  // about one degree
  static constexpr double kTurnBack = 0.5;       // two stretches leaving a vertex within 60 degrees do not go on
  static constexpr double kLeaving = 1e-4;       // of the scene's size: how far from a vertex its faces are looked at

  const ScreenView& screen_;
  SightLines& rays_;
  double size_, tolerance_;
  const TopTools_IndexedDataMapOfShapeListOfShape& faces_at_;
  std::vector<Outline> outlines_;
  std::vector<PieceRecord> pieces_;  // by number
};

}  // namespace vek::hidden_line
