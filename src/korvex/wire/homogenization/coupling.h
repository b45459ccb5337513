#pragma once

// Making the coupling, and asking it. Sections count from 0.

#include "wire/homogenization/workspace.h"

namespace korvex::homogenization {

/// Couples the sections by the planes of the frame that the options describe.
void CoupleByFrame(Workspace& space);
/// Couples them by length ratio, or by developable rulings, without any line yet.
void CoupleByImposedLines(Workspace& space);
void AdoptCoupling(Workspace& space, VekFrFCoupling* coupling);
/// Without a coupling, makes that of the ortho frame.
void RequireCoupling(Workspace& space);

/// Throws "TopOpIntLoftSectionHomogenization" when the coupling refuses the line.
void AddCouplingLine(Workspace& space, VekFrFCouplingLine line);

/// The place of a section at w, and the w of a place; nothing where the coupling has none or fails.
std::optional<VekFrFCCvParam> FindPlace(const Workspace& space, double w, int section);
std::optional<double> FindW(const Workspace& space, int section, const VekFrFCCvParam& place);
/// The same, throwing "TopOpInLoftOutsideProjection".
VekFrFCCvParam GetPlace(const Workspace& space, double w, int section);
double GetW(const Workspace& space, int section, const VekFrFCCvParam& place);
[[noreturn]] void ThrowOutsideProjection(const std::string& reason);

/// Whether two values of w are close, and are one point on the first section.
bool IdenticalParameters(const Workspace& space, double a, double b);

}  // namespace korvex::homogenization
