#pragma once

#include <vek/base/error.h>
#include <vek/topology/fwd.h>
#include <vek/topology/operator/top_data.h>

#include <span>

class VekTopOperator;

namespace korvex::sweep {

struct RunData;

/// How many consecutive domains of a swept body come from one wire of its guide: as many as the profile has, if that
/// divides their number. The profile may be null.
int ChooseGroupSize(const VekBody& swept, const VekBody* profile);

/// Closes each group of consecutive shells into a volume, and puts the union of these in the place of `body`. An error
/// is returned, not thrown, and leaves `body` and the journal as they were.
VekRef<VekError> CloseTwistReductionToVolume(const VekTopOperator& op, const VekTopData& top_data, int group_size,
                                             VekRef<VekBody>& body);

/// A new body of the same shells less these faces; without any face, the body itself.
VekBody& RebuildBodyWithoutFaces(VekBody& body, std::span<VekFace* const> faces);

/// The union of the stretches of `swept` as solids. When that fails it warns, and returns `swept`.
VekBody& LocalBooleanTwistReduction(RunData& run, VekBody& swept);

/// A debugging aid: leaves in the factory, beside `swept`, a body without the faces on twisted surfaces.
void RemoveTwistedSurfaces(RunData& run, VekBody& swept);

}  // namespace korvex::sweep
