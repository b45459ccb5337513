/*
 * Stores the mathematical value types in a stream and reads them back. Plain coordinates pass
 * through two array helpers, and the reading one turns down numbers that are not finite. Larger
 * types are put together from the overloads of their parts, so a reader has to take the parts in
 * the order its writer put them. Conditions between numbers, such as unit length, are tested on
 * reading only.
 */
#include <vek/math/value_stream.h>

#include <vek/base/stream.h>
#include <vek/math/transformation.h>
#include <vek/math/transformation2d.h>

#include <algorithm>
#include <tuple>

namespace {

// Bounds both the error in a direction's length and the dot product of two directions that should
// be orthogonal.
constexpr double kUnitTolerance = 1e-6;

template <std::size_t kCount>
void WriteValues(VekNoxStream& stream, const std::array<double, kCount>& values) {
  stream.WriteDoubles(values);
}

// The label is passed on to the stream with the number of values wanted. The caller fixes kCount,
// which has to equal the count its writer used.
template <std::size_t kCount>
std::array<double, kCount> ReadValues(VekNoxStream& stream, const char* label) {
  std::array<double, kCount> values;
  std::ranges::copy(stream.ReadDoubles(kCount, label), values.begin());
  // The test runs once for all values, before a caller builds anything from them, so NaN and
  // infinity are caught here for every type that reads through this helper.
  if (!std::ranges::all_of(values, [](double value) { return std::isfinite(value); })) {
    stream.Reject("a coordinate is not finite");
  }
  return values;
}

// A length of 1.0000005 passes and one of 1.000002 is rejected.
void RequireUnit(const VekNoxStream& stream, double norm) {
  if (std::abs(norm - 1) > kUnitTolerance) stream.Reject("a direction is not of unit length");
}

}  // namespace

void VekWrite(VekNoxStream& stream, const VekMathInterval& value) { WriteValues<2>(stream, {value.low, value.high}); }

void VekRead(VekNoxStream& stream, VekMathInterval& value) {
  const auto [low, high] = ReadValues<2>(stream, "interval");
  value = {low, high};
}

void VekWrite(VekNoxStream& stream, const VekMathVector& value) { WriteValues<3>(stream, {value.x, value.y, value.z}); }

void VekRead(VekNoxStream& stream, VekMathVector& value) {
  const auto [x, y, z] = ReadValues<3>(stream, "coordinates");
  value = {x, y, z};
}

void VekRead(VekNoxStream& stream, VekMathDirection& value) {
  // The value is assigned before its length is tested, so the target is already overwritten when a
  // direction is rejected.
  value = VekMathDirection::FromUnit(VekRead<VekMathVector>(stream));
  RequireUnit(stream, value.Norm());
}

void VekWrite(VekNoxStream& stream, const VekMathPoint& value) { VekWrite(stream, value.AsVector()); }

void VekRead(VekNoxStream& stream, VekMathPoint& value) { value = VekMathPoint(VekRead<VekMathVector>(stream)); }

void VekWrite(VekNoxStream& stream, const VekMathVector2D& value) { WriteValues<2>(stream, {value.x, value.y}); }

void VekRead(VekNoxStream& stream, VekMathVector2D& value) {
  const auto [x, y] = ReadValues<2>(stream, "coordinates");
  value = {x, y};
}

void VekRead(VekNoxStream& stream, VekMathDirection2D& value) {
  // The cast selects the overload for plain vectors. Without it the call would choose this same
  // function and recurse without end.
  VekRead(stream, static_cast<VekMathVector2D&>(value));
  RequireUnit(stream, value.Norm());
}

void VekWrite(VekNoxStream& stream, const VekMathPoint2D& value) { VekWrite(stream, value.AsVector()); }

void VekRead(VekNoxStream& stream, VekMathPoint2D& value) { value = VekMathPoint2D(VekRead<VekMathVector2D>(stream)); }

void VekWrite(VekNoxStream& stream, const VekMath3x3Matrix& value) {
  // Goes row by row, unlike the coefficients of a 3D transformation, which go column by column.
  for (int row = 0; row < 3; ++row) VekWrite(stream, value.GetRow(row));
}

void VekRead(VekNoxStream& stream, VekMath3x3Matrix& value) {
  VekMathVector rows[3];
  for (VekMathVector& row : rows) VekRead(stream, row);
  value = VekMath3x3Matrix::FromRows(rows[0], rows[1], rows[2]);
}

void VekWrite(VekNoxStream& stream, const VekMathLine& value) {
  VekWrite(stream, value.GetOrigin());
  VekWrite(stream, value.GetDirection());
  stream.WriteDouble(value.GetScale());
}

void VekRead(VekNoxStream& stream, VekMathLine& value) {
  // The braces matter: list initialization evaluates its elements from left to right, so origin,
  // direction and scale are read in stored order. Call parentheses would leave that order open.
  value = VekMathLine{VekRead<VekMathPoint>(stream), VekRead<VekMathDirection>(stream), stream.ReadFinite("scale")};
}

void VekWrite(VekNoxStream& stream, const VekMathPlane& value) {
  VekWrite(stream, value.GetOrigin());
  VekWrite(stream, value.GetFirstDirection());
  VekWrite(stream, value.GetSecondDirection());
}

void VekRead(VekNoxStream& stream, VekMathPlane& value) {
  const auto origin = VekRead<VekMathPoint>(stream);
  const auto first = VekRead<VekMathDirection>(stream);
  const auto second = VekRead<VekMathDirection>(stream);
  // Both directions have passed the unit test by now, so their dot product is the cosine of the
  // angle between them, near 0 for a right angle.
  if (std::abs(first.Dot(second)) > kUnitTolerance) stream.Reject("the directions of a plane are not orthogonal");
  value = VekMathPlane::FromOrthonormal(origin, first, second);
}

void VekWrite(VekNoxStream& stream, const VekMathAxis& value) {
  VekWrite(stream, value.GetOrigin());
  VekWrite(stream, value.GetFirstDirection());
  VekWrite(stream, value.GetSecondDirection());
  VekWrite(stream, value.GetThirdDirection());
}

void VekRead(VekNoxStream& stream, VekMathAxis& value) {
  // Braces again keep the four reads in order. The third direction is read from the stream and not
  // derived from the other two.
  value = VekMathAxis{VekRead<VekMathPoint>(stream), VekRead<VekMathDirection>(stream),
                      VekRead<VekMathDirection>(stream), VekRead<VekMathDirection>(stream)};
}

void VekWrite(VekNoxStream& stream, const VekMathBox& value) { WriteValues(stream, value.GetLimits()); }

void VekRead(VekNoxStream& stream, VekMathBox& value) {
  // Spreads the six numbers over the constructor's parameters, so the order of GetLimits has to
  // match that of the parameters.
  value = std::make_from_tuple<VekMathBox>(ReadValues<6>(stream, "box"));
}

void VekWrite(VekNoxStream& stream, const VekMathBox2D& value) { WriteValues(stream, value.GetLimits()); }

void VekRead(VekNoxStream& stream, VekMathBox2D& value) {
  value = std::make_from_tuple<VekMathBox2D>(ReadValues<4>(stream, "box"));
}

void VekWrite(VekNoxStream& stream, const VekMathTransformation& value) {
  // Twelve numbers: the three matrix columns, then the translation.
  WriteValues(stream, value.GetCoefficients());
}

void VekRead(VekNoxStream& stream, VekMathTransformation& value) {
  value = VekMathTransformation::FromCoefficients(ReadValues<12>(stream, "transformation"));
}

void VekWrite(VekNoxStream& stream, const VekMathTransformation2D& value) {
  const VekMath2x2Matrix& m = value.GetMatrix();
  // Here the matrix goes row by row, followed by the vector. The reader names its six values in
  // the same order, and both must change together.
  WriteValues<6>(stream, {m(0, 0), m(0, 1), m(1, 0), m(1, 1), value.GetVector().x, value.GetVector().y});
}

void VekRead(VekNoxStream& stream, VekMathTransformation2D& value) {
  const auto [a11, a12, a21, a22, x, y] = ReadValues<6>(stream, "transformation");
  value = {{a11, a12, a21, a22}, {x, y}};
}
