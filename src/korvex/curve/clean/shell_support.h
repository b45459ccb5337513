#pragma once

#include <vek/freeform/improvement/localizer.h>

#include <memory>
#include <optional>

#include "curve/clean/extraction.h"

namespace korvex::clean {

/// The localizer that keeps the extracted p-curves on their faces.
std::unique_ptr<VekLocalizer2DFrom3D> PrepareLocalizer(const Context& context, const Extraction& extraction);

/// Whether every edge has a p-curve on a face of the shell; nothing when that cannot be told.
std::optional<bool> IsWireLocalizableOnShell(VekSoftwareConfiguration* configuration, const VekBody& shell,
                                             const VekWire& wire);

struct LayDownRequest {
  std::optional<double> tolerance = {};  ///< none leaves that of the lay-down operator
  bool tries_resolution_first = false;
};

struct LaidWire {
  VekBody* body = nullptr;  ///< null when the lay-down failed
  bool is_complete = false;
};

/// Lays a wire on the shell of the context.
LaidWire MakeBodyWirePoseOnShell(const Context& context, const VekBody& wire, const LayDownRequest& request,
                                 VekNoxJournalList& journal);

/// Whether the body is one domain that lies, at least in part, on the shell. If not, the reason is traced.
bool IsWireLaidOnShell(const VekBody* laid, const VekBody& shell);

/// Records that an edge on a p-curve, and its vertices, lie on a face, without cutting it at the face's borders.
void LinkToFace(VekEdge& edge, const VekCell& face);

}  // namespace korvex::clean
