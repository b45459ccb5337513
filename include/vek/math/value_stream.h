/*
 * Saves and restores the math value types through a `VekNoxStream`, one overload per type, so the
 * static type of the argument picks the format. Writers take the value by const reference, and
 * readers fill an object that the caller owns. The template at the end wraps the readers for
 * callers that want the value returned.
 */
#pragma once

#include <vek/base/export.h>
#include <vek/math/fwd.h>

// The declaration is enough here, since the stream is only ever passed on by reference.
class VekNoxStream;

// The value types in a stream. They come back bit for bit. A reader rejects what is not finite, a direction that is
// not of unit length and a plane whose directions are not orthogonal.

VEK_API void VekWrite(VekNoxStream& stream, const VekMathInterval& value);
VEK_API void VekWrite(VekNoxStream& stream, const VekMathPoint& value);
// Also takes both a vector and a `VekMathDirection`, which binds as its base; the mark that a
// direction came from a null vector is therefore out of this overload's reach.
VEK_API void VekWrite(VekNoxStream& stream, const VekMathVector& value);
VEK_API void VekWrite(VekNoxStream& stream, const VekMathPoint2D& value);
VEK_API void VekWrite(VekNoxStream& stream, const VekMathVector2D& value);
VEK_API void VekWrite(VekNoxStream& stream, const VekMath3x3Matrix& value);
VEK_API void VekWrite(VekNoxStream& stream, const VekMathLine& value);
VEK_API void VekWrite(VekNoxStream& stream, const VekMathPlane& value);
VEK_API void VekWrite(VekNoxStream& stream, const VekMathAxis& value);
VEK_API void VekWrite(VekNoxStream& stream, const VekMathBox& value);
VEK_API void VekWrite(VekNoxStream& stream, const VekMathBox2D& value);
VEK_API void VekWrite(VekNoxStream& stream, const VekMathTransformation& value);
VEK_API void VekWrite(VekNoxStream& stream, const VekMathTransformation2D& value);

VEK_API void VekRead(VekNoxStream& stream, VekMathInterval& value);
VEK_API void VekRead(VekNoxStream& stream, VekMathPoint& value);
VEK_API void VekRead(VekNoxStream& stream, VekMathVector& value);
// Needs its own overload although writing does not: a direction would otherwise bind to
// `VekMathVector&` and be filled without the unit-length check.
VEK_API void VekRead(VekNoxStream& stream, VekMathDirection& value);
VEK_API void VekRead(VekNoxStream& stream, VekMathPoint2D& value);
VEK_API void VekRead(VekNoxStream& stream, VekMathVector2D& value);
// Separate from the `VekMathVector2D` reader for the same reason.
VEK_API void VekRead(VekNoxStream& stream, VekMathDirection2D& value);
VEK_API void VekRead(VekNoxStream& stream, VekMath3x3Matrix& value);
VEK_API void VekRead(VekNoxStream& stream, VekMathLine& value);
VEK_API void VekRead(VekNoxStream& stream, VekMathPlane& value);
VEK_API void VekRead(VekNoxStream& stream, VekMathAxis& value);
VEK_API void VekRead(VekNoxStream& stream, VekMathBox& value);
VEK_API void VekRead(VekNoxStream& stream, VekMathBox2D& value);
VEK_API void VekRead(VekNoxStream& stream, VekMathTransformation& value);
VEK_API void VekRead(VekNoxStream& stream, VekMathTransformation2D& value);

/// `const auto center = VekRead<VekMathPoint>(stream);`
template <class Value>
Value VekRead(VekNoxStream& stream) {
  // `Value` must be default constructible; a direction, for example, starts as (1, 0, 0) until the
  // reader fills it.
  Value value;
  // Two arguments select an overload above, never this one-parameter template, so there is no
  // recursion.
  VekRead(stream, value);
  return value;
}
