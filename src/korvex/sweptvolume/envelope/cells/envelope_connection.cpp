/*
 * Builds the strips that join two adjacent tool faces along their shared circle. EvaluatePoint
 * finds both faces' characteristic angles at a time t and interpolates between them; the two
 * function classes wrap it, one as a surface in (t, lambda), the other as the squared gap between
 * the strip's two ends. ComputeConnectionSurface uses the gap to split the time interval into
 * zones and fits one skin over each zone where the ends are apart. The wrappers keep a reference
 * to the connection, which in turn keeps raw pointers to two envelope functions, so these must be
 * destroyed in the reverse order of their creation.
 */
#include "sweptvolume/envelope/cells/envelope_connection.h"

#include <vek/base/configuration.h>
#include <vek/base/error.h>
#include <vek/base/levels.h>
#include <vek/base/output.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/surfaces.h>
#include <vek/math/constants.h>
#include <vek/topology/topology.h>

#include <cmath>
#include <memory>
#include <vector>

#include "sweptvolume/envelope/cells/envelope_def.h"
#include "sweptvolume/envelope/cells/surface.h"
#include "sweptvolume/envelope/functions/envelope_function.h"
#include "sweptvolume/envelope/surfaces/utilities.h"

namespace korvex::sweptvolume {

namespace {

constexpr double kTwoPi = 2 * VekPI;

double SignOf(double value) { return value > 0 ? 1 : value < 0 ? -1 : 0; }

}  // namespace

VekVswpEnvelopeConnection::VekVswpEnvelopeConnection(const VekVswpEnvelopeFunction* first,
                                                     const VekVswpEnvelopeFunction* second, double first_end,
                                                     double second_end)
    : first_(first), second_(second), first_end_(first_end), second_end_(second_end) {
  // A null first function is accepted here and leaves levels_ at its defaults; EvaluatePoint is
  // where a missing function is refused.
  if (first) {
    levels_ = LevelFlags{
        GetNoxLevel(first->GetSoftwareConfiguration(), "VekVswpEnvelopeConnection::VekVswpEnvelopeConnection")};
  }
}

VekMathPoint VekVswpEnvelopeConnection::EvaluatePoint(double lambda, double t, int branch) const {
  if (!first_ || !second_) {
    VekNoxnull();
    VekThrow<VekInternalError>("VswpEnvelopeConnection", "a connection without its two envelope functions");
  }
  const VekMathAxis& frame = first_->GetToolFrame();
  // Besides the angle this gives the radius r and height h used for the whole arc, so the second
  // face contributes only an angle.
  const VekVswpCharacteristicAngle a = first_->GetCharacteristicAngle(first_end_, t, branch);
  const int other = branch == 0 ? 1 : 0;
  double theta_a = 0;
  double theta_b = 0;
  // The two faces may number their branches differently, so both paths compare the second face's
  // two candidates with the first face's point. This path compares distances between points, the
  // other one compares angles.
  if (!levels_.fixes_envelope_connection) {
    const VekMathVector point_a = first_->EvalCharacteristicPoint(first_end_, t, branch, 0, false);
    const VekMathVector same = second_->EvalCharacteristicPoint(second_end_, t, branch, 0, false);
    const VekMathVector opposite = second_->EvalCharacteristicPoint(second_end_, t, other, 0, false);
    // The strict comparison keeps the requested branch when both candidates are equally far.
    const int chosen = (opposite - point_a).Norm() < (same - point_a).Norm() ? other : branch;
    const VekVswpAngle b = second_->GetCharacteristicAngle(second_end_, t, chosen).angle;
    // The clamp keeps acos from returning NaN when rounding pushes a cosine just past 1 or -1.
    // acos gives only 0 to pi, so the sine supplies the sign: cos 0.5 with a negative sine gives
    // about -1.047.
    theta_a = std::acos(std::fmax(-1.0, std::fmin(1.0, a.angle.cos))) * SignOf(a.angle.sin);
    theta_b = std::acos(std::fmax(-1.0, std::fmin(1.0, b.cos))) * SignOf(b.sin);
  } else {
    const VekVswpAngle b = second_->GetCharacteristicAngle(second_end_, t, branch).angle;
    const VekVswpAngle b_other = second_->GetCharacteristicAngle(second_end_, t, other).angle;
    theta_a = std::atan2(a.angle.sin, a.angle.cos);
    theta_b = std::atan2(b.sin, b.cos);
    double theta_b_other = std::atan2(b_other.sin, b_other.cos);
    const VekMathVector y1 = first_->GetToolFrame().GetSecondDirection();
    const VekMathVector y2 = second_->GetToolFrame().GetSecondDirection();
    // When the second directions of the two tool frames oppose each other, the second face's
    // angles run the other way round. Both candidates are negated, say 0.5 to -0.5, before they
    // are compared with theta_a, as the point is later built in the first face's frame.
    if (y1.Dot(y2) < 0) {
      theta_b = -theta_b;
      theta_b_other = -theta_b_other;
    }
    if (VekVswpUtilities::PeriodicAngleDistance(theta_b_other - theta_a) <
        VekVswpUtilities::PeriodicAngleDistance(theta_b - theta_a)) {
      theta_b = theta_b_other;
    }
  }
  // Both angles lie within -pi to pi, so adding one turn to the smaller is enough to get the
  // shorter arc. With theta_a = -3 and theta_b = 3 the difference is 6, theta_a becomes about
  // 3.283 and the arc spans 0.283 instead of 6. At most one of these two lines takes effect.
  if (theta_b - theta_a > VekPI) theta_a += kTwoPi;
  if (theta_a - theta_b > VekPI) theta_b += kTwoPi;
  const double theta = theta_a + lambda * (theta_b - theta_a);
  // The point is built in the first face's tool frame, before PlacePoint takes it together with t.
  const VekMathPoint local = frame.GetOrigin() + a.r * std::cos(theta) * frame.GetFirstDirection() +
                             a.r * std::sin(theta) * frame.GetSecondDirection() + a.h * frame.GetThirdDirection();
  return first_->PlacePoint(local, t).point;
}

VekVswpEnvelopeConnectionFunctionXY::VekVswpEnvelopeConnectionFunctionXY(const VekVswpEnvelopeConnection& connection,
                                                                         int branch, const VekTolerance& tolerance,
                                                                         const VekSoftwareConfiguration* configuration)
    : VekVswpPointFunctionXY(tolerance, configuration, true), connection_(connection), branch_(branch) {}

VswpSquaredDistanceConnectionFunction::VswpSquaredDistanceConnectionFunction(
    const VekTolerance& tolerance, const VekMathInterval& domain, const VekSoftwareConfiguration* configuration,
    const VekVswpEnvelopeConnection& connection, int branch)
    : VekVswpBasisFunctionX(tolerance, domain.low, domain.high, configuration),
      connection_(connection),
      branch_(branch) {}

double VswpSquaredDistanceConnectionFunction::Eval(double t) const {
  // This is the straight distance between the arc's ends, not the arc length, and it stays
  // squared, so a threshold for it must be squared too. Each call evaluates the connection twice.
  return connection_.EvaluatePoint(0, t, branch_).SquareDistanceTo(connection_.EvaluatePoint(1, t, branch_));
}

std::unique_ptr<VekMathBasisFunctionX> VswpSquaredDistanceConnectionFunction::Duplicate() const {
  // The copy refers to the same connection, so it too is usable only while that connection lives.
  return std::make_unique<VswpSquaredDistanceConnectionFunction>(*this);
}

VekStatus VekVswpEnvelopeDef::ComputeConnectionSurface(VekVswpEnvelopeDef& neighbour, const VekBodyMotion& motion,
                                                       const VekMathInterval& interval, const VekTopData& top_data,
                                                       VekListPtrVekBody& output) {
  if (!factory_ || !surface_ || !neighbour.GetSurface()) {
    VekNoxnull();
    return kVekFail;
  }
  const double resolution = factory_->GetResolution();
  // The neighbour goes first into the connection: lambda 0 is its characteristic point, and its
  // frame, radius and height shape the strip. CreateEnvelopeFunction throws if the neighbour has
  // no factory, so that case leaves as an exception and not as kVekFail.
  const std::unique_ptr<VekVswpEnvelopeFunction> upper = neighbour.CreateEnvelopeFunction(motion, interval);
  const std::unique_ptr<VekVswpEnvelopeFunction> lower = CreateEnvelopeFunction(motion, interval);
  const VekVswpEnvelopeConnection connection(upper.get(), lower.get(), upper->GetUpperEnd(), lower->GetLowerEnd());
  VekStatus status = kVekOk;
  for (int branch = 0; branch < 2; ++branch) {
    VekVswpEnvelopeConnectionFunctionXY strip(connection, branch, tolerance_, top_data.GetSoftwareConfiguration());
    const VswpSquaredDistanceConnectionFunction gap(tolerance_, interval, configuration_, connection, branch);
    VekVswpIntervals close;
    VekVswpIntervals apart;
    // The gap is a squared distance, hence the squared limit: a resolution of 0.001 gives
    // 0.000001. Only the zones in apart get a skin; those in close are left without a strip.
    VekVswpUtilities::FindZones(gap, resolution * resolution, interval, close, apart);
    for (const VekMathInterval& zone : apart) {
      // RegisterSkin computes the skin at once, while strip and upper, both locals of this
      // function, still exist.
      VekVswpSurface* skin = RegisterSkin(std::make_unique<VekVswpSurface>(factory_, upper.get(), &strip, zone,
                                                                           VekMathInterval{0, 1}, half_resolution_),
                                          top_data);
      if (!skin) {
        VekNoxOutput::GetOut() << "Error on ComputeApproxSkin of Connexion between "
                               << neighbour.GetSurface()->GetName() << " and " << surface_->GetName()
                               << " On side:" << branch << "\n";
        // A failed zone marks the result but does not end the loop, so output can hold usable
        // faces even when kVekFail is returned.
        status = kVekFail;
        continue;
      }
      VekBody* face = skin->GetFace();
      if (!face) {
        status = kVekFail;
        continue;
      }
      face->SetName("Connection Surface");
      output.Append(face);
    }
  }
  return status;
}

}  // namespace korvex::sweptvolume
