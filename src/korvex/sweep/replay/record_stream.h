#pragma once

#include <optional>

#include "sweep/replay/record.h"

class VekNoxOutput;
class VekNoxStream;

namespace korvex::sweep {

void WriteRecord(VekNoxStream& stream, Record record);
/// Nothing for a version that never existed. `block_version` is the version that the replay gave to the loader.
std::optional<Record> ReadRecord(VekNoxStream& stream, VekGeoFactory& factory, short block_version);
void DumpRecord(VekNoxOutput& output, Record record);

}  // namespace korvex::sweep
