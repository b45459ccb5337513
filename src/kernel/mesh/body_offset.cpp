#include <vek/mesh/body_offset.h>

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace {

// Where the least-squares point of a vertex's moved planes misses one of them by less than this share of the
// distance, the planes are taken to meet there.
constexpr double kMeetTolerance = 1e-6;

// The unit normals of the triangles around a vertex, planes that coincide counted once.
std::vector<VekMathVector> PlaneNormals(const VekIPolyMesh& mesh, int vertex) {
  std::vector<VekMathVector> normals;
  for (const int triangle : mesh.GetTrianglesAround(vertex)) {
    const auto p = mesh.GetTrianglePositions(triangle);
    const VekMathVector n = (p[1] - p[0]).Cross(p[2] - p[0]);
    const double length = n.Norm();
    if (length == 0) continue;
    const VekMathVector unit = n / length;
    if (std::none_of(normals.begin(), normals.end(), [&](const VekMathVector& m) { return m.Dot(unit) > 1 - 1e-12; }))
      normals.push_back(unit);
  }
  return normals;
}

// How far the move falls short of clearing the plane of normal `n` by `distance`, in the offset's sense.
double Shortfall(const VekMathVector& n, const VekMathVector& move, double distance) {
  return std::abs(distance) - n.Dot(move) * (distance < 0 ? -1 : 1);
}

bool ClearsAll(const std::vector<VekMathVector>& normals, const VekMathVector& move, double distance) {
  return std::ranges::all_of(normals, [&](const VekMathVector& n) {
    return Shortfall(n, move, distance) <= kMeetTolerance * std::abs(distance);
  });
}

// The shortest move that lies at `distance` on each of the given planes (the smallest solution of a full-rank
// system of at most three planes); none when the planes are dependent.
std::optional<VekMathVector> ShortestOnPlanes(const std::vector<const VekMathVector*>& planes, double distance) {
  Eigen::MatrixXd a(planes.size(), 3);
  for (std::size_t i = 0; i < planes.size(); ++i) a.row(i) << planes[i]->x, planes[i]->y, planes[i]->z;
  const Eigen::MatrixXd gram = a * a.transpose();
  const Eigen::FullPivLU<Eigen::MatrixXd> lu(gram);
  if (lu.rank() < static_cast<Eigen::Index>(planes.size()) || std::abs(lu.determinant()) < 1e-12) return {};
  const Eigen::VectorXd x = a.transpose() * lu.solve(Eigen::VectorXd::Constant(planes.size(), distance));
  return VekMathVector(x(0), x(1), x(2));
}

// The shortest move that clears every plane by the distance. Its length is strictly convex over a convex set, so
// the answer lies on (at most three) of the planes and is the shortest of the moves on such a set that clear all.
std::optional<VekMathVector> ShortestClearing(const std::vector<VekMathVector>& normals, double distance) {
  std::optional<VekMathVector> best;
  const auto consider = [&](const std::vector<const VekMathVector*>& planes) {
    const std::optional<VekMathVector> move = ShortestOnPlanes(planes, distance);
    if (move && ClearsAll(normals, *move, distance) && (!best || move->Norm() < best->Norm())) best = move;
  };
  const std::size_t n = normals.size();
  for (std::size_t i = 0; i < n; ++i) {
    consider({&normals[i]});
    for (std::size_t j = i + 1; j < n; ++j) {
      consider({&normals[i], &normals[j]});
      for (std::size_t k = j + 1; k < n; ++k) consider({&normals[i], &normals[j], &normals[k]});
    }
  }
  return best;
}

// The move of a vertex whose planes have these normals, each plane to move by `distance`.
std::optional<VekMathVector> VertexMove(const std::vector<VekMathVector>& normals, double distance) {
  Eigen::MatrixXd a(normals.size(), 3);
  for (std::size_t i = 0; i < normals.size(); ++i) a.row(i) << normals[i].x, normals[i].y, normals[i].z;
  const Eigen::VectorXd b = Eigen::VectorXd::Constant(normals.size(), distance);
  // Nearly parallel planes leave a direction undetermined: the shortest move is taken along it.
  Eigen::JacobiSVD<Eigen::MatrixXd> svd(a, Eigen::ComputeThinU | Eigen::ComputeThinV);
  svd.setThreshold(1e-6);
  const Eigen::VectorXd x = svd.solve(b);
  const VekMathVector move(x(0), x(1), x(2));
  // Planes whose normals nearly share a plane (two walls and a sliver in the corner between them) can meet far off
  // along the direction they almost have in common; the meeting point is kept only where no shorter move clears them.
  const std::optional<VekMathVector> shortest = ShortestClearing(normals, distance);
  if (ClearsAll(normals, move, distance) && (!shortest || move.Norm() <= shortest->Norm() * (1 + kMeetTolerance)))
    return move;
  return shortest;
}

}  // namespace

VekStatus VekPolyBodyOffsetOper::Run() {
  result_ = nullptr;
  if (!mesh_ || !std::isfinite(distance_)) return kVekFail;
  VekRef<VekIPolyMesh> result = VekPolyMeshImpl::New();
  result->Reserve(mesh_->GetNbVertices(), mesh_->GetNbTriangles());
  for (int v = 1; v <= mesh_->GetNbVertices(); ++v) {
    const std::vector<VekMathVector> normals = PlaneNormals(*mesh_, v);
    std::optional<VekMathVector> move;
    if (normals.empty() || distance_ == 0) {
      move.emplace();
    } else {
      move = VertexMove(normals, distance_);
    }
    // Planes that face every way around a vertex (a fin, a fold) cannot all be cleared by any move.
    if (!move) return kVekFail;
    result->AddVertex(mesh_->GetPosition(v) + *move);
  }
  for (const VekPolyTriangle& triangle : mesh_->GetTriangles()) result->AddTriangle(triangle);
  result_ = std::move(result);
  return kVekOk;
}
