#include "sweep/replay/record_stream.h"

#include <cmath>

#include "services/traced_fields.h"
#include "sweep/core/law_dump.h"
#include "sweep/replay/record_fields.h"
#include "sweep/replay/solver_block.h"

namespace korvex::sweep {
namespace {

/// Refuses a value that the reader would refuse, so that a run is never recorded in a form that cannot be replayed.
struct Writer : services::TracedWriter {
  using TracedFields::TracedFields;

  void Double(const char* label, double value) {
    if (!std::isfinite(value)) Refuse(label);
    TracedFields::Double(label, value);
  }
  template <class T>
  void Value(const char* label, T& value) {
    VekNoxStream written;
    VekWrite(written, value);
    VekNoxStream reading(written.GetBytes());
    T read{};
    if (VekCatch([&] { VekRead(reading, read); })) Refuse(label);
    TracedFields::Value(label, value);
  }
  void Solver(Record& record) { WriteSolverBlock(*this, *record.solver); }

 private:
  [[noreturn]] static void Refuse(const char* label) {
    VekThrow<VekStreamError>("ReplayNotRecordable",
                             VekText("the sweep's ", label, " is not a finite number and cannot be recorded"));
  }
};

struct Reader : services::TracedReader {
  Reader(VekNoxStream& stream, VekGeoFactory& target) : TracedFields(stream), factory(target) {}
  void Solver(Record& record) { ReadSolverBlock(*this, factory, record); }

  VekGeoFactory& factory;
};

struct Dumper : VekFieldDumper {
  using VekFieldDumper::VekFieldDumper;

  void Object(const char* label, const VekGeometry* object) {
    GetOutput() << label << " = " << (object ? object->GetPersistentTag() : 0);
    if (const VekLaw* law = VekCast<VekLaw>(object)) DumpLawSampleValues(GetOutput(), *law);
    GetOutput() << '\n';
  }
  void Value(const char* label, const auto& value) { String(label, services::DescribeValue(value)); }
  void Solver(Record& record) { String("SolverId", *record.solver->GetOperatorId()); }
};

}  // namespace

void WriteRecord(VekNoxStream& stream, Record record) {
  VekNoxOutput::GetOut() << "------- WriteInput data for sweep operator\n";
  Writer fields(stream);
  stream.OpenWriteStreamHeader();
  fields.Short("iVersion", record.version);
  RecordLayout(fields, record, kRecordVersion).Visit();
  stream.CloseWriteStreamHeader();
}

std::optional<Record> ReadRecord(VekNoxStream& stream, VekGeoFactory& factory, short block_version) {
  Reader fields(stream, factory);
  Record record;
  stream.OpenReadStreamHeader();
  fields.Short("iVersion", record.version);
  if (record.version <= 0) return std::nullopt;
  services::ReportNewerStream("VekLoadFrFTopologicalSweep", record.version, kRecordVersion);
  RecordLayout(fields, record, block_version).Visit();
  stream.CloseReadStreamHeader();
  return record;
}

void DumpRecord(VekNoxOutput& output, Record record) {
  Dumper fields(output);
  RecordLayout(fields, record, kRecordVersion).Visit();
}

}  // namespace korvex::sweep
