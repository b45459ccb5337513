/*
 * Finds the cell of a shell that carries each edge of a wire. An existing link to the shell is
 * used first; failing that, PCurveLocator samples the edge's p-curves on the shell faces that
 * share their surface. An edge that cannot be placed is skipped or makes the whole run fail,
 * depending on ignore_outside_.
 */
#include <vek/geometry/curves.h>
#include <vek/modeling/laydown/location_wire_on_shell.h>
#include <vek/topology/tools/face_classifier.h>
#include <vek/topology/topology.h>

#include <unordered_map>

namespace {

/// Places edges that have no link to a shell by their p-curves.
class PCurveLocator {
 public:
  explicit PCurveLocator(const VekShell& shell) {
    for (VekFace* face : shell.GetFaces()) faces_[face->GetSurface()].push_back(face);
  }

  VekCell* Locate(const VekEdge& edge) {
    for (const VekCurve* curve : VekEdgeCurveIterator(*edge.GetCurve(), VekGeometricType::kPCurve)) {
      for (VekFace* face : faces_[&curve->As<VekPCurve>()->GetSurface()]) {
        if (VekCell* cell = LocateOn(edge, *face)) return cell;
      }
    }
    return nullptr;
  }

 private:
  VekCell* LocateOn(const VekEdge& edge, VekFace& face) {
    constexpr int kSteps = 16;
    const auto span = edge.GetPCurveOn(face);
    if (!span) return nullptr;
    const VekFaceClassifier& classifier = classifiers_.try_emplace(&face, face).first->second;
    VekCell* carrier = nullptr;
    // Seventeen samples, both ends included, must each fall on a cell; one without a cell rules
    // the face out.
    for (int i = 0; i <= kSteps; ++i) {
      VekCell* const cell = classifier.Locate(span->curve->EvalUV(span->At(1.0 * i / kSteps))).cell;
      if (!cell) return nullptr;
      // Vertices do not decide. Samples that are all on edge E give E, while E followed by the
      // inside or by another edge gives the face, which then stays.
      if (cell->GetDimension() > 0) carrier = !carrier || carrier == cell ? cell : &face;
    }
    return carrier ? carrier : &face;
  }

  std::unordered_map<const VekSurface*, std::vector<VekFace*>> faces_;
  std::unordered_map<const VekFace*, VekFaceClassifier> classifiers_;
};

}  // namespace

bool VekLocationWireOnShell::Run() {
  located_.clear();
  PCurveLocator by_pcurve(*shell_);
  for (const auto [edge, sign] : wire_->GetOrientedEdges()) {
    VekCell* support = edge->GetSupport(*shell_);
    if (!support) support = by_pcurve.Locate(*edge);
    if (support) {
      located_.push_back({edge, sign, support});
    } else if (!ignore_outside_) {
      located_.clear();
      break;
    }
  }
  return !located_.empty();
}
