/*
 * Checks the text of a fixed-form IGES file and throws at the first fault; it builds no geometry.
 * The steps of Check lean on one another: records are sorted into sections, the delimiters are
 * found before any free-format parameter is read, and each directory entry is checked together
 * with its parameters. The entries leave their types and parameters in two vectors with a common
 * index. The last two steps use the pointers that were read, and refuse transformations or
 * geometry that lead back into themselves.
 */
#include "occt/files/iges_structure.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include <vek/base/text.h>

#include "occt/failure.h"

namespace vek::occt {
namespace {

constexpr size_t kRecordLength = 80;
constexpr size_t kFieldWidth = 8;
constexpr size_t kParameterWidth = 64;  // of a parameter record; its columns 66 to 72 point back to the entry
constexpr double kLargestNumber = 1e99;
// A letter's index here is also its section's place in `sections_` and its value in the scanner's
// enum, and the order is the one the file must keep. The three have to change together.
constexpr std::string_view kSections = "SGDPT";

struct Record {
  int line;  // in the file, from 1
  // A view into the text given to the scanner, which must outlive the records.
  std::string_view text;
};

// One record per line, of exactly 80 columns; a line may end with a carriage return, the last with nothing.
std::vector<Record> SplitRecords(std::string_view text) {
  std::vector<Record> records;
  int line = 0;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view record = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    ++line;
    if (!record.empty() && record.back() == '\r') record.remove_suffix(1);
    // Only a blank line at the very end is dropped. One with text after it goes on, to be refused
    // for its width here or for its blank section letter later.
    if (record.find_first_not_of(' ') == std::string_view::npos && text.empty()) break;  // a blank end
    if (record.size() != kRecordLength)
      RejectIges(VekText("line ", line, " has ", record.size(), " columns, not ", kRecordLength));
    records.push_back({line, record});
  }
  return records;
}

// A number in fixed columns, which may be blank (zero) and padded with blanks.
bool ReadField(std::string_view field, long long& value) {
  const size_t first = field.find_first_not_of(' ');
  if (first == std::string_view::npos) {
    value = 0;
    return true;
  }
  const size_t last = field.find_last_not_of(' ');
  field = field.substr(first, last - first + 1);
  // from_chars accepts a minus sign but no plus sign.
  if (field.front() == '+') field.remove_prefix(1);
  const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
  // The number must fill the field: `12 4` stops at the inner blank and fails.
  return error == std::errc() && end == field.data() + field.size();
}

// Good for one call of Check, because the sections, types and parameters are appended to members
// that are not cleared.
class IgesScanner {
 public:
  explicit IgesScanner(std::string_view text) : records_(SplitRecords(text)) {}

  void Check() {
    SplitSections();
    CheckTerminate();
    ReadDelimiters();
    ReadGlobal();
    // An entry takes two records; SplitSections has made sure that their number is even. All
    // entries must be through CheckEntry before the two checks below, which use their pointers as
    // indexes without testing the range of transformations again.
    const size_t entries = sections_[2].size() / 2;
    for (size_t entry = 0; entry < entries; ++entry) CheckEntry(entry);
    CheckTransformChains();
    CheckGeometryPointers();
  }

 private:
  enum { kStart, kGlobal, kDirectory, kParameter, kTerminate };

  // The sections follow one another in order, each record numbered from 1 within its own.
  void SplitSections() {
    if (records_.empty()) RejectIges("it is empty");
    size_t section = 0;
    for (const Record& record : records_) {
      // Column 73. The index is within the record because SplitRecords lets only records of 80
      // columns through.
      const char letter = record.text[72];
      if (letter == 'C' || letter == 'B')
        RejectIges("it is in the compressed or binary form, of which only the fixed form of 80 columns is read");
      const size_t kind = kSections.find(letter);
      if (kind == std::string_view::npos)
        RejectIges(VekText("line ", record.line, " belongs to no section: column 73 holds '", letter, "'"));
      // The same section may go on or a later one begin: G after S passes, G after D does not. A
      // section that is skipped altogether shows up as empty after the loop.
      if (kind < section) RejectIges(VekText("line ", record.line, " is out of the order of the sections"));
      section = kind;
      long long number = 0;
      // The number fills columns 74 to 80. The third record of a section must say 3, so a lost or
      // doubled line is noticed.
      if (!ReadField(record.text.substr(73), number) || number != static_cast<long long>(sections_[kind].size()) + 1)
        RejectIges(VekText("line ", record.line, " is out of sequence: it should be number ",
                           sections_[kind].size() + 1, " of its section"));
      sections_[kind].push_back(record);
    }
    for (size_t kind = 0; kind < kSections.size(); ++kind) {
      if (sections_[kind].empty()) RejectIges(VekText("its section ", kSections[kind], " is missing"));
    }
    if (sections_[kTerminate].size() != 1) RejectIges("it has more than one terminate record");
    if (sections_[kDirectory].size() % 2 != 0) RejectIges("its last directory entry is cut short");
  }

  void CheckTerminate() {
    const std::string_view counts = sections_[kTerminate].front().text;
    // Four fields of eight columns, each a letter and a count of seven digits. With 1, 4, 10 and 5
    // records they read `S      1G      4D     10P      5`.
    for (size_t kind = 0; kind < 4; ++kind) {
      const std::string_view field = counts.substr(kind * kFieldWidth, kFieldWidth);
      long long count = 0;
      if (field[0] != kSections[kind] || !ReadField(field.substr(1), count) ||
          count != static_cast<long long>(sections_[kind].size()))
        RejectIges(VekText("its terminate record does not count the ", sections_[kind].size(), " records of section ",
                           kSections[kind]));
    }
  }

  // Columns 1 to 72 of the global section: the first two parameters may give other delimiters than ',' and ';'.
  void ReadDelimiters() {
    // The records are joined first, since a parameter may run on from one to the next.
    for (const Record& record : sections_[kGlobal]) global_.append(record.text.substr(0, 72));
    size_t at = 0;
    // The first pass may set the parameter delimiter, the second the record delimiter. In
    // `1H,,1H;,` each pass takes three characters and then the comma that ends the parameter; in
    // `,,` both are left out and the defaults stay.
    for (char* delimiter : {&parameter_delimiter_, &record_delimiter_}) {
      while (at < global_.size() && global_[at] == ' ') ++at;
      if (at + 2 < global_.size() && global_[at] == '1' && global_[at + 1] == 'H') {
        *delimiter = global_[at + 2];
        at += 3;
      }
      while (at < global_.size() && global_[at] == ' ') ++at;
      if (at < global_.size() && (global_[at] == parameter_delimiter_ || global_[at] == record_delimiter_)) {
        if (global_[at] == record_delimiter_) return;
        ++at;
      } else {
        RejectIges("its global section does not begin with its delimiters");
      }
    }
    // ReadParameters splits at these characters. An equal pair could not tell the end of a
    // parameter from the end of the list, a digit would cut numbers apart, and a blank is skipped
    // as padding.
    if (parameter_delimiter_ == record_delimiter_ || std::isdigit(static_cast<unsigned char>(parameter_delimiter_)) ||
        std::isdigit(static_cast<unsigned char>(record_delimiter_)) || parameter_delimiter_ == ' ' ||
        record_delimiter_ == ' ')
      RejectIges("its delimiters cannot be told apart from its values");
  }

  void ReadGlobal() {
    size_t at = 0;
    // Starts again from the first parameter, now with the delimiters known. The values are not
    // needed; the call matters because it throws on a malformed one.
    ReadParameters(global_, at, "its global section");
  }

  // The free-format parameters from `at` up to the record delimiter, which must come before the end of `data`.
  std::vector<long long> ReadParameters(std::string_view data, size_t& at, const std::string& where) {
    std::vector<long long> integers;  // the integer parameters, a default counting as 0
    while (true) {
      while (at < data.size() && data[at] == ' ') ++at;
      const size_t start = at;
      while (at < data.size() && std::isdigit(static_cast<unsigned char>(data[at]))) ++at;
      // The length decides where a string ends, not a delimiter: `5HA,B;C` is one parameter, whose
      // comma and semicolon are plain text.
      if (at > start && at < data.size() && data[at] == 'H') {  // a string of the given length
        long long length = 0;
        std::from_chars(data.data() + start, data.data() + at, length);
        // A length too large for the variable leaves it at 0, so it is refused here too.
        if (length <= 0 || length > static_cast<long long>(data.size() - at - 1))
          RejectIges(VekText(where, " holds a string that runs past its end"));
        at += 1 + static_cast<size_t>(length);
        // A string keeps its place with a 0, so that the index of each later value is still its
        // parameter number.
        integers.push_back(0);
      } else {
        while (at < data.size() && data[at] != parameter_delimiter_ && data[at] != record_delimiter_) ++at;
        integers.push_back(ReadNumber(data.substr(start, at - start), where, integers.size() + 1));
      }
      while (at < data.size() && data[at] == ' ') ++at;
      if (at >= data.size()) RejectIges(VekText(where, " does not end with its delimiter '", record_delimiter_, "'"));
      // The list ends at the first record delimiter outside a string; what follows it in `data` is
      // not looked at.
      if (data[at++] == record_delimiter_) return integers;
      // Only a string can lead here, as other values are read up to a delimiter: in `3HABCD,` the
      // D follows where a delimiter belongs.
      if (data[at - 1] != parameter_delimiter_)
        RejectIges(VekText(where, " has no delimiter after parameter ", integers.size()));
    }
  }

  // An integer or a real (whose exponent may be written with D), or nothing. No value may stand for an unbounded one.
  long long ReadNumber(std::string_view token, const std::string& where, size_t index) {
    while (!token.empty() && token.back() == ' ') token.remove_suffix(1);
    if (token.empty()) return 0;
    if (token.front() == '+') token.remove_prefix(1);
    long long integer = 0;
    const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), integer);
    if (error == std::errc() && end == token.data() + token.size()) {
      if (std::llabs(integer) > largest_integer_)
        RejectIges(VekText(where, " holds the integer ", integer, " as parameter ", index,
                           ", larger than anything the file can count"));
      return integer;
    }
    // from_chars knows only E as the mark of an exponent, so `1.5D3` is read as `1.5E3`, which is
    // 1500.
    std::string real(token);
    std::ranges::replace(real, 'D', 'E');
    std::ranges::replace(real, 'd', 'e');
    double value = 0;
    const auto [real_end, real_error] = std::from_chars(real.data(), real.data() + real.size(), value);
    if (real_error != std::errc() || real_end != real.data() + real.size() || !std::isfinite(value) ||
        std::abs(value) > kLargestNumber)
      RejectIges(VekText(where, " holds '", token, "' as parameter ", index, ", which is not a number of a model"));
    // Only integers serve as pointers and counts, so a real needs no more than its place. Where a
    // pointer is required, this 0 is refused later.
    return 0;
  }

  // Entries count from 0 here, but are named in the file by the first of their two lines: entry 3
  // is directory entry 7.
  std::string EntryName(size_t entry) const { return VekText("directory entry ", 2 * entry + 1); }

  // `line` is 0 or 1 and `field` counts from 0 in steps of eight columns. Field(entry, 1, 2) reads
  // columns 17 to 24 of the second line, which a message calls field 13.
  long long Field(size_t entry, int line, int field) const {
    const std::string_view text = sections_[kDirectory][2 * entry + line].text;
    long long value = 0;
    if (!ReadField(text.substr(field * kFieldWidth, kFieldWidth), value) && field != 7)
      RejectIges(VekText(EntryName(entry), " holds no number in its field ", 10 * line + field + 1));
    return value;
  }

  // A pointer to an entry is the number of its first line.
  void RequirePointer(size_t entry, long long pointer, const char* what) const {
    const long long lines = static_cast<long long>(sections_[kDirectory].size());
    // With 10 directory lines, the pointers 1, 3, 5, 7 and 9 are good.
    if (pointer < 1 || pointer >= lines || pointer % 2 == 0)
      RejectIges(VekText(EntryName(entry), " points to ", pointer, " for its ", what, ", which is no entry"));
  }

  void CheckEntry(size_t entry) {
    const long long type = Field(entry, 0, 0);
    if (type <= 0 || Field(entry, 1, 0) != type)
      RejectIges(VekText(EntryName(entry), " does not give one entity type on its two lines"));
    // Negative values of these point to entries that define them; positive ones are values.
    const std::pair<int, const char*> signed_fields[] = {{2, "structure"}, {3, "line font"}, {4, "level"}};
    for (const auto& [field, what] : signed_fields) {
      if (const long long value = Field(entry, 0, field); value < 0) RequirePointer(entry, -value, what);
    }
    if (const long long color = Field(entry, 1, 2); color < 0) RequirePointer(entry, -color, "color");
    // Positive values of these point to entries, 0 to none.
    const std::pair<int, const char*> pointer_fields[] = {{5, "view"}, {6, "transformation"}, {7, "label display"}};
    for (const auto& [field, what] : pointer_fields) {
      const long long value = Field(entry, 0, field);
      if (value < 0) RejectIges(VekText(EntryName(entry), " gives a negative ", what));
      if (value > 0) RequirePointer(entry, value, what);
    }
    // Read only so that Field refuses what is not a number.
    for (const int field : {1, 3, 4}) Field(entry, 1, field);

    const long long first = Field(entry, 0, 1), count = Field(entry, 1, 3);
    const long long records = static_cast<long long>(sections_[kParameter].size());
    // Of 10 records, first 9 and count 2 fit, as 10 - 9 + 1 is 2; a count of 3 is refused. This
    // must come before the loop, which uses `k - 1` as an index.
    if (first < 1 || count < 1 || first > records || count > records - first + 1)
      RejectIges(
          VekText(EntryName(entry), " gives parameter records ", first, " to ", first + count - 1, " of ", records));
    std::string data;
    for (long long k = first; k < first + count; ++k) {
      const Record& record = sections_[kParameter][k - 1];
      long long back = 0;
      // Each parameter record names its entry in columns 66 to 72, so two entries cannot claim the
      // same record.
      if (!ReadField(record.text.substr(65, 7), back) || back != 2 * static_cast<long long>(entry) + 1)
        RejectIges(VekText("parameter record ", k, " belongs to entry ", back, ", not to ", EntryName(entry)));
      data.append(record.text.substr(0, kParameterWidth));
    }
    size_t at = 0;
    std::vector<long long> parameters = ReadParameters(data, at, VekText("the parameters of ", EntryName(entry)));
    // There is a first element even for an empty list, because an empty parameter adds a 0.
    if (parameters.front() != type)
      RejectIges(VekText("the parameters of ", EntryName(entry), " are not those of an entity of type ", type));
    types_.push_back(type);
    parameters_.push_back(std::move(parameters));
  }

  // The pointers among the parameters of the curves and surfaces that the translator builds from others, with the
  // kinds of entity that they must lead to. It follows them unchecked, and recursively.
  void CheckGeometryPointers() const {
    std::vector<std::vector<size_t>> leads(types_.size());
    for (size_t entry = 0; entry < types_.size(); ++entry) {
      const std::vector<long long>& values = parameters_[entry];  // values[k] is parameter k, the type being 0
      // Parameters left off at the end count as 0, which an optional pointer may be and a required
      // one may not.
      const auto value = [&](size_t k) { return k < values.size() ? values[k] : 0; };
      const auto lead = [&](size_t k, Kind kind, bool optional) {
        const long long pointer = value(k);
        if (pointer == 0 && optional) return;
        if (pointer < 1 || pointer % 2 == 0 || pointer >= 2 * static_cast<long long>(types_.size()))
          RejectIges(VekText("parameter ", k, " of ", EntryName(entry), " points to ", pointer, ", which is no entry"));
        // Turns a line number into an index: 7 gives entry 3.
        const size_t target = static_cast<size_t>(pointer - 1) / 2;
        if (!IsOfKind(types_[target], kind))
          RejectIges(VekText("parameter ", k, " of ", EntryName(entry), " points to ", EntryName(target), ", of type ",
                             types_[target], ", which is not a ",
                             kind == Kind::kCurve     ? "curve"
                             : kind == Kind::kSurface ? "surface"
                                                      : "curve on a surface"));
        leads[entry].push_back(target);
      };
      const auto count = [&](size_t k) {
        const long long n = value(k);
        // Bounds the loops over members. A count that is only slightly too high passes, but then a
        // required pointer is read past the end as 0 and refused.
        if (n < 0 || n > static_cast<long long>(values.size()))
          RejectIges(VekText("parameter ", k, " of ", EntryName(entry), " counts ", n, " members that it lacks"));
        return static_cast<size_t>(n);
      };
      // The numbers given to `lead` are parameter positions, which differ by entity type. A type
      // without a case has no leads and ends a path.
      switch (types_[entry]) {
        case 102:  // composite curve
          // Parameter 1 is the count and the members follow: a count of 3 reads parameters 2, 3
          // and 4.
          for (size_t k = 0, n = count(1); k < n; ++k) lead(2 + k, Kind::kCurve, false);
          break;
        case 118:  // ruled surface
        case 120:  // surface of revolution, about a line
          lead(1, Kind::kCurve, false);
          lead(2, Kind::kCurve, false);
          break;
        case 122:  // tabulated cylinder
        case 130:  // offset curve
          lead(1, Kind::kCurve, false);
          break;
        case 140:  // offset surface
          lead(5, Kind::kSurface, false);
          break;
        case 142:  // curve on a surface
          lead(2, Kind::kSurface, false);
          lead(3, Kind::kCurve, true);
          lead(4, Kind::kCurve, true);
          break;
        case 144: {  // trimmed surface
          lead(1, Kind::kSurface, false);
          lead(4, Kind::kBoundary, true);
          // Parameter 4 is the outer boundary, which may be absent, and the inner ones start at 5:
          // a count of 2 reads parameters 5 and 6.
          for (size_t k = 0, n = count(3); k < n; ++k) lead(5 + k, Kind::kBoundary, false);
          break;
        }
        default:
          break;
      }
    }
    // Members may be shared, but no entity may be built of itself.
    enum : char { kUnseen, kOnPath, kSound };
    // A depth-first walk with its own stack, so that a long chain in the file cannot exhaust the
    // call stack. An entry goes from unseen to on the path to sound and is entered once.
    std::vector<char> state(types_.size(), kUnseen);
    std::vector<std::pair<size_t, size_t>> path;  // an entry, and the next of its leads to follow
    for (size_t start = 0; start < types_.size(); ++start) {
      if (state[start] != kUnseen) continue;
      path.emplace_back(start, 0);
      state[start] = kOnPath;
      while (!path.empty()) {
        // These refer into `path` and die when it grows or shrinks. That is why `next` is advanced
        // before an entry is added, and `entry` marked before its own is removed.
        auto& [entry, next] = path.back();
        if (next == leads[entry].size()) {
          state[entry] = kSound;
          path.pop_back();
          continue;
        }
        const size_t target = leads[entry][next++];
        // If A leads to B and B to A, A is still on the path when B is followed. A member shared
        // by two parents is already sound by the second visit, and passes.
        if (state[target] == kOnPath)
          RejectIges(VekText(EntryName(target), " is built, through its members, of itself"));
        if (state[target] == kSound) continue;
        state[target] = kOnPath;
        path.emplace_back(target, 0);
      }
    }
  }

  // An entity's transformation may itself be transformed, but not in a loop.
  void CheckTransformChains() const {
    const size_t entries = sections_[kDirectory].size() / 2;
    enum : char { kUnseen, kOnChain, kSound };
    std::vector<char> state(entries, kUnseen);
    std::vector<size_t> chain;
    for (size_t start = 0; start < entries; ++start) {
      chain.clear();
      // An entry has at most one transformation, so a plain walk will do. It stops at an entry
      // without one, or at one that an earlier walk has proved sound.
      for (size_t entry = start; state[entry] == kUnseen;) {
        state[entry] = kOnChain;
        chain.push_back(entry);
        const long long next = Field(entry, 0, 6);
        if (next <= 0) break;
        entry = static_cast<size_t>(next - 1) / 2;
        // Tested here because the loop's own condition would end the walk quietly at such an
        // entry. One that points to itself is caught on the first step.
        if (state[entry] == kOnChain)
          RejectIges(VekText("the transformations of ", EntryName(entry), " lead back into themselves"));
      }
      // Nothing stays on a chain after its walk, so a later walk that meets that mark has met
      // itself.
      for (const size_t entry : chain) state[entry] = kSound;
    }
  }

  std::vector<Record> records_;
  std::vector<Record> sections_[5];
  enum class Kind { kCurve, kSurface, kBoundary };

  // A trimmed surface, 144, is in neither list, so it cannot be the basis of an offset or of
  // another trimmed surface.
  static bool IsOfKind(long long type, Kind kind) {
    static constexpr long long kCurves[] = {100, 102, 104, 106, 110, 112, 126, 130};
    static constexpr long long kSurfaces[] = {108, 114, 118, 120, 122, 128, 140, 190, 192, 194, 196, 198};
    if (kind == Kind::kBoundary) return type == 142;
    if (kind == Kind::kCurve) return std::ranges::find(kCurves, type) != std::end(kCurves);
    return std::ranges::find(kSurfaces, type) != std::end(kSurfaces);
  }

  // Both are indexed by entry and filled together by CheckEntry, in directory order.
  std::vector<long long> types_;
  std::vector<std::vector<long long>> parameters_;
  std::string global_;
  char parameter_delimiter_ = ',', record_delimiter_ = ';';
  // The number of characters in the records: 100 records give 8000. It is computed from
  // `records_`, which must therefore be declared before it.
  long long largest_integer_ = static_cast<long long>(records_.size()) * kRecordLength;
};

}  // namespace

void RejectIges(const std::string& reason) { FailBadFile("not a sound IGES file: " + reason); }

// Returns only if the whole text passes. The scanner ends with this statement, so its views do not
// outlast `text`.
void RequireSoundIgesStructure(std::string_view text) { IgesScanner(text).Check(); }

}  // namespace vek::occt
