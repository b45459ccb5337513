/*
 * Checks the raw text of a STEP file before OCCT parses it, and maps each entity number to its
 * type. One pass over the characters records every entity with its references, its count of
 * numbers and whether it holds an empty list. Only then are the references followed, since an
 * entity may refer to one defined further down. That walk finds missing entities and endless
 * chains, and settles from the bottom up whether geometry lies in the plane or in space. The type
 * map also serves to word later errors about single entities.
 */
#include "occt/files/step_structure.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <unordered_map>
#include <utility>
#include <vector>

#include <vek/base/text.h>

#include "occt/failure.h"

namespace vek::occt {
namespace {

constexpr int kMaxNesting = 64;
// Bounds the recursion of Depth as well as the file, and so is also what stops a cycle.
constexpr int kMaxReferenceDepth = 1000;
constexpr double kLargestNumber = 1e9;
// From here on, a number outside points and sizes passes as an unbounded limit: 2e100 is accepted
// as a trimming parameter but not as the radius of a CIRCLE, while 5e9 is rejected in both.
constexpr double kInfiniteLimit = 1e99;

bool IsOneOf(std::string_view type, std::initializer_list<std::string_view> types) {
  return std::ranges::find(types, type) != types.end();
}

// Each number of these is a length or an angle: none may stand for an unbounded limit.
bool HoldsSizes(std::string_view type) {
  return IsOneOf(type, {"CIRCLE", "ELLIPSE", "HYPERBOLA", "PARABOLA", "CYLINDRICAL_SURFACE", "CONICAL_SURFACE",
                        "SPHERICAL_SURFACE", "TOROIDAL_SURFACE", "DEGENERATE_TOROIDAL_SURFACE"});
}

// The lists of these hold at least one member; the translator reads past the end of an empty one.
bool NeedsMembers(std::string_view type) {
  return IsOneOf(type, {"EDGE_LOOP",
                        "POLY_LOOP",
                        "ORIENTED_PATH",
                        "PATH",
                        "OPEN_SHELL",
                        "CLOSED_SHELL",
                        "ORIENTED_CLOSED_SHELL",
                        "CONNECTED_FACE_SET",
                        "ADVANCED_FACE",
                        "FACE_SURFACE",
                        "FACE",
                        "POLYLINE",
                        "COMPOSITE_CURVE",
                        "B_SPLINE_CURVE_WITH_KNOTS",
                        "B_SPLINE_SURFACE_WITH_KNOTS",
                        "B_SPLINE_CURVE",
                        "B_SPLINE_SURFACE",
                        "BEZIER_CURVE",
                        "BEZIER_SURFACE",
                        "BREP_WITH_VOIDS",
                        "SHELL_BASED_SURFACE_MODEL",
                        "GEOMETRIC_CURVE_SET",
                        "GEOMETRIC_SET"});
}

// "entity #12, an EDGE_LOOP,"
std::string NameOf(int id, std::string_view type) {
  // The type is empty when it is unknown, and the name then has no trailing comma.
  if (type.empty()) return VekText("entity #", id);
  const bool vowel = std::string_view("AEIOU").find(type.front()) != std::string_view::npos;
  return VekText("entity #", id, vowel ? ", an " : ", a ", type, ",");
}

bool IsCurve(std::string_view type) {
  // The substring covers names such as TRIMMED_CURVE and B_SPLINE_CURVE_WITH_KNOTS; the list adds
  // the curves whose names lack the word.
  return type.find("CURVE") != std::string_view::npos ||
         IsOneOf(type, {"LINE", "POLYLINE", "CIRCLE", "ELLIPSE", "HYPERBOLA", "PARABOLA"});
}

// Consumes its text once, so an instance serves a single call of Check. The types it records are
// views into that text, which must outlive the scan.
class StepScanner {
 public:
  explicit StepScanner(std::string_view text) : rest_(text) {}

  StepEntityTypes Check() {
    while (!rest_.empty() && !ended_) ReadToken();
    if (!ended_) RejectStep("it ends too early");
    // Goes by order_ rather than the hash map, so that the fault reported is the first in the
    // file.
    for (const int id : order_) {
      const Entity& entity = entities_.at(id);
      if (entity.has_empty_list && NeedsMembers(entity.type))
        RejectStep(NameOf(id, entity.type) + " has an empty list");
    }
    // Every entity is a starting point, so those that nothing refers to are checked too.
    for (const int id : order_) Depth(id, 0);
    StepEntityTypes types;
    for (const auto& [id, entity] : entities_) types.emplace(id, entity.type);
    return types;
  }

 private:
  struct Entity {
    std::string_view type;  // of a complex entity, the first
    std::vector<int> references;
    // Numeric values only; the digits of names, references and strings are not counted.
    int numbers = 0;
    bool is_in_plane = false, is_in_space = false;  // by the points and directions beneath it
    int depth = 0;                                  // 0 until measured
    bool has_empty_list = false;
  };

  bool Skip(std::string_view word) {
    if (!rest_.starts_with(word)) return false;
    rest_.remove_prefix(word.size());
    return true;
  }

  void SkipPast(std::string_view word) {
    const size_t start = rest_.find(word);
    if (start == std::string_view::npos) RejectStep("it ends too early");
    rest_.remove_prefix(start + word.size());
  }

  void SkipWhile(auto belongs) {
    while (!rest_.empty() && belongs(static_cast<unsigned char>(rest_.front()))) rest_.remove_prefix(1);
  }

  template <class Number>
  Number ReadNumber() {
    Number value{};
    const auto [end, error] = std::from_chars(rest_.data(), rest_.data() + rest_.size(), value);
    // A value out of range fails as well, for example an entity number too large for an int.
    if (error != std::errc()) RejectStep("a number is malformed");
    rest_.remove_prefix(end - rest_.data());
    return value;
  }

  void ReadEntityNumber() {
    const int id = ReadNumber<int>();
    // Inside an entity a # number is a reference; outside, it opens a new entity.
    if (current_) return current_->references.push_back(id);
    const auto [place, is_new] = entities_.try_emplace(id);
    if (!is_new) RejectStep("entity #" + std::to_string(id) + " is defined twice");
    // The pointer stays valid while more entities are added, since an unordered_map does not move
    // its elements.
    current_ = &place->second;
    current_id_ = id;
    order_.push_back(id);
  }

  // In "#12=EDGE_LOOP('',());" the number opens entity 12, the first word becomes its type, the
  // string is skipped, the inner ")" right after "(" marks an empty list, and ";" closes the
  // entity.
  void ReadToken() {
    const unsigned char next = rest_.front();
    // Comments are skipped before previous_ changes, so a list that holds only a comment still
    // counts as empty.
    if (Skip("/*")) return SkipPast("*/");
    // Blanks leave previous_ alone, so "( )" is seen as empty too.
    const unsigned char previous = std::exchange(previous_, std::isspace(next) ? previous_ : next);
    // A doubled quote inside a string needs no special case: 'it''s' is read as two strings in a
    // row.
    if (Skip("'")) return SkipPast("'");
    if (Skip("#")) return ReadEntityNumber();
    if (std::isdigit(next)) {
      const double value = ReadNumber<double>();
      if (current_) ++current_->numbers;
      // Points and radii bound the model; elsewhere a huge number may stand for an unbounded limit.
      const bool is_coordinate = current_ && current_->type == "CARTESIAN_POINT";
      const bool is_size = current_ && HoldsSizes(current_->type);
      // A minus sign was consumed earlier as punctuation, so the value is a magnitude and the
      // limit holds on both sides of zero.
      if (value > kLargestNumber && (is_coordinate || is_size || value < kInfiniteLimit)) {
        RejectStep(VekText(EntityName(),
                           is_coordinate ? " has a coordinate of "
                           : is_size     ? " has a size of "
                                         : " holds the number ",
                           value, ", beyond the largest size of a model, ", kLargestNumber));
      }
    } else if (Skip("END-ISO-10303-21;")) {
      // Tested ahead of ordinary words because it also starts with a letter. Whatever follows it
      // is not read.
      ended_ = true;
    } else if (std::isalpha(next)) {
      const std::string_view word = rest_;
      // Digits within a word are consumed with it, so AXIS2_PLACEMENT_3D adds nothing to the count
      // of numbers.
      SkipWhile([](unsigned char c) { return std::isalnum(c) || c == '_'; });
      // Only the first word of an entity is its type; later ones are enumeration values or further
      // parts of a complex entity.
      if (current_ && current_->type.empty()) current_->type = word.substr(0, word.size() - rest_.size());
    } else {
      ReadPunctuation(next, previous);
    }
  }

  void ReadPunctuation(char mark, unsigned char previous) {
    rest_.remove_prefix(1);
    if (mark == ')' && previous == '(' && current_) current_->has_empty_list = true;
    nesting_ += (mark == '(') - (mark == ')');
    // A semicolon within open brackets is rejected at once; those in strings and comments do not
    // get here.
    if (nesting_ < 0 || nesting_ > kMaxNesting || (mark == ';' && nesting_ != 0))
      RejectStep("its brackets do not match");
    if (mark == ';') current_ = nullptr;
  }

  // The translator goes on with a null where it meets geometry of the plane in space, or the other way round.
  bool SettleDimension(Entity& entity) const {
    if (IsOneOf(entity.type, {"CARTESIAN_POINT", "DIRECTION"})) {
      (entity.numbers == 2 ? entity.is_in_plane : entity.is_in_space) = true;
      // (0.,1.) lies in the plane and (0.,0.,1.) in space; any other count of numbers is an error.
      return entity.numbers == 2 || entity.numbers == 3;
    }
    // Depth has already found and settled every reference, so the lookups succeed and the flags
    // are final.
    for (const int reference : entity.references) {
      entity.is_in_plane |= entities_.at(reference).is_in_plane;
      entity.is_in_space |= entities_.at(reference).is_in_space;
    }
    if (entity.type == "DEFINITIONAL_REPRESENTATION") {
      // A curve in the parameter plane of a surface belongs here. Clearing the flag keeps the
      // edges and faces above from being taken for plane geometry.
      entity.is_in_plane = false;
      return !entity.is_in_space && !entity.references.empty() && IsCurve(entities_.at(entity.references.front()).type);
    }
    if (entity.type == "VERTEX_POINT") {
      // Here is_in_space can only have come from a reference, so when it is set the list is not
      // empty and front() is valid.
      return entity.is_in_space && entities_.at(entity.references.front()).type == "CARTESIAN_POINT";
    }
    return !entity.is_in_plane ||
           !IsOneOf(entity.type, {"EDGE_CURVE", "ADVANCED_FACE", "FACE_SURFACE", "AXIS2_PLACEMENT_3D"});
  }

  // The longest chain of references from an entity; a cycle makes it exceed every bound.
  int Depth(int id, int above) {
    const auto place = entities_.find(id);
    if (place == entities_.end()) RejectStep("entity #" + std::to_string(id) + " is missing");
    Entity& entity = place->second;
    // In a cycle each entity still has depth 0 while above grows by one a step, until it passes
    // the limit. For an entity already measured, its stored depth is added instead of walking it
    // again.
    if (above + entity.depth > kMaxReferenceDepth) RejectStep("its entities refer to each other without end");
    if (entity.depth == 0) {
      int below = 0;
      for (const int reference : entity.references) below = std::max(below, Depth(reference, above + 1));
      // An entity without references has depth 1, one that refers to it has 2, and so on. Storing
      // this keeps shared entities from being walked once per user.
      entity.depth = below + 1;
      if (!SettleDimension(entity))
        RejectStep("entity #" + std::to_string(id) + " is built on the wrong kind of geometry");
    }
    return entity.depth;
  }

  std::string EntityName() const {
    if (!current_) return "a number outside the entities";
    return NameOf(current_id_, current_->type);
  }

  std::string_view rest_;
  std::unordered_map<int, Entity> entities_;
  int current_id_ = 0;
  std::vector<int> order_;
  // Null between the semicolon that ends one entity and the number that opens the next; the header
  // is thus read with no entity.
  Entity* current_ = nullptr;
  int nesting_ = 0;
  unsigned char previous_ = 0;  // the last character that is no blank
  bool ended_ = false;
};

}  // namespace

void RejectStep(const std::string& reason) { FailBadFile("not a sound STEP file: " + reason); }

std::string DescribeStepEntity(int entity, std::string_view type) { return NameOf(entity, type); }

StepEntityTypes RequireSoundStepStructure(std::string_view text) {
  if (text.find("ISO-10303-21;") == std::string_view::npos) RejectStep("its first line is missing");
  return StepScanner(text).Check();
}

// Rewords a message of OCCT by searching it for known phrases, and falls back to a general
// sentence where none occurs.
std::string DescribeStepFault(int entity, const StepEntityTypes& types, std::string_view fault) {
  const auto type = types.find(entity);
  const std::string name = NameOf(entity, type != types.end() ? std::string_view(type->second) : "");
  // The translator names a parameter as "Parameter n0.2 (pnt)".
  std::string parameter = "a parameter";
  if (const size_t at = fault.find("n0."); at != std::string_view::npos) {
    const size_t end = fault.find(')', at);
    // Skips the three characters "n0." and keeps the closing bracket, so "n0.2 (pnt)" gives
    // "parameter 2 (pnt)".
    if (end != std::string_view::npos) parameter = VekText("parameter ", fault.substr(at + 3, end + 1 - at - 3));
  }
  if (fault.find("illegal type") != std::string_view::npos)
    return VekText(name, " refers to an entity of the wrong type in its ", parameter);
  if (fault.find("not an Entity") != std::string_view::npos)
    return VekText(name, " has a value where its ", parameter, " should refer to an entity");
  if (fault.find("Count of Parameters") != std::string_view::npos)
    return VekText(name, " has the wrong number of parameters");
  // Must come after the test for "not an Entity", which contains "not a" as well.
  if (fault.find("not a") != std::string_view::npos)
    return VekText(name, " has a value of the wrong kind in its ", parameter);
  return VekText(name, " does not follow the rules of its type");
}

}  // namespace vek::occt
