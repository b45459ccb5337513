/*
 * Tests that what is written to a stream reads back equal and that damaged bytes are refused.
 * VisitFields names the fields of Options once, and the writer, the reader and the dumper each
 * walk that list; Written and Read wrap it in a header.
 */
#include <vek/base/fields.h>
#include <vek/base/stream.h>

#include <limits>

#include "kit/errors.h"

namespace {

enum class Mode : short { kOff, kOn };

struct Options {
  Mode mode = Mode::kOff;
  bool closed = false;
  double tolerance = 0;
  std::string name;
  std::vector<double> cuts;

  bool operator==(const Options&) const = default;
};

// The order here is the order in the bytes. The options bind as const for writing and dumping and
// as mutable for reading.
void VisitFields(auto fields, auto& options) {
  fields.Short("Mode", options.mode);
  fields.Long("Closed", options.closed);
  fields.Double("Tolerance", options.tolerance);
  fields.String("Name", options.name);
  fields.DoubleList("Cuts", options.cuts);
}

const Options kOptions = {Mode::kOn, true, 0.001, "guide", {0.25, 0.5}};

std::string Written(const Options& options) {
  VekNoxStream stream;
  stream.OpenWriteStreamHeader();
  VisitFields(VekFieldWriter(stream), options);
  stream.CloseWriteStreamHeader();
  return stream.GetBytes();
}

Options Read(std::string bytes) {
  VekNoxStream stream(std::move(bytes));
  Options options;
  stream.OpenReadStreamHeader();
  VisitFields(VekFieldReader(stream), options);
  stream.CloseReadStreamHeader();
  return options;
}

TEST(StreamTest, OneFieldListServesWriterReaderAndDump) {
  EXPECT_EQ(Read(Written(kOptions)), kOptions);
  EXPECT_EQ(Read(Written({})), Options{});
  std::string text;
  VekNoxOutput dump(text);
  VisitFields(VekFieldDumper(dump), kOptions);
  EXPECT_EQ(text, "Mode = 1\nClosed = 1\nTolerance = 0.001\nName = guide\nCuts = 0.25 0.5\n");
}

TEST(StreamTest, HeadersNestConfineReadsAndSkipWhatIsUnread) {
  VekNoxStream out;
  out.OpenWriteStreamHeader(3);
  out.OpenWriteStreamHeader();
  out.WriteShort(1, "written label");
  out.CloseWriteStreamHeader();
  out.WriteShort(2);
  out.WriteDouble(9);
  out.CloseWriteStreamHeader();
  out.WriteLong(7);

  VekNoxStream in(out.GetBytes());
  EXPECT_EQ(in.OpenReadStreamHeader(), 3);
  in.OpenReadStreamHeader();
  // The label differs from the written one, and the value is still read: labels are not compared.
  EXPECT_EQ(in.ReadShort("another label"), 1);
  // The inner header held one short, so a second read must not run on into the outer one.
  EXPECT_THAT([&] { in.ReadShort(); }, ThrowsKey("StreamDamaged"));
  in.CloseReadStreamHeader();
  EXPECT_THAT([&] { in.ReadLong(); }, ThrowsKey("StreamDamaged"));
  // Closing skips the unread short and double, which puts the 7 next.
  in.CloseReadStreamHeader();
  EXPECT_EQ(in.ReadLong(), 7);
  EXPECT_TRUE(in.IsAtEnd());
}

TEST(StreamTest, DamageIsAKernelError) {
  const std::string bytes = Written(kOptions);
  // Each proper prefix is tried, from no bytes to all but the last, so no cut may pass for a
  // shorter record.
  for (std::size_t size = 0; size < bytes.size(); ++size) {
    EXPECT_THAT([&] { Read(bytes.substr(0, size)); }, ThrowsKey("StreamDamaged")) << size;
  }
  // Two doubles follow, so the counts are negative, one too many and far too many.
  for (const int count : {-1, 3, std::numeric_limits<int>::max()}) {
    VekNoxStream out;
    out.WriteLong(count);
    out.WriteDoubles(kOptions.cuts);
    VekNoxStream in(out.GetBytes());
    EXPECT_THAT([&] { in.ReadDoubles(in.ReadLong()); }, ThrowsKey("StreamDamaged")) << count;
  }
  Options not_finite;
  not_finite.tolerance = std::numeric_limits<double>::quiet_NaN();
  // Writing and reading both run inside the check, so either may be the one that refuses the NaN.
  EXPECT_THAT([&] { Read(Written(not_finite)); }, ThrowsKey("StreamDamaged"));
}

}  // namespace
