// The kernel's corner of a given radius between two inputs, and the bi-tangent circle search it shares.

#include <vek/base/error.h>
#include <vek/freeform/corner/top_corner.h>
#include <vek/geometry/factory.h>
#include <vek/topology/topology.h>

#include <algorithm>
#include <numeric>

namespace {

VekCornerCandidate MakeCandidate(const VekCornerCircle& circle, const std::array<const VekCornerPiece*, 2>& pieces,
                                 const std::array<const VekCornerInput*, 2>& inputs) {
  VekCornerCandidate candidate;
  candidate.center = circle.center;
  candidate.radius = circle.radius;
  candidate.contacts = circle.contacts;
  for (int k = 0; k < 2; ++k) {
    if (pieces[k]) {
      const VekMathVector2D d1 = pieces[k]->track.Eval(circle.params[k]).d1;
      candidate.directions.push_back(d1 / std::max(d1.Norm(), 1e-300));
      candidate.cells.push_back(pieces[k]->edge);
    } else {
      candidate.directions.push_back({});
      candidate.cells.push_back(inputs[k]->vertex);
    }
  }
  return candidate;
}

VekCircleRelation RelationOf(const VekCornerInput& input, const VekCornerPiece* piece, int side) {
  return piece ? VekCircleRelation::Tangent(piece->track, side) : VekCircleRelation::Through(*input.point);
}

/// The pieces of `second`, sorted along x, that may hold a circle of the radius tangent to a piece of `first`.
class PieceSweep {
 public:
  PieceSweep(const VekCornerInput& second, double reach) : second_(second), reach_(reach) {
    order_.resize(second.pieces.size());
    std::iota(order_.begin(), order_.end(), 0);
    std::sort(order_.begin(), order_.end(), [&](std::size_t a, std::size_t b) {
      return second.pieces[a].box.GetLow().x < second.pieces[b].box.GetLow().x;
    });
    for (const VekCornerPiece& piece : second.pieces) widest_ = std::max(widest_, piece.box.GetSize().x);
  }

  template <class Visit>
  void ForNear(const VekMathBox& box, Visit visit) const {
    const VekMathBox near = box.Inflated(reach_);
    const double from = near.GetLow().x - widest_;
    auto it = std::lower_bound(order_.begin(), order_.end(), from,
                               [&](std::size_t index, double x) { return second_.pieces[index].box.GetLow().x < x; });
    std::vector<std::size_t> found;
    for (; it != order_.end() && second_.pieces[*it].box.GetLow().x <= near.GetHigh().x; ++it) {
      if (near.IsIntersecting(second_.pieces[*it].box)) found.push_back(*it);
    }
    std::sort(found.begin(), found.end());
    for (const std::size_t index : found) visit(second_.pieces[index]);
  }

 private:
  const VekCornerInput& second_;
  double reach_;
  double widest_ = 0;
  std::vector<std::size_t> order_;
};

}  // namespace

std::vector<VekCornerCandidate> VekFindBiTangentCircles(const VekCornerInput& first, int first_side,
                                                        const VekCornerInput& second, int second_side, double radius,
                                                        double resolution) {
  std::vector<VekCornerCandidate> found;
  const std::array<const VekCornerInput*, 2> inputs{&first, &second};
  auto solve = [&](const VekCornerPiece* a, const VekCornerPiece* b) {
    const VekCircleRelation relations[2] = {RelationOf(first, a, first_side), RelationOf(second, b, second_side)};
    for (const VekCornerCircle& circle : VekSolveCornerCircles(relations, radius, resolution))
      found.push_back(MakeCandidate(circle, {a, b}, inputs));
  };
  if (first.IsPoint() && second.IsPoint()) {
    solve(nullptr, nullptr);
  } else if (first.IsPoint()) {
    for (const VekCornerPiece& piece : second.pieces) solve(nullptr, &piece);
  } else if (second.IsPoint()) {
    for (const VekCornerPiece& piece : first.pieces) solve(&piece, nullptr);
  } else {
    const PieceSweep sweep(second, 2.2 * radius);
    for (const VekCornerPiece& piece : first.pieces)
      sweep.ForNear(piece.box, [&](const VekCornerPiece& other) { solve(&piece, &other); });
  }
  return found;
}

namespace {

class KernelCorner final : public VekTopCorner {
 public:
  KernelCorner(VekGeoFactory& factory, const VekTopData& top_data, VekBody& first, VekBody& second, VekBody& support,
               double radius)
      : VekTopCorner(&factory, &top_data, &support, 2), radius_(radius) {
    SetInput(1, &first);
    SetInput(2, &second);
  }

 protected:
  void RequireDefinitionOfInputAndOutputObjects() override {
    AddInputBody(GetInput(1));
    AddInputBody(GetInput(2));
    AddInputBody(GetSupport());
  }

  bool CanTrim() const override { return true; }

  int ComputeCorners() override {
    if (!VekCornerSupport::IsPlanar(*GetSupport()))
      VekThrow<VekTopOpIntError>("TopOpIntCornerOnCurvedSupport",
                                 "a corner on a support that is not planar is not built");
    if (!(radius_ > 0)) VekThrow<VekTopOpInError>("TopOpIntInvalidInput", VekText("the corner radius ", radius_));
    const double resolution = Resolution();
    const VekCornerInput first = VekCornerInput::Read(*GetInput(1), Support(), resolution);
    const VekCornerInput second = VekCornerInput::Read(*GetInput(2), Support(), resolution);
    const std::vector<int> first_range = first.IsPoint() ? std::vector<int>{1} : Range(GetCurvatureOrientation(1));
    const std::vector<int> second_range = second.IsPoint() ? std::vector<int>{1} : Range(GetCurvatureOrientation(2));
    for (const int a : first_range) {
      for (const int b : second_range) {
        const int mark = GetCornerCount();
        for (VekCornerCandidate& candidate : VekFindBiTangentCircles(first, a, second, b, radius_, resolution)) {
          candidate.orientations = {static_cast<short>(a), static_cast<short>(b), 1};
          if (!IsKnown(candidate)) AddCorner(candidate);
        }
        EndTrimmingPass(mark, first.IsPoint() || second.IsPoint());
      }
    }
    return 0;
  }

 private:
  double radius_;
};

}  // namespace

std::unique_ptr<VekTopCorner> VekCreateTopCorner(VekGeoFactory& factory, const VekTopData& top_data, VekBody& first,
                                                 VekBody& second, VekBody& support, double radius) {
  return std::make_unique<KernelCorner>(factory, top_data, first, second, support, std::abs(radius));
}
