#pragma once

#include <korvex/services/korvex_factory.h>
#include <vek/base/fields.h>
#include <vek/base/stream.h>

// The block of its own that a recordable operator writes after the common part of its replay stream: "iVersion", then
// its fields, within a header. The loader opens and closes the header around the reading.

namespace korvex::services {

/// What an operator of this library answers to `IsRecordable`.
inline VekRef<VekExtNoxReplay> RecordAs(short record_version, short& level, short& version) {
  level = 1;
  version = record_version;
  return VekMakeRef<VekKorvexFactory>();
}

/// Opens the operator's own block and writes its version; the caller writes the fields and closes the header.
inline void OpenOwnBlock(VekNoxStream& stream, short block_version) {
  stream.OpenWriteStreamHeader();
  stream.WriteShort(block_version, "iVersion");
}

/// `visit(fields)` lists the fields to a VekFieldWriter.
template <class Visit>
void WriteOwnBlock(VekNoxStream& stream, short block_version, Visit&& visit) {
  OpenOwnBlock(stream, block_version);
  VekFieldWriter fields(stream);
  visit(fields);
  stream.CloseWriteStreamHeader();
}

/// Returns the version read; `visit(fields, version)` lists the fields to a VekFieldReader when the version is one
/// from 1 to `newest`, and nothing more is read otherwise.
template <class Visit>
short ReadOwnBlock(VekNoxStream& stream, short newest, Visit&& visit) {
  const short version = stream.ReadShort("iVersion");
  if (version < 1 || version > newest) return version;
  VekFieldReader fields(stream);
  visit(fields, version);
  return version;
}

}  // namespace korvex::services
