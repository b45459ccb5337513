#include "occt/files/step_structure.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <unordered_map>
#include <vector>

#include "occt/failure.h"

namespace vek::occt {
namespace {

constexpr int kMaxNesting = 64;
constexpr int kMaxReferenceDepth = 1000;
constexpr double kLargestNumber = 1e9;
constexpr double kInfiniteLimit = 1e99;

bool IsOneOf(std::string_view type, std::initializer_list<std::string_view> types) {
  return std::ranges::find(types, type) != types.end();
}

bool IsCurve(std::string_view type) {
  return type.find("CURVE") != std::string_view::npos ||
         IsOneOf(type, {"LINE", "POLYLINE", "CIRCLE", "ELLIPSE", "HYPERBOLA", "PARABOLA"});
}

class StepScanner {
 public:
  explicit StepScanner(std::string_view text) : rest_(text) {}

  void Check() {
    while (!rest_.empty() && !ended_) ReadToken();
    if (!ended_) RejectStep("it ends too early");
    for (const int id : order_) Depth(id, 0);
  }

 private:
  struct Entity {
    std::string_view type;  // of a complex entity, the first
    std::vector<int> references;
    int numbers = 0;
    bool is_in_plane = false, is_in_space = false;  // by the points and directions beneath it
    int depth = 0;                                  // 0 until measured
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
    if (error != std::errc()) RejectStep("a number is malformed");
    rest_.remove_prefix(end - rest_.data());
    return value;
  }

  void ReadEntityNumber() {
    const int id = ReadNumber<int>();
    if (current_) return current_->references.push_back(id);
    const auto [place, is_new] = entities_.try_emplace(id);
    if (!is_new) RejectStep("entity #" + std::to_string(id) + " is defined twice");
    current_ = &place->second;
    order_.push_back(id);
  }

  void ReadToken() {
    const unsigned char next = rest_.front();
    if (Skip("/*")) return SkipPast("*/");
    if (Skip("'")) return SkipPast("'");
    if (Skip("#")) return ReadEntityNumber();
    if (std::isdigit(next)) {
      const double value = ReadNumber<double>();
      if (current_) ++current_->numbers;
      if (value > kLargestNumber && value < kInfiniteLimit) RejectStep("a number is too large");
    } else if (Skip("END-ISO-10303-21;")) {
      ended_ = true;
    } else if (std::isalpha(next)) {
      const std::string_view word = rest_;
      SkipWhile([](unsigned char c) { return std::isalnum(c) || c == '_'; });
      if (current_ && current_->type.empty()) current_->type = word.substr(0, word.size() - rest_.size());
    } else {
      ReadPunctuation(next);
    }
  }

  void ReadPunctuation(char mark) {
    rest_.remove_prefix(1);
    nesting_ += (mark == '(') - (mark == ')');
    if (nesting_ < 0 || nesting_ > kMaxNesting || (mark == ';' && nesting_ != 0))
      RejectStep("its brackets do not match");
    if (mark == ';') current_ = nullptr;
  }

  // The translator goes on with a null where it meets geometry of the plane in space, or the other way round.
  bool SettleDimension(Entity& entity) const {
    if (IsOneOf(entity.type, {"CARTESIAN_POINT", "DIRECTION"})) {
      (entity.numbers == 2 ? entity.is_in_plane : entity.is_in_space) = true;
      return entity.numbers == 2 || entity.numbers == 3;
    }
    for (const int reference : entity.references) {
      entity.is_in_plane |= entities_.at(reference).is_in_plane;
      entity.is_in_space |= entities_.at(reference).is_in_space;
    }
    if (entity.type == "DEFINITIONAL_REPRESENTATION") {
      entity.is_in_plane = false;
      return !entity.is_in_space && !entity.references.empty() && IsCurve(entities_.at(entity.references.front()).type);
    }
    if (entity.type == "VERTEX_POINT") {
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
    if (above + entity.depth > kMaxReferenceDepth) RejectStep("its entities refer to each other without end");
    if (entity.depth == 0) {
      int below = 0;
      for (const int reference : entity.references) below = std::max(below, Depth(reference, above + 1));
      entity.depth = below + 1;
      if (!SettleDimension(entity))
        RejectStep("entity #" + std::to_string(id) + " is built on the wrong kind of geometry");
    }
    return entity.depth;
  }

  std::string_view rest_;
  std::unordered_map<int, Entity> entities_;
  std::vector<int> order_;
  Entity* current_ = nullptr;
  int nesting_ = 0;
  bool ended_ = false;
};

}  // namespace

void RejectStep(const std::string& reason) { FailBadFile("not a sound STEP file: " + reason); }

void RequireSoundStepStructure(std::string_view text) {
  if (text.find("ISO-10303-21;") == std::string_view::npos) RejectStep("its first line is missing");
  StepScanner(text).Check();
}

}  // namespace vek::occt
