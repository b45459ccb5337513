#pragma once

#include <vek/base/stream.h>
#include <vek/math/point.h>
#include <vek/math/vector.h>

#include "silhouette/silhouette_impl.h"

namespace korvex::silhouette {

/// The operator's own block of a replay stream, field by field, as the newest version writes it.
struct SilhouetteRecord {
  static constexpr short kVersion = 6;
  /// The codes of `shadow_body`, and of `projection_body` for its screen body.
  enum StoredScreen : short { kNoScreen = 0, kScreenBody = 1, kScreenPlane = 2 };

  short view_mode = 0;      ///< a `ViewMode`
  short shadow_dim = -1;    ///< -1 never set, 1 wires, 2 faces
  VekMathPoint view_point;  ///< scaled on reading
  VekMathVector view_direction;
  short projection_body = 0;   ///< only in version 2: `kScreenBody` when the last input was a screen body
  short shadow_body = 0;       ///< a `StoredScreen`
  VekMathPoint screen_origin;  ///< scaled on reading
  VekMathVector screen_first, screen_second;
  short screen_view_side = 0;
  short selection_types = 0;
  short store_output_types = 0;

  static SilhouetteRecord Of(const SilhouetteSettings& settings);
};

/// Writes the block of the newest version, framed by its header.
void WriteSilhouetteRecord(VekNoxStream& stream, const SilhouetteRecord& record);

/// Reads a block that the header is already open for, after its version: the fields of that version, lengths
/// multiplied by `scale`. An older version's reversed side is turned round.
SilhouetteRecord ReadSilhouetteRecord(VekNoxStream& stream, short version, double scale);

}  // namespace korvex::silhouette
