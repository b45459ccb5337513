#include <korvex/nesting/nesting_geometry.h>
#include <korvex/nesting/orbit_no_fit_polygon.h>
#include <korvex/nesting/placed_pair_contour.h>
#include <vek/base/environment.h>
#include <vek/base/error.h>
#include <vek/base/levels.h>
#include <vek/base/output.h>
#include <vek/geometry/factory.h>
#include <vek/math/tolerance.h>

#include <algorithm>
#include <cmath>

namespace {

// 0 when equal within the default tolerance, 1 when a is greater, -1 when b is, 2 otherwise (a difference of exactly
// the tolerance, or a NaN).
int CompareWithTolerance(double a, double b) {
  const double epsilon = VekGetDefaultTolerance().LengthEpsilon();
  const double gap = std::abs(a - b);
  if (gap < epsilon) return 0;
  if (a > b && gap > epsilon) return 1;
  if (b > a && gap > epsilon) return -1;
  return 2;
}

bool IsNear(double angle, double value) { return CompareWithTolerance(angle, value) == 0; }

bool IsParallel(const VekMathVector2D& t, const VekMathVector2D& e) {
  const double angle = t.GetAngleTo(e);
  return IsNear(angle, 0) || IsNear(angle, VekPI) || IsNear(angle, -VekPI);
}

double SignedArea(const std::vector<VekMathPoint>& points) {
  double area = 0;
  for (std::size_t i = 0, n = points.size(); i < n; ++i) {
    const VekMathPoint& a = points[i];
    const VekMathPoint& b = points[(i + 1) % n];
    area += a.x * b.y - a.y * b.x;
  }
  return area / 2;
}

}  // namespace

VekNoFitPolygonGenerator::VekNoFitPolygonGenerator(const VekGeoFactory* factory,
                                                   const VekSoftwareConfiguration* configuration,
                                                   const std::vector<VekMathPoint>& stationary,
                                                   const std::vector<VekMathPoint>& orbiting)
    : stationary_(stationary),
      orbiting_(orbiting),
      resolution_(factory ? factory->GetResolution() : 0),
      tolerant_level_(GetNoxLevel(configuration, "Nox_Versionning") >=
                      VekNoxVersionLevel_Nesting_ActivateBooleanOpWithTolerance),
      limit_(4 * static_cast<int>(stationary.size() + orbiting.size())) {}

VekMathVector VekNoFitPolygonGenerator::GetNFPResultTransfo() const {
  if (best_ >= static_cast<int>(orbit_.size())) return {};
  const std::size_t k = static_cast<std::size_t>(orbit_[best_].number);
  if (k > translations_.size()) return {};
  VekMathVector sum;
  for (std::size_t i = 0; i < k; ++i) sum = sum + translations_[i];
  return sum;
}

const VekMathBox2D& VekNoFitPolygonGenerator::GetResultBox2D() const {
  static const VekMathBox2D none;
  return best_ < static_cast<int>(orbit_.size()) ? orbit_[best_].combined_box : none;
}

VekPrintSetupReturnCode VekNoFitPolygonGenerator::Run() {
  if (ran_) return VekPrintSetupReturnCode::kOk;
  RequireNoFitPolygonInput(stationary_, orbiting_, "orbiting no-fit polygon");
  ran_ = true;
  PrepareRun();
  if (!s2_.empty() && !o2_.empty()) {
    int steps = 0;
    while (MakeOrbitStep() == 0) {
      if (++steps >= limit_ - 1) {
        VekNoxOutput::GetOut() << "VekNoFitPolygonGenerator error : overflow the size of allocation "
                               << "\n";
        break;
      }
      const std::vector<TouchingPair>& start = orbit_[0].touching_pairs;
      const std::vector<TouchingPair>& now = orbit_[current_].touching_pairs;
      bool closed = false;
      for (std::size_t k = 0; k < std::min(start.size(), now.size()) && !closed; ++k) closed = start[k] == now[k];
      if (closed) break;
    }
  }
  if (!nfp_points_.empty()) nfp_points_.pop_back();
  if (compute_contour_) ComputePairContour();
  return VekPrintSetupReturnCode::kOk;
}

void VekNoFitPolygonGenerator::PrepareRun() {
  // Both polygons turn counter-clockwise; the orbiting reference index follows the caller's first point.
  if (SignedArea(stationary_) < 0) std::reverse(stationary_.begin(), stationary_.end());
  if (!orbiting_.empty() && SignedArea(orbiting_) < 0) {
    std::reverse(orbiting_.begin(), orbiting_.end());
    reference_ = static_cast<int>(orbiting_.size());
  }
  static const bool rasters = !VekGetEnv("DesactivateNFPRasterOptim").has_value();
  if (rasters && !stationary_.empty() && !orbiting_.empty()) {
    stationary_raster_ = std::make_unique<EdgeRaster>(stationary_, 40);
    orbiting_raster_ = std::make_unique<EdgeRaster>(orbiting_, 40);
  }
  BuildPolygon2D(stationary_, s2_, s_lines_);
  BuildPolygon2D(orbiting_, o2_, o_lines_);
  orbit_.assign(static_cast<std::size_t>(std::max(limit_, 1)), OrbitRecord());
  ComputeStartPosition();
}

void VekNoFitPolygonGenerator::BuildPolygon2D(const std::vector<VekMathPoint>& points,
                                              std::vector<VekMathPoint2D>& points_2d,
                                              std::vector<VekMathLine2D>& lines) const {
  points_2d.clear();
  for (const VekMathPoint& point : points) points_2d.emplace_back(point.x, point.y);
  lines.clear();
  for (std::size_t i = 0, n = points_2d.size(); i < n; ++i) lines.emplace_back(points_2d[i], points_2d[(i + 1) % n]);
}

void VekNoFitPolygonGenerator::ComputeStartPosition() {
  if (s2_.empty() || o2_.empty()) return;
  int s = 1;
  for (int i = 2; i <= static_cast<int>(s2_.size()); ++i) {
    const int dy = CompareWithTolerance(S(s).y, S(i).y);
    if (dy == 1 || (dy == 0 && CompareWithTolerance(S(s).x, S(i).x) == 1)) s = i;
  }
  int o = 1;
  for (int i = 2; i <= static_cast<int>(o2_.size()); ++i) {
    const int dy = CompareWithTolerance(O(o).y, O(i).y);
    if (dy == -1 || (dy == 0 && CompareWithTolerance(O(o).x, O(i).x) == -1)) o = i;
  }
  const VekMathVector2D t0 = S(s) - O(o);
  TranslateOrbiting(t0);
  if (orbiting_raster_) orbiting_raster_->Translate({t0.x, t0.y, 0});
  const VekMathBox2D box = ComputePairBox2D();
  if (FitsPlacementBox(box)) {
    best_box_ = box;
    orbit_[0].combined_box = box;
  } else {
    orbit_[0].combined_box = VekMathBox2D(0, 0, 0, 0);
  }
  orbit_[0].touching_pairs.push_back({s, o});
}

void VekNoFitPolygonGenerator::TranslateOrbiting(const VekMathVector2D& t) {
  for (VekMathPoint2D& point : o2_) point += t;
  o_lines_.clear();
  for (std::size_t i = 0, n = o2_.size(); i < n; ++i) o_lines_.emplace_back(o2_[i], o2_[(i + 1) % n]);
  const VekMathVector step(t.x, t.y, 0);
  translations_.push_back(step);
  if (nfp_points_.empty()) {
    nfp_points_.push_back(orbiting_[reference_ - 1] + step);
    return;
  }
  const VekMathPoint next = nfp_points_.back() + step;
  if (next.DistanceTo(nfp_points_.back()) > resolution_) nfp_points_.push_back(next);
}

VekMathBox2D VekNoFitPolygonGenerator::ComputePairBox2D() const {
  VekMathBox2D box;
  for (const VekMathPoint2D& point : o2_) box.AddInside(point);
  for (const VekMathPoint2D& point : s2_) box.AddInside(point);
  return box;
}

bool VekNoFitPolygonGenerator::FitsPlacementBox(const VekMathBox2D& box) const {
  if (placement_box_.IsEmpty()) return true;
  const VekMathVector size = placement_box_.GetSize();
  const VekMathVector2D extent = box.GetSize();
  return extent.x <= size.x && extent.y <= size.y;
}

void VekNoFitPolygonGenerator::UpdateBestPosition(int index, const VekMathBox2D& box) {
  if (!FitsPlacementBox(box)) return;
  if (best_box_.IsEmpty() || best_box_.Area() > box.Area()) {
    best_box_ = box;
    best_ = index;
  }
}

int VekNoFitPolygonGenerator::MakeOrbitStep() {
  std::vector<TranslationCandidate> candidates = ComputeCandidateTranslations();
  std::vector<TranslationCandidate> feasible;
  for (const TranslationCandidate& candidate : candidates) {
    if (IsFeasibleTranslation(candidate)) feasible.push_back(candidate);
  }
  if (feasible.empty()) return 3;
  for (TranslationCandidate& candidate : feasible) TrimTranslation(candidate);
  const TranslationCandidate* chosen = nullptr;
  if (feasible.size() == 1) {
    chosen = &feasible.front();
  } else {
    const TranslationCandidate* reverse = nullptr;
    for (const TranslationCandidate& candidate : feasible) {
      if (candidate.translation.x == 0 && candidate.translation.y == 0 && candidate.trimmed == 1) continue;
      if (candidate.kind == 0 || candidate.kind == 2) {
        chosen = &candidate;
        break;
      }
      if (candidate.kind == 1 || candidate.kind == 3) reverse = &candidate;
    }
    if (!chosen) chosen = reverse ? reverse : &feasible.front();
  }
  OrbitRecord& record = orbit_[current_];
  record.chosen_move = *chosen;
  if (orbiting_raster_) orbiting_raster_->Translate({chosen->translation.x, chosen->translation.y, 0});
  TranslateOrbiting(chosen->translation);
  const VekMathBox2D box = ComputePairBox2D();
  ++current_;
  orbit_[current_].number = current_ + 1;
  orbit_[current_].combined_box = box;
  UpdateBestPosition(current_, box);
  UpdateTouchingState();
  return 0;
}

std::vector<VekNoFitPolygonGenerator::TranslationCandidate> VekNoFitPolygonGenerator::ComputeCandidateTranslations() {
  OrbitRecord& record = orbit_[current_];
  std::vector<TranslationCandidate> candidates;
  auto append = [&](const TranslationCandidate& candidate) {
    const bool known = std::any_of(candidates.begin(), candidates.end(), [&](const TranslationCandidate& other) {
      return other.kind == candidate.kind && other.from == candidate.from && other.to == candidate.to;
    });
    if (!known) candidates.push_back(candidate);
  };
  for (std::size_t q = 0; q < record.touching_pairs.size(); ++q) {
    const TouchingPair pair = record.touching_pairs[q];
    for (int combination = 0; combination < 4; ++combination) {
      TranslationCandidate candidate;
      if (ClassifyTouchingEdges(combination, pair, candidate)) {
        candidate.source = static_cast<int>(q);
        append(candidate);
      }
    }
  }
  for (std::size_t q = 0; q < record.edge_contacts.size(); ++q) {
    const EdgeContact contact = record.edge_contacts[q];
    record.feasibility_contacts.push_back(contact);
    TranslationCandidate candidate;
    candidate.from = contact.vertex;
    candidate.to = contact.end;
    candidate.source = static_cast<int>(q);
    if (contact.kind == 0 || contact.kind == 2) {
      candidate.kind = 2;
      candidate.translation = S(contact.end) - O(contact.vertex);
    } else {
      candidate.kind = 3;
      candidate.translation = S(contact.vertex) - O(contact.end);
    }
    append(candidate);
  }
  return candidates;
}

bool VekNoFitPolygonGenerator::ClassifyTouchingEdges(int combination, const TouchingPair& pair,
                                                     TranslationCandidate& candidate) {
  OrbitRecord& record = orbit_[current_];
  const int a = pair.stationary, b = pair.orbiting;
  const int s_from = combination < 2 ? a : PrevS(a);
  const int s_to = combination < 2 ? NextS(a) : a;
  const int o_from = combination % 2 == 0 ? b : PrevO(b);
  const int o_to = combination % 2 == 0 ? NextO(b) : b;
  const VekMathVector2D es = S(s_to) - S(s_from);
  const VekMathVector2D eo = O(o_to) - O(o_from);
  const double x = es.Cross(eo);
  const double alpha = es.GetAngleTo(eo);
  const bool opposite = IsNear(alpha, VekPI) || IsNear(alpha, -VekPI);
  auto along_stationary = [&] {
    candidate.kind = 0;
    candidate.from = s_from;
    candidate.to = s_to;
    candidate.translation = es;
  };
  auto along_orbiting = [&] {
    candidate.kind = 1;
    candidate.from = o_from;
    candidate.to = o_to;
    candidate.translation = {-eo.x, -eo.y};
  };
  int code = -1;
  bool proposed = false;
  bool classified = true;
  if (combination == 0 && x > 0) {
    code = 0, along_orbiting(), proposed = true;
  } else if (combination == 0 && x < 0) {
    code = 1, along_stationary(), proposed = true;
  } else if (combination == 1 && x > 0) {
    code = 3, along_stationary(), proposed = true;
  } else if (combination == 1 && x < 0 && !opposite) {
    code = 2;
  } else if (combination == 2 && x < 0) {
    code = 5, along_orbiting(), proposed = true;
  } else if (combination == 2 && x > 0 && !opposite) {
    code = 4;
  } else if (combination == 3 && x > 0) {
    code = 6;
  } else if (combination == 3 && x < 0) {
    code = 7;
  } else {
    classified = false;
  }
  if (classified) {
    record.edge_pair_codes.push_back({code, s_from, s_to, o_from, o_to});
    return proposed;
  }
  const double ls = es.Norm(), lo = eo.Norm();
  const int longer = ls > lo ? 1 : lo > ls ? 0 : -1;
  code = longer == -1 ? 0 : -1;
  const bool same = IsNear(alpha, 0);
  if (combination == 0 && same) {
    code = longer == 1 ? 1 : 2;
  } else if (combination == 3 && same) {
    code = longer == 1 ? 3 : 4;
  } else if (combination == 1 && !same && opposite) {
    code = longer == 1 ? 5 : 6;
  } else if (combination == 2 && !same && opposite) {
    code = longer == 1 ? 7 : 8;
  }
  record.parallel_codes.push_back({code, s_from, s_to, o_from, o_to});
  if (combination != 0) return false;
  along_stationary();
  return true;
}

bool VekNoFitPolygonGenerator::IsFeasibleTranslation(const TranslationCandidate& candidate) const {
  const OrbitRecord& record = orbit_[current_];
  const VekMathVector2D& t = candidate.translation;
  for (const EdgePairCode& pair : record.edge_pair_codes) {
    if (candidate.kind == 0 && pair.stationary_from == candidate.from && pair.stationary_to == candidate.to) continue;
    if (candidate.kind == 1 && pair.orbiting_from == candidate.from && pair.orbiting_to == candidate.to) continue;
    const double ps = t.Cross(S(pair.stationary_to) - S(pair.stationary_from));
    const double po = t.Cross(O(pair.orbiting_to) - O(pair.orbiting_from));
    switch (pair.code) {
      case 0:
      case 7:
        if (ps > 0 && po > 0) return false;
        break;
      case 1:
      case 6:
        if (ps < 0 && po < 0) return false;
        break;
      case 2:
      case 4:
        if (ps > 0 && po < 0) return false;
        break;
      case 3:
      case 5:
        if (ps < 0 && po > 0) return false;
        break;
      default:
        break;
    }
  }
  for (const EdgeContact& contact : record.feasibility_contacts) {
    if (contact.kind == 0 || contact.kind == 2) {
      if (t.Cross(S(contact.end) - O(contact.vertex)) < 0) return false;
    } else if (t.Cross(O(contact.end) - S(contact.vertex)) > 0) {
      return false;
    }
  }
  return true;
}

void VekNoFitPolygonGenerator::TrimTranslation(TranslationCandidate& candidate) const {
  candidate.trimmed = 0;
  if (candidate.translation.x == 0 && candidate.translation.y == 0) return;
  std::vector<int> stationary_edges, orbiting_edges;
  const bool tables = stationary_raster_ && orbiting_raster_;
  if (tables) {
    // The sweep vector is the only thing a sweep reads beyond the raster: it is set on the orbiting raster itself,
    // rather than on a copy of all its bands for every trim.
    orbiting_raster_->SetSweepVector({candidate.translation.x, candidate.translation.y, 0});
    FindCandidateEdges(*stationary_raster_, *orbiting_raster_, stationary_edges, orbiting_edges);
  }
  TranslationCandidate a = candidate, b = candidate;
  const int found_a =
      TrimByVertexProjection(0, a, tables ? &stationary_edges : nullptr, tables ? &orbiting_edges : nullptr);
  const int found_b =
      TrimByVertexProjection(1, b, tables ? &stationary_edges : nullptr, tables ? &orbiting_edges : nullptr);
  if (found_a == 1 && found_b == 0) {
    candidate = a;
  } else if (found_a == 1 && found_b == 1) {
    candidate = b.translation.Norm() < a.translation.Norm() ? b : a;
  } else if (found_a == 0 && found_b == 1) {
    candidate = b;
  } else {
    return;
  }
  candidate.trimmed = 1;
}

int VekNoFitPolygonGenerator::TrimByVertexProjection(int mode, TranslationCandidate& cand,
                                                     const std::vector<int>* stationary_edges,
                                                     const std::vector<int>* orbiting_edges) const {
  const OrbitRecord& record = orbit_[current_];
  const bool orbiting_moves = mode == 0;
  const std::vector<VekMathPoint2D>& moving = orbiting_moves ? o2_ : s2_;
  const std::vector<VekMathPoint2D>& target = orbiting_moves ? s2_ : o2_;
  const std::vector<VekMathLine2D>& target_lines = orbiting_moves ? s_lines_ : o_lines_;
  const int nt = static_cast<int>(target.size());
  auto next_t = [nt](int i) { return i == nt ? 1 : i + 1; };
  auto prev_t = [nt](int i) { return i == 1 ? nt : i - 1; };
  auto point_t = [&](int i) -> const VekMathPoint2D& { return target[i - 1]; };
  const VekMathVector2D d =
      orbiting_moves ? cand.translation : VekMathVector2D(-cand.translation.x, -cand.translation.y);
  const double epsilon = VekMathEpsilon;

  auto moving_of = [&](const TouchingPair& pair) { return orbiting_moves ? pair.orbiting : pair.stationary; };
  auto target_of = [&](const TouchingPair& pair) { return orbiting_moves ? pair.stationary : pair.orbiting; };
  auto contact_of_moving = [&](const EdgeContact& contact) {
    return orbiting_moves ? (contact.kind == 0 || contact.kind == 2) : (contact.kind == 1 || contact.kind == 3);
  };

  int excluded = -1;
  if (orbiting_moves) {
    if (cand.kind == 1 || cand.kind == 3) excluded = cand.to;
    if (cand.kind == 2) excluded = cand.from;
    if (cand.kind == 0) {
      for (const TouchingPair& pair : record.touching_pairs) {
        if (pair.stationary == cand.from) {
          excluded = pair.orbiting;
          break;
        }
      }
    }
  } else {
    if (cand.kind == 0 || cand.kind == 2) excluded = cand.to;
    if (cand.kind == 3) excluded = cand.from;
    if (cand.kind == 1) {
      for (const TouchingPair& pair : record.touching_pairs) {
        if (pair.orbiting == cand.from) {
          excluded = pair.stationary;
          break;
        }
      }
    }
  }

  // Edge k stands for its first vertex k among the moving ones.
  std::vector<int> all_moving, all_target;
  const std::vector<int>* moving_items = orbiting_moves ? orbiting_edges : stationary_edges;
  const std::vector<int>* target_items = orbiting_moves ? stationary_edges : orbiting_edges;
  if (!moving_items || !target_items) {
    for (int i = 1; i <= static_cast<int>(moving.size()); ++i) all_moving.push_back(i);
    for (int i = 1; i <= nt; ++i) all_target.push_back(i);
    moving_items = &all_moving;
    target_items = &all_target;
  }
  double best_u = 1;
  bool found = false;
  for (const int p : *moving_items) {
    if (p == excluded) continue;
    const VekMathPoint2D& P = moving[p - 1];
    const VekMathLine2D ray(P, d);
    const VekMathPoint2D E = ray.EvalPoint(1);
    std::vector<int> skipped;
    for (const TouchingPair& pair : record.touching_pairs) {
      if (moving_of(pair) == p) {
        skipped.push_back(target_of(pair));
        skipped.push_back(prev_t(target_of(pair)));
        break;
      }
    }
    for (const EdgeContact& contact : record.edge_contacts) {
      if (contact_of_moving(contact) && contact.vertex == p && contact.end == cand.to) {
        skipped.push_back(prev_t(contact.end));
        break;
      }
    }
    std::vector<int> contact_edges;
    for (auto it = record.edge_contacts.rbegin(); it != record.edge_contacts.rend(); ++it) {
      if (contact_of_moving(*it) && it->vertex == p) {
        contact_edges.push_back(prev_t(it->end));
        break;
      }
    }
    for (auto it = record.parallel_codes.rbegin(); it != record.parallel_codes.rend(); ++it) {
      const int c = it->code;
      if (orbiting_moves &&
          ((p == it->orbiting_to && (c == 1 || c == 7)) || (p == it->orbiting_from && (c == 3 || c == 5)))) {
        contact_edges.push_back(it->stationary_from);
        break;
      }
      if (!orbiting_moves &&
          ((p == it->stationary_to && (c == 2 || c == 6)) || (p == it->stationary_from && (c == 4 || c == 8)))) {
        contact_edges.push_back(it->orbiting_from);
        break;
      }
    }
    for (const int k : *target_items) {
      if (std::find(skipped.begin(), skipped.end(), k) != skipped.end()) continue;
      const VekMathPoint2D& A = point_t(k);
      const VekMathPoint2D& B = point_t(next_t(k));
      const VekMathVector2D dir_k = VekMathVector2D(target_lines[k - 1].GetDirection());
      if (std::find(contact_edges.begin(), contact_edges.end(), k) != contact_edges.end()) {
        if (d.Cross(dir_k) < 0) {
          cand.trimmed = 1;
          cand.translation = {};
          cand.hit_kind = mode + 2;
          cand.hit_vertex = p;
          cand.hit_from = k;
          cand.hit_to = next_t(k);
          return 1;
        }
        continue;
      }
      const double x_max = std::max(P.x, E.x), x_min = std::min(P.x, E.x);
      const double y_max = std::max(P.y, E.y), y_min = std::min(P.y, E.y);
      if ((A.x > x_max && B.x > x_max) || (A.x < x_min && B.x < x_min)) continue;
      if ((A.y > y_max && B.y > y_max) || (A.y < y_min && B.y < y_min)) continue;
      const std::optional<VekMathLineParams> hit = ray.Intersect(target_lines[k - 1]);
      if (!hit) continue;
      double u = hit->on_this, v = hit->on_other;
      const VekMathVector2D dir_ray = d.Normalized();
      if (dir_k.Cross(P - A) > 0 && dir_k.Cross(dir_ray) <= 0) continue;
      if (std::abs(u) < epsilon) u = 0;
      if (std::abs(v) < epsilon && v < 0) v = 0;
      if (u < 0 || u >= 1 || v < 0 || v > 1) continue;
      bool obstacle = false;
      int hit_kind = mode;
      if (u > 0 && v > 0 && v < 1) {
        obstacle = true;
      } else if (v == 0 || v == 1) {
        const int w = v == 0 ? k : next_t(k);
        const VekMathVector2D ein = point_t(w) - point_t(prev_t(w));
        const VekMathVector2D eout = point_t(next_t(w)) - point_t(w);
        const double c1 = ein.Cross(dir_ray), c2 = eout.Cross(dir_ray);
        const bool reflex = ein.Cross(eout) < 0;
        if ((c1 > 0 && c2 > 0) || (reflex && ((c1 == 0 && c2 > 0) || (c2 == 0 && c1 < 0)))) {
          obstacle = true;
          hit_kind = mode + 2;
        }
      } else if (u == 0 && v > 0 && v < 1) {
        obstacle = (B - A).Cross(dir_ray) > 0;
      }
      if (!obstacle || !(u < best_u)) continue;
      const int f = hit_kind >= 2 && v == 0 ? prev_t(k) : k;
      const int g = hit_kind >= 2 && v == 0 ? k : next_t(k);
      const double length = (u * d).Norm();
      bool repeated = false;
      for (int position = 1; position < current_ && !repeated; ++position) {
        const TranslationCandidate& move = orbit_[position].chosen_move;
        repeated = move.trimmed == 1 && move.hit_kind == hit_kind && move.hit_vertex == p && move.hit_from == f &&
                   move.hit_to == g && move.translation.Norm() == length;
      }
      if (repeated) continue;
      best_u = u;
      found = true;
      cand.trimmed = 1;
      cand.hit_kind = hit_kind;
      cand.hit_vertex = p;
      cand.hit_from = f;
      cand.hit_to = g;
      cand.translation = orbiting_moves ? u * d : (-u) * d;
    }
  }
  return found ? 1 : 0;
}

void VekNoFitPolygonGenerator::UpdateTouchingState() {
  const OrbitRecord& from = orbit_[current_ - 1];
  OrbitRecord& to = orbit_[current_];
  const TranslationCandidate& m = from.chosen_move;
  const VekMathVector2D& t = m.translation;
  const bool trimmed = m.trimmed == 1;
  auto gate = [&](int index) { return !tolerant_level_ || index == m.hit_vertex; };
  auto contact_o = [&](int kind, int v, int end, bool previous) {
    const VekMathVector2D edge = previous ? O(v) - O(PrevO(v)) : O(NextO(v)) - O(v);
    if (!IsParallel(t, edge)) to.edge_contacts.push_back({kind, v, end, previous ? PrevO(v) : NextO(v)});
  };
  auto contact_s = [&](int kind, int v, int end, bool previous) {
    const VekMathVector2D edge = previous ? S(v) - S(PrevS(v)) : S(NextS(v)) - S(v);
    if (!IsParallel(t, edge)) to.edge_contacts.push_back({kind, v, end, previous ? PrevS(v) : NextS(v)});
  };
  if (m.kind == 0 || m.kind == 1) {
    const TouchingPair pair = from.touching_pairs[m.source];
    if (m.kind == 0 && !trimmed) to.touching_pairs.push_back({m.to, pair.orbiting});
    if (m.kind == 0 && trimmed && gate(pair.stationary)) {
      contact_o(0, pair.orbiting, m.to, true);
      contact_o(2, pair.orbiting, m.to, false);
    }
    if (m.kind == 1 && !trimmed) to.touching_pairs.push_back({pair.stationary, m.to});
    if (m.kind == 1 && trimmed && gate(pair.orbiting)) {
      contact_s(3, pair.stationary, m.to, true);
      contact_s(1, pair.stationary, m.to, false);
    }
  } else if (m.kind == 2 || m.kind == 3) {
    EdgeContact k = from.edge_contacts[m.source];
    const bool orbiting_vertex = m.kind == 2;
    const int n_own = static_cast<int>(orbiting_vertex ? o2_.size() : s2_.size());
    const int next = k.vertex == n_own ? 1 : k.vertex + 1;
    const int prev = k.vertex == 1 ? n_own : k.vertex - 1;
    if (k.neighbour != next && k.neighbour != prev) {
      VekNoxnull();
      k.neighbour = prev;
    }
    if (!trimmed) {
      to.touching_pairs.push_back(orbiting_vertex ? TouchingPair{k.end, k.vertex} : TouchingPair{k.vertex, k.end});
    } else if (gate(k.vertex)) {
      to.edge_contacts.push_back(k);
      if (orbiting_vertex) {
        if (k.neighbour == next) {
          contact_o(0, k.vertex, m.to, true);
        } else {
          contact_o(2, k.vertex, m.to, false);
        }
      } else if (k.neighbour == next) {
        contact_s(3, k.vertex, m.to, true);
      } else {
        contact_s(1, k.vertex, m.to, false);
      }
    }
  }
  if (!trimmed) return;
  switch (m.hit_kind) {
    case 2:
      to.touching_pairs.push_back({m.hit_to, m.hit_vertex});
      break;
    case 3:
      to.touching_pairs.push_back({m.hit_vertex, m.hit_to});
      break;
    case 0:
      to.edge_contacts.push_back({0, m.hit_vertex, m.hit_to, PrevO(m.hit_vertex)});
      to.edge_contacts.push_back({2, m.hit_vertex, m.hit_to, NextO(m.hit_vertex)});
      break;
    case 1:
      to.edge_contacts.push_back({3, m.hit_vertex, m.hit_to, PrevS(m.hit_vertex)});
      to.edge_contacts.push_back({1, m.hit_vertex, m.hit_to, NextS(m.hit_vertex)});
      break;
    default:
      break;
  }
}

void VekNoFitPolygonGenerator::ComputePairContour() {
  const VekMathVector t = GetNFPResultTransfo();
  std::vector<VekMathPoint> placed;
  placed.reserve(orbiting_.size());
  for (const VekMathPoint& point : orbiting_) placed.push_back(point + t);
  contour_points_ = ComputePlacedPairContour(stationary_, placed, 0.001);
}
