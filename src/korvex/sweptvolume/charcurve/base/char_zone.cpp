#include "sweptvolume/charcurve/base/char_zone.h"

#include <vek/base/error.h>
#include <vek/geometry/curves/pcurve.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/operators/distance.h>
#include <vek/geometry/operators/projection.h>
#include <vek/geometry/surfaces/surface.h>
#include <vek/modeling/builders/domains.h>
#include <vek/modeling/hidden_line/reflect_lines.h>
#include <vek/modeling/split/disconnect_shell.h>
#include <vek/topology/tools/face_classifier.h>
#include <vek/topology/tools/sharpness.h>
#include <vek/topology/topology.h>

#include <korvex/parting/parting_line.h>
#include <korvex/sweptvolume/motion_pieces.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "parting/face_sides.h"
#include "sweptvolume/envelope_sweep.h"
#include "sweptvolume/profile_loop.h"

namespace korvex::sweptvolume {

namespace {

// About half a degree: the crease above which an edge of the tool is sharp.
constexpr double kSharpAngle = 0.0087266463;

std::string Format(const char* format, double a, double b = 0, double c = 0, double d = 0) {
  char text[256];
  std::snprintf(text, sizeof text, format, a, b, c, d);
  return text;
}

// The unit vector of v, or (1, 0, 0) when v has no length.
VekMathVector UnitOr(const VekMathVector& v) {
  const double length = v.Norm();
  return length > 0 ? v / length : VekMathVector(1, 0, 0);
}

// Whether the unit vector u is within epsilon of the unit vector of its own projection.
bool CloseToProjection(const VekMathVector& u, const VekMathVector& projection, double epsilon) {
  return (u - UnitOr(projection)).SquareNorm() < epsilon * epsilon;
}

// The faces of a body's solids with their side of the motion L + w x x; +1 ahead of it, -1 behind.
std::vector<parting::FaceSide> SidesOf(const VekGeoFactory& factory, const VekBody& body, const VekMathVector& linear,
                                       const VekMathVector& omega) {
  return parting::ComputeFaceSides(factory.GetTolerance(), body, linear, omega);
}

// A face of the tool that a wire edge lies on, with the sign that turns its surface normal out of the solid.
struct CarryingFace {
  const VekFace* face = nullptr;
  VekOrientation sign = 1;
};

// Walks the solids of `body` for the face given (or, without one, for a face that carries a p-curve of the edge).
// Nothing when there is none; sets `not_volume` when the body is not made of volumes.
std::optional<CarryingFace> FindCarryingFace(const VekBody& body, const VekFace* given, const VekEdge& edge,
                                             bool& not_volume) {
  for (const VekDomain* domain : body.GetDomains()) {
    const auto* lump = domain ? dynamic_cast<const VekLump*>(domain) : nullptr;
    if (!lump || domain->GetDimension() != 3) {
      not_volume = true;
      return std::nullopt;
    }
    for (const VekVolume* volume : lump->GetVolumes()) {
      for (const VekShell* shell : volume->GetShells()) {
        if (!shell || shell->GetDimension() != 2) {
          not_volume = true;
          return std::nullopt;
        }
        for (const auto [face, in_shell] : shell->GetOrientedFaces()) {
          if (!face->GetSurface()) continue;
          if (given ? face != given : !edge.GetPCurveOn(*face)) continue;
          // The outward normal is the surface normal times the face's sense, its sign in its shell and the shell's
          // place in its volume.
          const VekOrientation sign =
              static_cast<VekOrientation>(face->GetSense() * in_shell * volume->GetLocationOf(*shell));
          return CarryingFace{face, sign};
        }
      }
    }
  }
  return std::nullopt;
}

// The surface parameters of an edge's point on its face: from its p-curve there, else from the nearest foot.
std::optional<VekSurParam> ParamOnFace(const VekFace& face, const VekEdge& edge, VekCrvParam m) {
  if (edge.GetPCurveOn(face)) return face.GetParamOn(edge, m);
  const VekSurface& surface = *face.GetSurface();
  const std::vector<VekSurfaceFoot> feet = VekCreateProjection(edge.GetPoint(m), surface, surface.GetLimits());
  if (feet.empty()) return std::nullopt;
  return feet.front().param;
}

// At level 3: the wire as a chain of growing spheres through its vertices and edge middles.
void TraceWire(const VekWire& wire) {
  if (CurrVswpTraceLevel() < 3) return;
  VswpTrace(3, "\tCharacteristic zone wire :\n");
  double radius = 0.25;
  const auto sphere = [&](const VekMathPoint& p) {
    VswpTrace(3, Format("\t\tNox.createSphere( %lf, %lf, %lf, %lf )\n", p.x, p.y, p.z, radius));
    radius += 0.25;
  };
  const std::vector<VekOrientedEdge> edges(wire.GetOrientedEdges().begin(), wire.GetOrientedEdges().end());
  for (std::size_t k = 0; k < edges.size(); ++k) {
    const auto [edge, sign] = edges[k];
    sphere(edge->GetStartPoint(sign));
    sphere(edge->GetMidPoint());
    if (k + 1 == edges.size()) sphere(edge->GetEndPoint(sign));
  }
}

}  // namespace

bool VolumetricSweepIsUnsupportedBody(const VekTopData* top_data, const VekBody* body) {
  if (!top_data || !body) return true;
  const auto not_volume = [] {
    VswpTrace(0, "\tSwept body is not a volume\n");
    return true;
  };
  for (const VekDomain* domain : body->GetDomains()) {
    const auto* lump = domain ? dynamic_cast<const VekLump*>(domain) : nullptr;
    if (!lump || domain->GetDimension() != 3) return not_volume();
    for (const VekVolume* volume : lump->GetVolumes()) {
      for (const VekShell* shell : volume->GetShells()) {
        if (!shell || shell->GetDimension() != 2) return not_volume();
        for (const VekFace* face : shell->GetFaces()) {
          for (const VekEdge* edge : face->GetEdges()) {
            const std::vector<VekFace*> faces = edge->GetFaces(*body);
            if (faces.size() != 2) continue;
            if (CheckEdgeSharpness(*edge, *faces[0], *faces[1], kSharpAngle) == VekSharpness::kSharp) {
              VswpTrace(0, "\tSwept body is not smooth\n");
              return true;
            }
          }
        }
      }
    }
  }
  return false;
}

bool VolumetricSweepUsePartingLine(const VekBodyMotionImpl& motion, VekMotionSide side, const VekMathVector& velocity,
                                   const VekMathPoint&, const VekMathVector& omega, double t, double epsilon) {
  const VekMathAxis axis = motion.EvaluateAxis(t, side);
  const VekMathVector d1 = axis.GetFirstDirection();
  const double e2 = epsilon * epsilon;
  if (velocity.SquareNorm() > e2 && omega.SquareNorm() < e2) {
    // A translation along the first axis, or across it.
    const VekMathVector v = UnitOr(velocity);
    return CloseToProjection(v, v.Dot(d1) * d1, epsilon) || CloseToProjection(v, v - v.Dot(d1) * d1, epsilon);
  }
  if (velocity.SquareNorm() >= e2 && std::abs(velocity.Dot(omega)) >= epsilon * velocity.Norm() * omega.Norm()) {
    return false;  // the velocity is not across the rotation axis
  }
  const VekMathVector w = UnitOr(omega);
  return CloseToProjection(w, w.Dot(d1) * d1, epsilon);
}

bool VolumetricSweepHasWrongOrientation(const VekBody& body, const VekMathVector& linear, const VekMathVector& omega,
                                        const VekBody& wire, int domain,
                                        const std::vector<const VekFace*>& faces_of_wire, VekGeoFactory& factory,
                                        const VekTopData&) {
  const auto* chain = dynamic_cast<const VekWire*>(wire.GetDomain(domain));
  if (!chain) {
    VekNoxnull();
    return false;
  }
  const double resolution = factory.GetTolerance().Resolution();
  const std::vector<VekEdge*> edges = wire.GetEdges();
  const auto face_of = [&](const VekEdge* edge) -> const VekFace* {
    if (faces_of_wire.size() != edges.size()) return nullptr;
    const auto at = std::find(edges.begin(), edges.end(), edge);
    return at == edges.end() ? nullptr : faces_of_wire[at - edges.begin()];
  };
  std::optional<bool> verdict;
  for (const auto [edge, sign] : chain->GetOrientedEdges()) {
    bool not_volume = false;
    const std::optional<CarryingFace> carrier = FindCarryingFace(body, face_of(edge), *edge, not_volume);
    if (not_volume) {
      VswpTrace(0, "\tSwept body is not a volume\n");
      VekNoxnull();
      return false;
    }
    if (!carrier) continue;
    const VekCrvLimits range = edge->GetLimits();
    const VekCrvParam m = (range.low + range.high) / 2;
    const VekSurface& surface = *carrier->face->GetSurface();
    const std::optional<VekSurParam> on_face = ParamOnFace(*carrier->face, *edge, m);
    if (!on_face) continue;
    const VekSurParam uv = *on_face;
    const VekSurNormal n = surface.EvalNormal(uv, 1);
    const VekSurEvalResult x = surface.Eval(uv, 1);
    // The grazing function F = N . (L + w x X) and its gradient on the surface.
    const VekMathVector field = linear + omega.Cross(x.point.AsVector());
    const double fu = n.du.Dot(field) + n.normal.Dot(omega.Cross(x.du));
    const double fv = n.dv.Dot(field) + n.normal.Dot(omega.Cross(x.dv));
    VekMathVector normal = n.normal;
    VekMathVector gradient = fu * x.du + fv * x.dv;
    if (carrier->sign < 0) {
      normal = -normal;
      gradient = -gradient;
    }
    gradient = gradient.Normalized();
    const VekMathVector tangent = edge->GetTangent(m, sign);
    const double q = normal.Cross(tangent).Dot(gradient);
    // Wrong when F grows to the right of the wire seen from outside.
    const bool wrong = q < -resolution;
    if (!verdict) {
      verdict = wrong;
      if (wrong) {
        VswpTrace(0, "\tChar zone wire incorrect orientation.");
        VswpTrace(0, Format(" < Grad, GradF > = %lf.\n", q));
      }
    } else if (*verdict != wrong) {
      VswpTrace(0, "\tChar zone wire has mixed orientation.\n");
      VekNoxnull();
      return true;  // a mixed wire cannot be trusted on either side
    }
  }
  return verdict.value_or(false);
}

bool VolumetricSweepCheckCharWire(const VekBody& body, const VekMathVector& linear, const VekMathVector& omega,
                                  const VekBody& wire, const std::vector<const VekFace*>& faces_of_wire,
                                  VekGeoFactory& factory, const VekTopData& top_data) {
  for (int rank = 1; rank <= wire.GetNbDomains(); ++rank) {
    const auto* chain = dynamic_cast<const VekWire*>(wire.GetDomain(rank));
    if (!chain) {
      VekNoxnull();
      return false;
    }
    TraceWire(*chain);
    if (!chain->IsClosed()) {
      VswpTrace(0, "\tGap at ends of characteristic zone wire." + VswpRunSuffix());
      return false;
    }
    if (VolumetricSweepHasWrongOrientation(body, linear, omega, wire, rank, faces_of_wire, factory, top_data)) {
      return false;
    }
  }
  return true;
}

VekBody* VolumetricSweepRemoveFaces(VekGeoFactory& factory, const VekTopData&, VekBody& body,
                                    const std::vector<VekFace*>& faces) {
  // The kept faces keep their signs, so each shell of the zone faces outwards as the tool did.
  std::vector<VekOrientedCell> kept;
  for (const VekShell* shell : body.GetShells()) {
    for (const auto [face, sign] : shell->GetOrientedFaces()) {
      if (std::find(faces.begin(), faces.end(), face) == faces.end()) kept.push_back({face, sign});
    }
  }
  try {
    VekBody* zone = VekBody::Create(factory);
    VekCreateTopCreateDomains(*zone, std::span<const VekOrientedCell>(kept));
    zone->Complete();
    return zone;
  } catch (const VekException&) {
    VswpTrace(0, "Failed to remove faces from disconnected body.\n");
    throw;
  }
}

namespace {

// The faces of a split body whose side is to go. Nothing, after the trace and a null report, when a face has a side
// that the cut does not allow.
std::optional<std::vector<VekFace*>> FacesToRemove(const std::vector<parting::FaceSide>& sides, bool allow_zero,
                                                   const std::function<bool(int)>& removed, const char* unexpected) {
  std::vector<VekFace*> faces;
  for (const parting::FaceSide& side : sides) {
    if (side.side != 1 && side.side != -1 && !(allow_zero && side.side == 0)) {
      VswpTrace(0, unexpected);
      VekNoxnull();
      return std::nullopt;
    }
    if (removed(side.side)) faces.push_back(side.face);
  }
  return faces;
}

// A point inside the face and points along each of its edges.
std::vector<VekSurParam> InnerAndEdgeSamples(const VekFace& face) {
  std::vector<VekSurParam> samples{VekFaceClassifier(face).FindInnerPoint()};
  constexpr int kEdgeSamples = 8;
  for (const VekEdge* edge : face.GetEdges()) {
    const VekCrvLimits range = edge->GetLimits();
    for (int k = 0; k <= kEdgeSamples; ++k) {
      if (const std::optional<VekSurParam> uv =
              ParamOnFace(face, *edge, range.low + (range.high - range.low) * k / kEdgeSamples)) {
        samples.push_back(*uv);
      }
    }
  }
  return samples;
}

// The side that a face the motion slides along at the state's time takes a moment after it (`after`) or a moment
// before it: the sign of the rate of its grazing function, d/dt (n . v) = (w x n) . v + n . a for the points carried
// by the tool, at a point inside the face and along its edges. 0 while that rate vanishes or changes sign over the
// face: the face then slides on, or the grazing set runs across it.
int SideBeyond(const VekTolerance& tolerance, const VekBody& body, const VekFace& face, const VekBodyMotionState& state,
               bool after) {
  const std::optional<VekMathTransformation> inverse = state.placement.ComputeInverse();
  if (!inverse || !face.GetSurface()) return 0;
  const VekTopContext context(body);
  const auto rate_at = [&](const VekSurParam& uv, double& scale) {
    const VekMathPoint x = face.GetPoint(uv);
    const VekMathVector normal = face.GetOutwardNormal(uv, context).Normalized();
    const VekMathPoint q = *inverse * x;
    const VekMathVector velocity = (state.derivatives[0] * q).AsVector();
    const VekMathVector acceleration = (state.derivatives[1] * q).AsVector();
    scale = state.angular_velocity.Norm() * velocity.Norm() + acceleration.Norm();
    return state.angular_velocity.Cross(normal).Dot(velocity) + normal.Dot(acceleration);
  };
  const std::vector<VekSurParam> samples = InnerAndEdgeSamples(face);
  int sign = 0;
  for (const VekSurParam& uv : samples) {
    double scale = 0;
    const double rate = rate_at(uv, scale);
    if (!(std::abs(rate) > tolerance.SmallAngle() * scale)) return 0;
    const int here = rate > 0 ? 1 : -1;
    if (sign != 0 && here != sign) return 0;
    sign = here;
  }
  return after ? sign : -sign;
}

// Whether the motion's velocity field at the state's time is tangent to the face at a point inside it and along its
// edges, and does not vanish there.
bool SlidesAlong(const VekTolerance& tolerance, const VekBody& body, const VekFace& face,
                 const VekBodyMotionState& state) {
  const std::optional<VekMathTransformation> inverse = state.placement.ComputeInverse();
  if (!inverse || !face.GetSurface()) return false;
  const VekTopContext context(body);
  const std::vector<VekSurParam> samples = InnerAndEdgeSamples(face);
  for (const VekSurParam& uv : samples) {
    const VekMathPoint x = face.GetPoint(uv);
    const VekMathVector velocity = (state.derivatives[0] * (*inverse * x)).AsVector();
    const double speed = velocity.Norm();
    const VekMathVector normal = face.GetOutwardNormal(uv, context).Normalized();
    if (!(speed > tolerance.SmallLength()) || std::abs(normal.Dot(velocity)) > tolerance.SmallAngle() * speed) {
      return false;
    }
  }
  return true;
}

// The split body less the faces, or the split body itself when none goes.
VekBody* Without(VekGeoFactory& factory, const VekTopData& top_data, VekBody& split,
                 const std::vector<VekFace*>& faces) {
  return faces.empty() ? &split : VolumetricSweepRemoveFaces(factory, top_data, split, faces);
}

}  // namespace

VekBody* VolumetricSweepSplitByWire(VekGeoFactory& factory, const VekTopData& top_data, VekBody& body,
                                    const VekBody& wire, const std::vector<const VekFace*>& faces_of_wire,
                                    const VekMathVector& linear, const VekMathVector& omega, bool remove_inside) {
  try {
    const std::unique_ptr<VekHybDisconnect> disconnect = VekCreateTopDisconnectShell(factory, top_data, body, wire);
    if (!disconnect) {
      VekNoxnull();
      return nullptr;
    }
    disconnect->SetFacesOfWireEdges(faces_of_wire);
    VekBody* split = disconnect->Run() == 0 ? disconnect->GetResult() : nullptr;
    if (!split) {
      VekNoxnull();
      return nullptr;
    }
    // A piece lies inside (1) on the left of the grazing wire, where the grazing function grows, that is ahead of
    // the motion, and outside (-1) behind it. The wire was checked to run that way, so the side of the motion of each
    // piece is its containment.
    const std::optional<std::vector<VekFace*>> removed = FacesToRemove(
        SidesOf(factory, *split, linear, omega), false,
        [&](int containment) { return containment == (remove_inside ? 1 : -1); },
        "Unexpected disconnect containment.\n");
    if (!removed) return nullptr;
    return Without(factory, top_data, *split, *removed);
  } catch (const VekException&) {
    VswpTrace(0, "Failed to disconnect body using disconnect operator.\n");
    throw;
  }
}

VekBody* VolumetricSweepSplitByPartingLine(VekGeoFactory& factory, const VekTopData& top_data, VekBody& body,
                                           const VekMathVector& linear, const VekMathVector& omega, bool ingress,
                                           const VekBodyMotionState* state) {
  VswpTrace(2, "\tUsing parting line operator for char zone.\n");
  try {
    const std::unique_ptr<VekTopPartingLine> parting(VekCreateTopPartingLine(&factory, &top_data, &body));
    if (!parting) {
      VekNoxnull();
      return nullptr;
    }
    parting->SetViewDirection(VekMathDirection::FromUnit(UnitOr(linear)));
    parting->SetVolumetricSweepMode(linear, omega);
    VekBody* split = parting->Run() == 0 ? parting->GetResult() : nullptr;
    if (!split) {
      VekNoxnull();
      return nullptr;
    }
    VekListPtrVekFace faces;
    VekRawCollint sides;
    parting->GetListOfFacesAndSides(faces, sides);
    std::vector<parting::FaceSide> listed;
    for (int k = 1; k <= faces.Size() && k <= sides.Size(); ++k) listed.push_back({faces[k], sides[k]});
    // A face that the motion only slides along at this time bounds the swept volume as the side it turns to on the
    // piece's own side of the time: a disc sliding in its plane at the start and then left behind stays in the
    // ingress zone, and one left behind up to the end is not part of the egress zone.
    if (state) {
      for (parting::FaceSide& side : listed) {
        if (side.side == 0) side.side = SideBeyond(factory.GetTolerance(), *split, *side.face, *state, ingress);
      }
    }
    // Side +1 leads the motion. The ingress zone, which bounds the volume at the start of a piece, is the trailing
    // side: it loses the leading faces and those the motion slides along; the egress zone loses the trailing ones.
    const std::optional<std::vector<VekFace*>> removed = FacesToRemove(
        listed, true, [&](int side) { return ingress ? side >= 0 : side < 0; },
        "\tUnexpected parting line containment.\n");
    if (!removed) return nullptr;
    return Without(factory, top_data, *split, *removed);
  } catch (const VekException&) {
    VswpTrace(0, "Failed to disconnect body using parting line operator.\n");
    throw;
  }
}

VekBody* VolumetricSweepComputeZone(VekBody& snapshot, const VekMathPoint& position, const VekMathVector& velocity,
                                    const VekMathVector& omega, int kind, bool use_parting_line, VekGeoFactory& factory,
                                    const VekTopData& top_data, const VekBodyMotionState* state) {
  // The velocity field of the motion is L + w x x.
  const VekMathVector linear = velocity - omega.Cross(position.AsVector());
  VswpTrace(2, kind < 0    ? "Calculating sweep ingress zone.\n"
               : kind == 0 ? "Calculating sweep char zone.\n"
                           : "Calculating sweep egress zone.\n");
  VswpTrace(2, Format("\tLinear velocity [ %f %f %f ]\n", linear.x, linear.y, linear.z));
  VswpTrace(2, Format("\tAngular velocity [ %f %f %f ]\n", omega.x, omega.y, omega.z));
  // The grazing wire itself always comes from the reflect line.
  if (use_parting_line && kind != 0) {
    return VolumetricSweepSplitByPartingLine(factory, top_data, snapshot, linear, omega, kind < 0, state);
  }
  // The reflect line puts the side of a face that looks at its observer on its left; with the view along the reversed
  // velocity that is the side ahead of the motion, so that the grazing function grows to the left of every wire.
  VekTopReflectLineCx reflect(factory, snapshot, VekReflectView::Along(-linear));
  reflect.SetVelocityField(-linear, -omega);
  reflect.ShareEndVertices();
  reflect.OrientByFacing();
  VekBody* wire = reflect.Run();
  if (!wire) {
    VekNoxnull();
    return nullptr;
  }
  if (!VolumetricSweepCheckCharWire(snapshot, linear, omega, *wire, reflect.GetSourceFaces(), factory, top_data)) {
    VekNoxnull();
    return nullptr;
  }
  VekBody* zone = wire;
  if (kind != 0) {
    zone = VolumetricSweepSplitByWire(factory, top_data, snapshot, *wire, reflect.GetSourceFaces(), linear, omega,
                                      kind < 0);
    if (!zone) {
      VekNoxnull();
      return nullptr;
    }
  }
  VswpTrace(2, "\tNumber of grazing set components " + std::to_string(zone->GetNbDomains()) + ".\n");
  return zone;
}

}  // namespace korvex::sweptvolume

VekBody* korvex::sweptvolume::VolumetricSweepCreateCharZone(VekGeoFactory& factory, const VekTopData& top_data,
                                                            const VekBody& tool, const VekBodyMotion& motion, double t,
                                                            int kind) {
  if (motion.IsNull()) {
    VekNoxnull();
    return nullptr;
  }
  if (VolumetricSweepIsUnsupportedBody(&top_data, &tool)) {
    VswpTrace(0, "\tChar zone creation for body with sheet boundary or sharp edges is not supported.\n");
    VekNoxnull();
    return nullptr;
  }
  const double epsilon = factory.GetTolerance().SmallLength();
  const VekBodyMotionImpl& impl = motion.Get();
  // The egress zone ends a piece of the motion: it is evaluated from inside that piece.
  const VekMotionSide side = kind > 0 ? VekMotionSide::kLeft : VekMotionSide::kRight;
  // Every body made on the way goes with the scope, on every way out; only the zone is kept.
  VekFactoryScope scope(factory);
  VekBody* snapshot = VolumetricSweepCreateMotionSnapshot(factory, top_data, impl, t, tool, side);
  if (!snapshot) {
    VekNoxnull();
    return nullptr;
  }
  const VekMathVector velocity = impl.EvaluateLinearVelocity(t, side);
  const VekMathPoint position = impl.EvaluatePosition(t, side);
  const VekMathVector omega = impl.EvaluateAngularVelocity(t, side);
  const bool parting = VolumetricSweepUsePartingLine(impl, side, velocity, position, omega, t, epsilon);
  const VekBodyMotionState state = impl.Evaluate(t, 2, side);
  return scope.Keep(
      VolumetricSweepComputeZone(*snapshot, position, velocity, omega, kind, parting, factory, top_data, &state));
}

std::vector<korvex::sweptvolume::VswpCoveredCorner> korvex::sweptvolume::VolumetricSweepFindCoveredZoneCorners(
    VekGeoFactory& factory, const VekTopData& top_data, const VekBody& tool, const VekBodyMotionImpl& motion, double t,
    int kind, const VekBody& zone) {
  std::vector<VswpCoveredCorner> corners;
  if (motion.IsUniformMotion()) return corners;
  const VekMotionSide side = kind > 0 ? VekMotionSide::kLeft : VekMotionSide::kRight;
  VekFactoryScope scope(factory);
  const VekBody* snapshot =
      VolumetricSweepCreateMotionSnapshot(factory, top_data.WithoutJournal(), motion, t, tool, side);
  if (!snapshot) return corners;
  const VekBodyMotionState state = motion.Evaluate(t, 2, side);
  const VekTolerance& tolerance = factory.GetTolerance();
  const double resolution = factory.GetResolution();
  const VekTopContext zone_context(zone);
  for (const VekFace* face : snapshot->GetFaces()) {
    // The side a face takes a moment after t is that of its grazing function's rate, whichever zone it bounds.
    if (!SlidesAlong(tolerance, *snapshot, *face, state) || SideBeyond(tolerance, *snapshot, *face, state, true) <= 0) {
      continue;
    }
    const VekDistanceMinPtSur feet(*face->GetSurface());
    const VekFaceClassifier classifier(*face);
    const auto on_surface = [&](const VekMathPoint& p, VekSurParam& uv) {
      const VekSurfaceFoot foot = feet.Nearest(p);
      uv = foot.param;
      return foot.distance <= resolution;
    };
    for (const VekVertex* vertex : zone.GetVertices()) {
      const VekMathPoint p = vertex->GetPosition();
      VekSurParam uv;
      if (!on_surface(p, uv) || classifier.Locate(uv).position != VekFacePosition::kOnBorder) continue;
      // A corner, not a point along the border that the zone shares with the face: the zone's free border runs
      // along the face's border into the vertex (the rim) and leaves the face there (the meridian).
      VswpCoveredCorner corner{p};
      for (const VekEdge* edge : vertex->GetEdges(zone_context)) {
        if (!edge->IsFree(zone_context)) continue;
        VekSurParam unused;
        (on_surface(edge->GetMidPoint(), unused) ? corner.rim : corner.meridian) = edge;
      }
      if (!corner.meridian) continue;
      for (const VekFace* holder : corner.meridian->GetFaces(zone_context)) {
        const std::vector<VekEdge*> edges = holder->GetEdges();
        if (!corner.face || std::ranges::find(edges, corner.rim) != edges.end()) corner.face = holder;
      }
      corners.push_back(corner);
    }
  }
  return corners;
}
