#include "hatching/hatch_results.h"

#include <algorithm>

namespace korvex::hatching {
namespace {

using Dashes = std::vector<VekPolyHatchResult2D::Element>;

class VekHatchFaceResultIter final : public VekTarnHatchFaceResultIter {
 public:
  explicit VekHatchFaceResultIter(const VekPolyHatchResultIter2D& iterator) : iterator_(iterator) {}

  void Begin() override { iterator_.Begin(); }
  unsigned char End() const override { return iterator_.End(); }
  void operator++() override { ++iterator_; }
  int GetDimension() const override { return iterator_.GetDimension(); }
  void GetDot(VekMathPoint2D& dot) const override { iterator_.GetDot(dot); }
  void GetDash(VekMathPoint2D& start, VekMathPoint2D& end) const override { iterator_.GetDash(start, end); }

 private:
  VekPolyHatchResultIter2D iterator_;
};

class VekHatchFaceResult : public VekTarnHatchFaceResult {
 public:
  explicit VekHatchFaceResult(VekPolyHatchResult2D hatched) : hatched_(std::move(hatched)) {}

  VekTarnHatchFaceResultIter* CreateIterator(unsigned char skip_dots, unsigned char skip_dashes) const override {
    return skip_dots && skip_dashes ? nullptr
                                    : new VekHatchFaceResultIter({hatched_, skip_dots != 0, skip_dashes != 0});
  }

 private:
  VekPolyHatchResult2D hatched_;
};

class VekHatchStripOutlineResult final : public VekHatchFaceResult {
 public:
  using VekHatchFaceResult::VekHatchFaceResult;

  VekTarnHatchFaceResultIter* CreateIterator(unsigned char, unsigned char skip_dashes) const override {
    return VekHatchFaceResult::CreateIterator(1, skip_dashes);
  }
};

// Whether a point farther left, or about as far left and lower, replaces the start of a loop.
bool Precedes(const VekMathPoint2D& a, const VekMathPoint2D& b, double margin) {
  return a.x < b.x - margin || (a.x < b.x + margin && a.y < b.y - margin);
}

// Whether a group of dashes that starts at `a` comes before one that starts at `b`: by x beyond the margin, else by
// y beyond it. Within the margin in both, up to it included, the two keep their order.
bool ComesBefore(const VekMathPoint2D& a, const VekMathPoint2D& b, double margin) {
  const double dx = b.x - a.x;
  if (dx > margin || dx < -margin) return dx > margin;
  return b.y - a.y > margin;
}

Dashes ListBars(std::vector<VekMathPoint2D> points, double margin) {
  const auto start =
      std::ranges::min_element(points, [&](const auto& a, const auto& b) { return Precedes(a, b, margin); });
  std::ranges::rotate(points, start);
  Dashes dashes;
  for (std::size_t i = 0; i < points.size(); ++i) dashes.push_back({1, points[i], points[(i + 1) % points.size()]});
  return dashes;
}

// An order with a margin is not transitive, which a merge sort, unlike std::sort, can bear.
Dashes JoinInOrder(std::vector<Dashes> groups, double margin) {
  std::erase_if(groups, [](const Dashes& group) { return group.empty(); });
  std::ranges::stable_sort(
      groups, [&](const Dashes& a, const Dashes& b) { return ComesBefore(a.front().start, b.front().start, margin); });
  Dashes joined;
  for (const Dashes& group : groups) joined.insert(joined.end(), group.begin(), group.end());
  return joined;
}

}  // namespace

std::unique_ptr<VekTarnHatchFaceResult> CreateHatchFaceResult(VekPolyHatchResult2D hatched) {
  return std::make_unique<VekHatchFaceResult>(std::move(hatched));
}

std::unique_ptr<VekTarnHatchFaceResult> CreateStripOutlineResult(const VekPolyPolygon2D& polygon,
                                                                 const VekTolerance& tolerance) {
  const double margin = tolerance.Resolution();
  std::vector<Dashes> faces;
  for (int face = 1; face <= polygon.GetNbFaces(); ++face) {
    std::vector<Dashes> loops;
    for (const int loop : polygon.GetFaceLoops(face)) loops.push_back(ListBars(polygon.GetLoopPoints(loop), margin));
    faces.push_back(JoinInOrder(std::move(loops), margin));
  }
  return std::make_unique<VekHatchStripOutlineResult>(VekPolyHatchResult2D{JoinInOrder(std::move(faces), margin)});
}

}  // namespace korvex::hatching
