#include "modeling/hidden_line/screen_arrangement.h"

#include <vek/base/error.h>

#include <BndLib_Add2dCurve.hxx>
#include <Bnd_Box2d.hxx>
#include <ElCLib.hxx>
#include <GCE2d_MakeSegment.hxx>
#include <Geom2dAPI_InterCurveCurve.hxx>
#include <Geom2dAPI_Interpolate.hxx>
#include <Geom2dAPI_ProjectPointOnCurve.hxx>
#include <Geom2dAdaptor_Curve.hxx>
#include <Geom2d_BSplineCurve.hxx>
#include <Geom2d_Line.hxx>
#include <Geom2d_TrimmedCurve.hxx>
#include <GeomAPI.hxx>
#include <GeomProjLib.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_Line.hxx>
#include <Geom_Plane.hxx>
#include <Geom_TrimmedCurve.hxx>
#include <IntRes2d_IntersectionPoint.hxx>
#include <IntRes2d_IntersectionSegment.hxx>
#include <Precision.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColStd_HArray1OfReal.hxx>
#include <TColgp_Array1OfPnt2d.hxx>
#include <TColgp_HArray1OfPnt2d.hxx>
#include <algorithm>
#include <cmath>
#include <gp_Pln.hxx>
#include <limits>
#include <map>
#include <tuple>

#include "modeling/hidden_line/line_of_sight.h"

namespace vek::hidden_line {

namespace {

constexpr int kFoldSamples = 16;
constexpr int kConicalSamples = 128;

gp_XY ImageAt(const ScreenView& screen, const Handle(Geom_Curve) & curve, double t) {
  return screen.Project(curve->Value(t)).XY();
}

// The parameter in [low, high] where the image goes farthest along `axis`, near a sample.
double FarthestAlong(const ScreenView& screen, const CurvePiece& piece, const gp_XY& axis, double low, double high) {
  for (int k = 0; k < 80; ++k) {
    const double a = low + (high - low) / 3, b = high - (high - low) / 3;
    if (ImageAt(screen, piece.curve, a).Dot(axis) < ImageAt(screen, piece.curve, b).Dot(axis)) {
      low = a;
    } else {
      high = b;
    }
  }
  return (low + high) / 2;
}

// The nearest point of the stretch [first, last] of a curve: a foot within it, or an end.
std::pair<double, double> NearestOn(const Handle(Geom2d_Curve) & curve, double first, double last,
                                    const gp_Pnt2d& point) {
  std::pair<double, double> best = {point.Distance(curve->Value(first)), first};
  best = std::min(best, std::pair{point.Distance(curve->Value(last)), last});
  Geom2dAPI_ProjectPointOnCurve foot(point, curve, first, last);
  const double slack = 1e-12 * std::max(1.0, std::abs(last - first));
  for (int k = 1; k <= foot.NbPoints(); ++k) {
    const double t = foot.Parameter(k);
    if (t >= first - slack && t <= last + slack) best = std::min(best, std::pair{foot.Distance(k), t});
  }
  return best;
}

bool IsStraight(const Handle(Geom2d_Curve) & curve) {
  const Handle(Geom2d_TrimmedCurve) trimmed = Handle(Geom2d_TrimmedCurve)::DownCast(curve);
  return !trimmed.IsNull() && trimmed->BasisCurve()->DynamicType() == STANDARD_TYPE(Geom2d_Line);
}

// The spline under a curve, through trims; null for any other curve.
Handle(Geom_BSplineCurve) SplineBasis(Handle(Geom_Curve) curve) {
  while (const Handle(Geom_TrimmedCurve) trimmed = Handle(Geom_TrimmedCurve)::DownCast(curve))
    curve = trimmed->BasisCurve();
  return Handle(Geom_BSplineCurve)::DownCast(curve);
}

// The image of a spline along the view's direction, with the same parameter.
Handle(Geom2d_Curve) ImageOfSpline(const ScreenView& screen, const Handle(Geom_BSplineCurve) & spline) {
  TColgp_Array1OfPnt2d poles(1, spline->NbPoles());
  for (int k = 1; k <= spline->NbPoles(); ++k) poles.SetValue(k, screen.Project(spline->Pole(k)));
  TColStd_Array1OfReal knots(1, spline->NbKnots());
  TColStd_Array1OfInteger multiplicities(1, spline->NbKnots());
  spline->Knots(knots);
  spline->Multiplicities(multiplicities);
  if (!spline->IsRational())
    return new Geom2d_BSplineCurve(poles, knots, multiplicities, spline->Degree(), spline->IsPeriodic());
  TColStd_Array1OfReal weights(1, spline->NbPoles());
  spline->Weights(weights);
  return new Geom2d_BSplineCurve(poles, weights, knots, multiplicities, spline->Degree(), spline->IsPeriodic());
}

// The piece of a periodic curve moved by whole periods so that it starts within the curve's first period: a trim of
// such a curve moves its start there, and its image must keep the piece's own parameters. A piece may run past the
// end of that period (a circle written from pi to 3 pi).
CurvePiece InBasePeriod(CurvePiece piece) {
  if (!piece.curve->IsPeriodic()) return piece;
  Handle(Geom_Curve) basis = piece.curve;
  while (const Handle(Geom_TrimmedCurve) trimmed = Handle(Geom_TrimmedCurve)::DownCast(basis))
    basis = trimmed->BasisCurve();
  // As a trim moves them: a start at the very end of the period goes to its beginning.
  ElCLib::AdjustPeriodic(basis->FirstParameter(), basis->LastParameter(),
                         std::min(std::abs(piece.last - piece.first) / 2, Precision::PConfusion()), piece.first,
                         piece.last);
  return piece;
}

Handle(Geom2d_Curve) Segment(const gp_XY& a, const gp_XY& b) {
  return GCE2d_MakeSegment(gp_Pnt2d(a), gp_Pnt2d(b)).Value().get();
}

}  // namespace

// A stretch of an image cut into spans, each with its box enlarged by a reach: the points within reach of the stretch
// are looked for only on the spans whose box holds them, which spares the search along the rest of a long curve.
class SpannedImage {
 public:
  SpannedImage(const Handle(Geom2d_Curve) & curve, double first, double last, double tolerance, double reach)
      : curve_(curve) {
    const int count = IsStraight(curve) ? 1 : kSpans;
    for (int k = 0; k <= count; ++k) parameters_.push_back(first + (last - first) * k / count);
    parameters_.back() = last;
    for (int k = 0; k < count; ++k) {
      Bnd_Box2d box;
      BndLib_Add2dCurve::Add(Geom2dAdaptor_Curve(curve, parameters_[k], parameters_[k + 1]), tolerance, box);
      box.Enlarge(reach);
      whole_.Add(box);
      boxes_.push_back(box);
    }
  }

  const Bnd_Box2d& GetBox() const { return whole_; }

  /// The nearest point of the stretch, as `NearestOn` gives it, when it lies within reach; else a farther one.
  std::pair<double, double> NearestWithinReach(const gp_Pnt2d& point) const {
    std::pair<double, double> best = {std::numeric_limits<double>::infinity(), parameters_.front()};
    if (whole_.IsOut(point)) return best;
    const std::size_t count = boxes_.size();
    for (std::size_t k = 0; k < count;) {
      if (boxes_[k].IsOut(point)) {
        ++k;
        continue;
      }
      std::size_t j = k;
      while (j + 1 < count && !boxes_[j + 1].IsOut(point)) ++j;
      best = std::min(best, NearestOn(curve_, parameters_[k], parameters_[j + 1], point));
      k = j + 1;
    }
    return best;
  }

 private:
  static constexpr int kSpans = 8;
  Handle(Geom2d_Curve) curve_;
  std::vector<double> parameters_;
  std::vector<Bnd_Box2d> boxes_;
  Bnd_Box2d whole_;
};

gp_Pnt2d ScreenView::Project(const gp_Pnt& point) const {
  const auto math = [](const gp_XYZ& xyz) { return VekMathPoint(xyz.X(), xyz.Y(), xyz.Z()); };
  const VekMathPoint eye = math(view_.eye.XYZ());
  const VekMathPoint image =
      ImageOnPlane(math(frame_.Location().XYZ()), math(frame_.Direction().XYZ()).AsVector(),
                   math(view_.direction.XYZ()).AsVector(), IsConical() ? &eye : nullptr, math(point.XYZ()));
  const gp_Vec offset(frame_.Location(), gp_Pnt(image.x, image.y, image.z));
  return {offset.Dot(gp_Vec(frame_.XDirection())), offset.Dot(gp_Vec(frame_.YDirection()))};
}

gp_Pnt ScreenView::ToSpace(const gp_Pnt2d& point) const {
  return frame_.Location().Translated(point.X() * gp_Vec(frame_.XDirection()) +
                                      point.Y() * gp_Vec(frame_.YDirection()));
}

ScreenArrangement::ScreenArrangement(const ScreenView& screen, const std::vector<CurvePiece>& curves, double gap)
    : screen_(screen), gap_(gap) {
  ProjectCurves(curves);
  std::vector<SpannedImage> spanned;
  for (const Image& image : images_) spanned.emplace_back(image.curve, image.first, image.last, tolerance_, snap_);
  CutAtCrossings(spanned);
  MakeFragments(spanned);
}

void ScreenArrangement::ProjectCurves(const std::vector<CurvePiece>& curves) {
  Bnd_Box2d scene;
  std::vector<std::vector<gp_XY>> samples;
  for (const CurvePiece& piece : curves) {
    std::vector<gp_XY> points;
    for (int k = 0; k <= kFoldSamples; ++k)
      points.push_back(ImageAt(screen_, piece.curve, piece.first + (piece.last - piece.first) * k / kFoldSamples));
    for (const gp_XY& point : points) scene.Add(gp_Pnt2d(point));
    samples.push_back(std::move(points));
  }
  if (scene.IsVoid()) return;
  double x0, y0, x1, y1;
  scene.Get(x0, y0, x1, y1);
  size_ = std::max(std::hypot(x1 - x0, y1 - y0), 1e-9);
  tolerance_ = 1e-6 * size_;
  snap_ = std::max(10 * tolerance_, gap_);

  const gp_Pln plane(screen_.GetFrame());
  for (std::size_t index = 0; index < curves.size(); ++index) {
    const CurvePiece piece = InBasePeriod(curves[index]);
    const std::vector<gp_XY>& points = samples[index];
    // The sample farthest from the first, and the sample farthest from the line through the two.
    std::size_t far = 0;
    for (std::size_t k = 1; k < points.size(); ++k) {
      if ((points[k] - points[0]).Modulus() > (points[far] - points[0]).Modulus()) far = k;
    }
    const double extent = (points[far] - points[0]).Modulus();
    double deviation = 0;
    gp_XY axis(1, 0);
    if (extent > tolerance_) {
      axis = (points[far] - points[0]) / extent;
      for (const gp_XY& point : points) deviation = std::max(deviation, std::abs((point - points[0]).Crossed(axis)));
    }
    Image image;
    if (extent <= tolerance_ && points[kFoldSamples / 2].IsEqual(points[0], tolerance_)) continue;  // a point image
    if (deviation <= tolerance_) {
      // A straight image, or an edge-on curve folded into the segment that it sweeps.
      std::size_t low = 0, high = 0;
      for (std::size_t k = 0; k < points.size(); ++k) {
        if (points[k].Dot(axis) < points[low].Dot(axis)) low = k;
        if (points[k].Dot(axis) > points[high].Dot(axis)) high = k;
      }
      const double step = (piece.last - piece.first) / kFoldSamples;
      auto refine = [&](std::size_t k, const gp_XY& toward) {
        const double t = piece.first + step * k;
        return ImageAt(
            screen_, piece.curve,
            FarthestAlong(screen_, piece, toward, std::max(piece.first, t - step), std::min(piece.last, t + step)));
      };
      const gp_XY a = refine(low, -axis), b = refine(high, axis);
      if ((b - a).Modulus() <= tolerance_) continue;
      image.curve = Segment(a, b);
    } else if (!screen_.IsConical() && !SplineBasis(piece.curve).IsNull()) {
      // A projection along a direction is affine: a spline's image is the spline through the images of its poles.
      image.curve = ImageOfSpline(screen_, SplineBasis(piece.curve));
    } else if (!screen_.IsConical()) {
      Handle(Geom_Plane) surface = new Geom_Plane(plane);
      Handle(Geom_Curve) trimmed = new Geom_TrimmedCurve(piece.curve, piece.first, piece.last);
      Handle(Geom_Curve) projected =
          GeomProjLib::ProjectOnPlane(trimmed, surface, gp_Dir(screen_.GetView().direction), Standard_True);
      image.curve = GeomAPI::To2d(projected, plane);
    } else {
      // A central projection keeps lines only: other curves are interpolated through many of their images.
      Handle(TColgp_HArray1OfPnt2d) poles = new TColgp_HArray1OfPnt2d(1, kConicalSamples + 1);
      Handle(TColStd_HArray1OfReal) parameters = new TColStd_HArray1OfReal(1, kConicalSamples + 1);
      for (int k = 0; k <= kConicalSamples; ++k) {
        const double t = piece.first + (piece.last - piece.first) * k / kConicalSamples;
        poles->SetValue(k + 1, gp_Pnt2d(ImageAt(screen_, piece.curve, t)));
        parameters->SetValue(k + 1, t);
      }
      const bool closed = poles->Value(1).Distance(poles->Value(kConicalSamples + 1)) <= tolerance_;
      if (closed) {
        poles->SetValue(kConicalSamples + 1, poles->Value(1));
      }
      Geom2dAPI_Interpolate interpolation(poles, parameters, Standard_False, 0.1 * tolerance_);
      interpolation.Perform();
      if (!interpolation.IsDone())
        VekThrow<VekTopOpIntError>("TopOpIntAlgorithmFailed", "the image of a curve on the screen could not be fitted");
      image.curve = interpolation.Curve().get();
    }
    const bool segment = deviation <= tolerance_;
    image.first = segment ? image.curve->FirstParameter() : piece.first;
    image.last = segment ? image.curve->LastParameter() : piece.last;
    if (!segment && screen_.IsConical()) {
      image.first = image.curve->FirstParameter();
      image.last = image.curve->LastParameter();
    }
    if (!image.curve->IsPeriodic()) {
      // A projection keeps the piece's parameters up to their last bits: the piece is the whole image there.
      const double slack = 1e-9 * std::max(1.0, std::abs(image.last - image.first));
      const double low = image.curve->FirstParameter(), high = image.curve->LastParameter();
      if (image.first < low - slack || image.last > high + slack)
        VekThrow<VekTopOpIntError>("TopOpIntAlgorithmFailed", "the image of a curve on the screen is shorter than it");
      image.first = std::max(image.first, low);
      image.last = std::min(image.last, high);
    }
    image.curve = new Geom2d_TrimmedCurve(image.curve, image.first, image.last);
    image.origin = static_cast<int>(index);
    images_.push_back(std::move(image));
  }
}

void ScreenArrangement::CutAtCrossings(const std::vector<SpannedImage>& spanned) {
  auto cut_ends_on = [&](std::size_t target, std::size_t source) {
    for (double t : {images_[source].first, images_[source].last}) {
      const auto [distance, at] = spanned[target].NearestWithinReach(images_[source].curve->Value(t));
      if (distance <= snap_) images_[target].cuts.push_back(at);
    }
  };
  for (std::size_t i = 0; i < images_.size(); ++i) {
    const Handle(Geom2d_Curve)& first = images_[i].curve;
    if (!IsStraight(first)) {
      Geom2dAPI_InterCurveCurve itself(first, 0.1 * tolerance_);
      for (int k = 1; k <= itself.Intersector().NbPoints(); ++k) {
        images_[i].cuts.push_back(itself.Intersector().Point(k).ParamOnFirst());
        images_[i].cuts.push_back(itself.Intersector().Point(k).ParamOnSecond());
      }
    }
    for (std::size_t j = i + 1; j < images_.size(); ++j) {
      if (spanned[i].GetBox().IsOut(spanned[j].GetBox())) continue;
      Geom2dAPI_InterCurveCurve crossing(first, images_[j].curve, 0.1 * tolerance_);
      const Geom2dInt_GInter& result = crossing.Intersector();
      for (int k = 1; k <= result.NbPoints(); ++k) {
        images_[i].cuts.push_back(result.Point(k).ParamOnFirst());
        images_[j].cuts.push_back(result.Point(k).ParamOnSecond());
      }
      for (int k = 1; k <= result.NbSegments(); ++k) {
        const IntRes2d_IntersectionSegment& overlap = result.Segment(k);
        for (const IntRes2d_IntersectionPoint* end : {overlap.HasFirstPoint() ? &overlap.FirstPoint() : nullptr,
                                                      overlap.HasLastPoint() ? &overlap.LastPoint() : nullptr}) {
          if (!end) continue;
          images_[i].cuts.push_back(end->ParamOnFirst());
          images_[j].cuts.push_back(end->ParamOnSecond());
        }
      }
      cut_ends_on(i, j);
      cut_ends_on(j, i);
    }
  }
}

void ScreenArrangement::MakeFragments(const std::vector<SpannedImage>& spanned) {
  const double snap = snap_;
  // A point where any curve is cut cuts every curve through it, so that overlaps split alike.
  std::vector<gp_Pnt2d> points;
  for (const Image& image : images_) {
    points.push_back(image.curve->Value(image.first));
    points.push_back(image.curve->Value(image.last));
    for (double t : image.cuts) points.push_back(image.curve->Value(t));
  }
  for (std::size_t i = 0; i < images_.size(); ++i) {
    for (const gp_Pnt2d& point : points) {
      const auto [distance, at] = spanned[i].NearestWithinReach(point);
      if (distance <= snap) images_[i].cuts.push_back(at);
    }
  }
  // The stretches between consecutive cuts, cut once more in the middle when their ends meet.
  std::vector<ScreenFragment> pieces;
  for (Image& image : images_) {
    std::vector<double>& cuts = image.cuts;
    cuts.push_back(image.first);
    cuts.push_back(image.last);
    if (image.curve->Value(image.first).Distance(image.curve->Value(image.last)) <= snap)
      cuts.push_back((image.first + image.last) / 2);  // a closed image
    std::erase_if(cuts, [&](double t) { return t < image.first || t > image.last; });
    std::sort(cuts.begin(), cuts.end());
    std::vector<double> kept;
    for (double t : cuts) {
      if (kept.empty() || image.curve->Value(t).Distance(image.curve->Value(kept.back())) > snap) kept.push_back(t);
    }
    if (kept.size() > 1 && kept.back() < image.last) kept.back() = image.last;
    for (std::size_t k = 0; k + 1 < kept.size(); ++k) {
      const double a = kept[k], b = kept[k + 1], middle = (a + b) / 2;
      // A short stretch stays whole: its ends are more than a gap apart, so they are two nodes, and dropping it would
      // leave a hole in the outline between them.
      if (image.curve->Value(a).Distance(image.curve->Value(b)) <= 3 * snap &&
          image.curve->Value(a).Distance(image.curve->Value(middle)) > snap) {
        pieces.push_back({image.curve, a, middle, -1, -1, 0, {image.origin}});
        pieces.push_back({image.curve, middle, b, -1, -1, 0, {image.origin}});
      } else {
        pieces.push_back({image.curve, a, b, -1, -1, 0, {image.origin}});
      }
    }
  }
  // Ends within a gap of each other, directly or through others, make one node.
  std::vector<gp_Pnt2d> ends;
  for (const ScreenFragment& piece : pieces) {
    ends.push_back(piece.curve->Value(piece.first));
    ends.push_back(piece.curve->Value(piece.last));
  }
  std::vector<int> order(ends.size()), parent(ends.size());
  for (std::size_t k = 0; k < ends.size(); ++k) order[k] = parent[k] = static_cast<int>(k);
  std::sort(order.begin(), order.end(), [&](int a, int b) { return ends[a].X() < ends[b].X(); });
  const auto root = [&](int k) {
    while (parent[k] != k) k = parent[k] = parent[parent[k]];
    return k;
  };
  for (std::size_t i = 0; i < order.size(); ++i) {
    for (std::size_t j = i + 1; j < order.size() && ends[order[j]].X() - ends[order[i]].X() <= snap; ++j) {
      if (ends[order[i]].Distance(ends[order[j]]) <= snap) parent[root(order[i])] = root(order[j]);
    }
  }
  std::vector<int> node_of_root(ends.size(), -1);
  std::vector<int> members;
  for (std::size_t k = 0; k < ends.size(); ++k) {
    int& node = node_of_root[root(static_cast<int>(k))];
    if (node < 0) {
      node = static_cast<int>(nodes_.size());
      nodes_.push_back(ends[k]);
      members.push_back(0);
    }
    // The node sits at the mean of its ends.
    nodes_[node].SetXY((nodes_[node].XY() * members[node] + ends[k].XY()) / (members[node] + 1));
    members[node] += 1;
  }
  for (std::size_t k = 0; k < pieces.size(); ++k) {
    ScreenFragment fragment = pieces[k];
    fragment.start = node_of_root[root(static_cast<int>(2 * k))];
    fragment.end = node_of_root[root(static_cast<int>(2 * k + 1))];
    if (fragment.start == fragment.end) continue;
    // The same stretch from another curve is the same fragment.
    const gp_Pnt2d middle = fragment.curve->Value((fragment.first + fragment.last) / 2);
    const auto repeated = std::find_if(fragments_.begin(), fragments_.end(), [&](const ScreenFragment& other) {
      if (!((other.start == fragment.start && other.end == fragment.end) ||
            (other.start == fragment.end && other.end == fragment.start)))
        return false;
      return NearestOn(other.curve, other.first, other.last, middle).first <= snap;
    });
    if (repeated == fragments_.end()) {
      fragments_.push_back(fragment);
    } else {
      for (int origin : fragment.origins) {
        if (std::find(repeated->origins.begin(), repeated->origins.end(), origin) == repeated->origins.end())
          repeated->origins.push_back(origin);
      }
    }
  }
}

}  // namespace vek::hidden_line
