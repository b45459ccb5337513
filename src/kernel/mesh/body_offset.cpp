#include <vek/mesh/body_offset.h>

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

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

// The move of a vertex whose planes have these normals, each plane to move by `distance`.
VekMathVector VertexMove(const std::vector<VekMathVector>& normals, double distance) {
  constexpr double kMostStretch = 3;  // the longest move, in distances
  Eigen::MatrixXd a(normals.size(), 3);
  for (std::size_t i = 0; i < normals.size(); ++i) a.row(i) << normals[i].x, normals[i].y, normals[i].z;
  const Eigen::VectorXd b = Eigen::VectorXd::Constant(normals.size(), distance);
  // Nearly parallel planes leave a direction undetermined: the shortest move is taken along it.
  Eigen::JacobiSVD<Eigen::MatrixXd> svd(a, Eigen::ComputeThinU | Eigen::ComputeThinV);
  svd.setThreshold(1e-6);
  const Eigen::VectorXd x = svd.solve(b);
  VekMathVector move(x(0), x(1), x(2));
  double least = std::abs(distance);
  for (const VekMathVector& n : normals) least = std::min(least, n.Dot(move) * (distance < 0 ? -1 : 1));
  if (least < std::abs(distance) * (1 - 1e-12)) {
    // The planes do not all meet there: along the mean normal, far enough for every plane, within the cap.
    VekMathVector mean;
    for (const VekMathVector& n : normals) mean += n;
    if (mean.Norm() == 0) return {};
    mean = mean / mean.Norm();
    double lowest = 1;
    for (const VekMathVector& n : normals) lowest = std::min(lowest, n.Dot(mean));
    return mean * (distance / std::max(lowest, 1 / kMostStretch));
  }
  const double length = move.Norm();
  if (length > kMostStretch * std::abs(distance)) move = move * (kMostStretch * std::abs(distance) / length);
  return move;
}

}  // namespace

VekStatus VekPolyBodyOffsetOper::Run() {
  result_ = nullptr;
  if (!mesh_ || !std::isfinite(distance_)) return kVekFail;
  VekRef<VekIPolyMesh> result = VekPolyMeshImpl::New();
  result->Reserve(mesh_->GetNbVertices(), mesh_->GetNbTriangles());
  for (int v = 1; v <= mesh_->GetNbVertices(); ++v) {
    const std::vector<VekMathVector> normals = PlaneNormals(*mesh_, v);
    const VekMathVector move = normals.empty() || distance_ == 0 ? VekMathVector() : VertexMove(normals, distance_);
    result->AddVertex(mesh_->GetPosition(v) + move);
  }
  for (const VekPolyTriangle& triangle : mesh_->GetTriangles()) result->AddTriangle(triangle);
  result_ = std::move(result);
  return kVekOk;
}
