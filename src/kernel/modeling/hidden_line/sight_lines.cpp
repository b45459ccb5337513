#include "modeling/hidden_line/sight_lines.h"

#include <BRepBndLib.hxx>
#include <BRep_Tool.hxx>
#include <Standard_Failure.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <algorithm>
#include <cmath>

namespace vek::hidden_line {

namespace {

// Relative to the size of the scene: how near the start of a line of sight a sliver of the faces that it starts from
// may lie for the line to be only grazing them.
constexpr double kNearSight = 1e-3;
// Cells of the screen grid for each face, about.
constexpr int kCellsPerFace = 4;
constexpr int kMaxColumns = 256;

}  // namespace

SightLines::SightLines(const TopoDS_Shape& scene, const ScreenView& screen, double size)
    : screen_(screen), size_(size) {
  for (TopExp_Explorer faces(scene, TopAbs_FACE); faces.More(); faces.Next()) {
    const TopoDS_Face& face = TopoDS::Face(faces.Current());
    Bnd_Box box;
    BRepBndLib::Add(face, box);
    box.Enlarge(1e-9 * size + BRep_Tool::Tolerance(face));
    const int number = static_cast<int>(faces_.size());
    faces_.push_back(face);
    boxes_.push_back(box);
    all_.push_back(number);
    if (numbers_.Add(face) > static_cast<int>(number_of_.size())) number_of_.push_back(number);
  }
  intersectors_.resize(faces_.size());
  border_intersectors_.resize(faces_.size());
  splines_.resize(faces_.size());
  borders_.resize(faces_.size());
  spline_tried_.assign(faces_.size(), 0);
  tolerance_ = LargestTolerance(scene);
  if (!screen_.IsConical() && screen_.GetView().kind == VekReflectView::Kind::kDirection) BuildGrid();
}

SightLines::~SightLines() = default;

int SightLines::IndexOf(const TopoDS_Shape& face) const {
  const int index = numbers_.FindIndex(face);
  return index > 0 ? number_of_[index - 1] : -1;
}

std::vector<char> SightLines::MembersOf(const TopoDS_Shape& part) const {
  std::vector<char> members(faces_.size(), 0);
  TopTools_IndexedMapOfShape mine;
  for (TopExp_Explorer faces(part, TopAbs_FACE); faces.More(); faces.Next()) mine.Add(faces.Current());
  for (std::size_t k = 0; k < faces_.size(); ++k) members[k] = mine.Contains(faces_[k]) ? 1 : 0;
  return members;
}

// Every line of sight runs along the view, so that it meets a box only where its screen point lies in the box's
// image: the grid keeps, in each cell, the faces whose images' bounds reach into it.
void SightLines::BuildGrid() {
  struct Bounds {
    double x0, x1, y0, y1;
  };
  std::vector<Bounds> bounds(faces_.size());
  std::vector<char> open(faces_.size(), 0);
  double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  bool any = false;
  const double margin = 1e-9 * size_;
  for (std::size_t k = 0; k < faces_.size(); ++k) {
    const Bnd_Box& box = boxes_[k];
    if (box.IsVoid()) {
      bounds[k] = {1, 0, 1, 0};  // empty: never met
      continue;
    }
    if (box.IsOpen() || box.IsWhole()) {
      outside_.push_back(static_cast<int>(k));
      open[k] = 1;
      continue;
    }
    double a[3], b[3];
    box.Get(a[0], a[1], a[2], b[0], b[1], b[2]);
    Bounds image{1e300, -1e300, 1e300, -1e300};
    for (int corner = 0; corner < 8; ++corner) {
      const gp_Pnt point(corner & 1 ? b[0] : a[0], corner & 2 ? b[1] : a[1], corner & 4 ? b[2] : a[2]);
      const gp_Pnt2d p = screen_.Project(point);
      image.x0 = std::min(image.x0, p.X() - margin), image.x1 = std::max(image.x1, p.X() + margin);
      image.y0 = std::min(image.y0, p.Y() - margin), image.y1 = std::max(image.y1, p.Y() + margin);
    }
    bounds[k] = image;
    if (!any) {
      x0 = image.x0, x1 = image.x1, y0 = image.y0, y1 = image.y1;
      any = true;
    } else {
      x0 = std::min(x0, image.x0), x1 = std::max(x1, image.x1);
      y0 = std::min(y0, image.y0), y1 = std::max(y1, image.y1);
    }
  }
  if (!any) return;
  const double area = std::max((x1 - x0) * (y1 - y0), 1e-300);
  cell_ = std::max(std::sqrt(area / std::max<std::size_t>(1, kCellsPerFace * faces_.size())), 1e-9 * size_);
  columns_ = std::clamp(static_cast<int>(std::ceil((x1 - x0) / cell_)), 1, kMaxColumns);
  rows_ = std::clamp(static_cast<int>(std::ceil((y1 - y0) / cell_)), 1, kMaxColumns);
  cell_ = std::max((x1 - x0) / columns_, (y1 - y0) / rows_) * (1 + 1e-12);
  x0_ = x0, y0_ = y0;
  cells_.assign(static_cast<std::size_t>(columns_) * rows_, {});
  const auto column = [&](double x) { return std::clamp(static_cast<int>((x - x0_) / cell_), 0, columns_ - 1); };
  const auto row = [&](double y) { return std::clamp(static_cast<int>((y - y0_) / cell_), 0, rows_ - 1); };
  for (std::size_t k = 0; k < faces_.size(); ++k) {
    const Bounds& image = bounds[k];
    if (!open[k] && image.x0 > image.x1) continue;
    const int c0 = open[k] ? 0 : column(image.x0), c1 = open[k] ? columns_ - 1 : column(image.x1);
    const int r0 = open[k] ? 0 : row(image.y0), r1 = open[k] ? rows_ - 1 : row(image.y1);
    for (int r = r0; r <= r1; ++r) {
      for (int c = c0; c <= c1; ++c) cells_[static_cast<std::size_t>(r) * columns_ + c].push_back(static_cast<int>(k));
    }
  }
  gridded_ = true;
}

const std::vector<int>& SightLines::Candidates(const gp_Pnt2d& p) const {
  if (!gridded_) return all_;
  const double u = (p.X() - x0_) / cell_, v = (p.Y() - y0_) / cell_;
  if (!(u >= 0 && v >= 0 && u < columns_ && v < rows_)) return outside_;
  return cells_[static_cast<std::size_t>(v) * columns_ + static_cast<int>(u)];
}

IntCurvesFace_Intersector& SightLines::IntersectorOf(int k) {
  std::unique_ptr<IntCurvesFace_Intersector>& intersector = intersectors_[k];
  // A line that passes within an edge's tolerance of a face's border does not meet the face: a line of sight from a
  // point where faces meet would otherwise graze every face round it and be hidden by them.
  if (!intersector) intersector = std::make_unique<IntCurvesFace_Intersector>(faces_[k], 1e-9 * size_, true, false);
  return *intersector;
}

bool SightLines::Try(int k, const gp_Lin& line, double low, double high, bool first_only, std::vector<Hit>& hits,
                     const std::function<bool(const Hit&)>& decides) {
  if (boxes_[k].IsOut(line)) return false;
  if (!spline_tried_[k]) {
    spline_tried_[k] = 1;
    splines_[k] = SplineRays::Of(faces_[k], 1e-9 * size_);
    if (splines_[k]) borders_[k] = BorderPolygons::Of(faces_[k], 1e-9 * size_);
  }
  if (SplineRays* spline = splines_[k].get()) {
    const std::size_t before = hits.size();
    const BorderPolygons* border = borders_[k].get();
    const std::optional<bool> met = spline->Meet(line, low, high, [&](const SplineRays::Meeting& meeting) {
      const gp_Pnt2d uv(meeting.u, meeting.v);
      std::optional<TopAbs_State> decided;
      if (border) decided = border->Classify(uv);
      const TopAbs_State state = decided ? *decided : IntersectorOf(k).ClassifyUVPoint(uv);
      if (state != TopAbs_IN && state != TopAbs_ON) return false;
      hits.push_back({meeting.w, k});
      return first_only || (decides && decides(hits.back()));
    });
    if (met) return hits.size() > before;
    hits.resize(before);  // the intersector answers for the lines that run along the surface
  }
  IntCurvesFace_Intersector& intersector = IntersectorOf(k);
  intersector.Perform(line, low, high);
  if (!intersector.IsDone()) return false;
  bool met = false;
  for (int i = 1; i <= intersector.NbPnt(); ++i) {
    hits.push_back({intersector.WParameter(i), k});
    met = true;
    if (first_only) return true;
  }
  return met;
}

bool SightLines::Covers(const gp_Pnt2d& screen_point, const std::vector<char>* members, int& hint,
                        const std::vector<int>& first) {
  const gp_Pnt point = screen_.ToSpace(screen_point);
  const double far = 1e6 * size_;
  gp_Lin line;
  double low = -far;
  if (screen_.IsConical()) {
    line = gp_Lin(screen_.GetView().eye, gp_Dir(gp_Vec(screen_.GetView().eye, point)));
    low = 0;
  } else {
    line = gp_Lin(point, gp_Dir(screen_.GetView().direction));
  }
  std::vector<Hit> hits;
  const auto member = [&](int k) { return k >= 0 && (!members || (*members)[k]); };
  if (member(hint) && Try(hint, line, low, far, true, hits)) return true;
  for (const int k : first) {
    if (k != hint && member(k) && Try(k, line, low, far, true, hits)) {
      hint = k;
      return true;
    }
  }
  for (const int k : screen_.IsConical() ? all_ : Candidates(screen_.Project(point))) {
    if (k == hint || !member(k) || std::find(first.begin(), first.end(), k) != first.end()) continue;
    if (Try(k, line, low, far, true, hits)) {
      hint = k;
      return true;
    }
  }
  return false;
}

Occlusion SightLines::Sees(const gp_Pnt& point, const std::vector<TopoDS_Face>* own) {
  const double gap = 1e-6 * size_;
  std::vector<Hit> hits;
  const bool first_only = !own;
  gp_Lin line;
  double high;
  if (screen_.IsConical()) {
    const gp_Vec ray(point, screen_.GetView().eye);
    line = gp_Lin(point, gp_Dir(ray));
    high = ray.Magnitude();
  } else {
    line = gp_Lin(point, gp_Dir(-screen_.GetView().direction));
    high = 1e6 * size_;
  }
  // Near a silhouette point the line of sight grazes the faces that the point lies on: where they are only
  // approximated, the line may pass through a sliver of them close by. Such a sliver hides nothing; other matter, or
  // the same faces farther on, do. Any hit that hides the point decides, whatever the others: the faces left are not
  // tried.
  const auto hides = [&](const Hit& hit) {
    return !own || hit.w > kNearSight * size_ || std::none_of(own->begin(), own->end(), [&](const TopoDS_Face& mine) {
      return mine.IsSame(faces_[hit.face]);
    });
  };
  for (const int k : screen_.IsConical() ? all_ : Candidates(screen_.Project(point))) {
    const std::size_t before = hits.size();
    Try(k, line, gap, high, first_only, hits, hides);
    if (std::any_of(hits.begin() + static_cast<std::ptrdiff_t>(before), hits.end(), hides)) return Occlusion::kHidden;
  }
  return Occlusion::kVisible;
}

bool SightLines::Meets(int k, const gp_Lin& line, double low, double high) {
  std::unique_ptr<IntCurvesFace_Intersector>& intersector = border_intersectors_[k];
  if (!intersector) intersector = std::make_unique<IntCurvesFace_Intersector>(faces_[k], 1e-9 * size_);
  try {
    intersector->Perform(line, low, high);
  } catch (const Standard_Failure&) {
    // The border's tolerance is measured on the 3D curves of the face's edges, and a pole has none: such a face is
    // met within its own parameters alone.
    intersector = std::make_unique<IntCurvesFace_Intersector>(faces_[k], 1e-9 * size_, true, false);
    intersector->Perform(line, low, high);
  }
  return intersector->IsDone() && intersector->NbPnt() > 0;
}

}  // namespace vek::hidden_line
