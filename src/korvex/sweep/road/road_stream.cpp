/*
 * Saves the data of a road sweep engine to a stream and builds a new engine from such a stream.
 * One template, VisitFields, fixes the order of the fields and runs with either a RoadWriter or a
 * RoadReader, so writing and reading stay in step. Geometry travels as tags, which the reader
 * turns back into objects. Loading fills a temporary Road first, rescales its lengths if the
 * factory has another scale, and only then moves the data into the engine.
 */
#include <vek/base/fields.h>
#include <vek/geometry/laws/law_utilities.h>
#include <vek/topology/replay/loader.h>

#include "sweep/road/road.h"

namespace korvex::sweep {
namespace {

// A new field needs a higher number here and a matching version test in VisitFields, or streams
// already written would be read out of step.
constexpr short kStreamVersion = 10;

class RoadWriter : public VekFieldWriter {
 public:
  using VekFieldWriter::VekFieldWriter;

  // The flag tells the reader whether a configuration follows; on 0 the reader creates one itself,
  // so it does not depend on the stream having any.
  void Configuration(const VekRef<VekSoftwareConfiguration>& configuration) {
    Long("", configuration != nullptr);
    if (configuration) VekExtNoxReplay::StreamConfig(configuration, GetStream());
  }
  void Object(const VekGeometry* object) { VekWriteTag(GetStream(), object, "GeomTag"); }
  void List(const RoadLaws::List& laws) {
    GetStream().WriteCount(laws.size());
    for (const VekLaw* law : laws) Object(law);
  }
  void OpenHeader() { GetStream().OpenWriteStreamHeader(); }
  void CloseHeader() { GetStream().CloseWriteStreamHeader(); }
};

class RoadReader : public VekFieldReader {
 public:
  RoadReader(VekNoxStream& stream, VekGeoFactory* factory) : VekFieldReader(stream), factory_(factory) {}

  void Configuration(VekRef<VekSoftwareConfiguration>& configuration) {
    configuration =
        GetStream().ReadLong() != 0 ? VekExtNoxReplay::UnStreamConfig(GetStream()) : VekCreateSoftwareConfiguration();
  }
  // An object that came through this stream may have got another tag; any other is in the factory under its own.
  template <class T>
  void Object(VekRef<T>& object) {
    // The tag is read before any test, so the stream stays in step even when there is no factory
    // or the tag is 0 and the object is left as it was.
    const auto tag = static_cast<VekTag>(GetStream().ReadLong("GeomTag"));
    if (!factory_ || tag == 0) return;
    VekGeometry* read = VekFindReadObject(GetStream(), tag);
    object = VekCast<T>(read ? read : factory_->GetObjectFromTag(tag));
  }
  void List(RoadLaws::List& laws) {
    laws.resize(GetStream().ReadCount());
    for (VekRef<VekLaw>& law : laws) Object(law);
  }
  void OpenHeader() { GetStream().OpenReadStreamHeader(); }
  void CloseHeader() { GetStream().CloseReadStreamHeader(); }

 private:
  VekGeoFactory* factory_;
};

// The order of these calls is the stream format. Later versions only append, so an older stream is
// read up to its own last field and the rest of the road keeps its earlier values. Version 5, for
// instance, ends with the two length lists, and version 1 ends before the scale.
template <class Fields, class Data>
void VisitFields(Fields& fields, Data& road, int version) {
  const auto singles = [&](std::initializer_list<RoadLaw> types) {
    for (const RoadLaw type : types) fields.Object(road.laws.Single(type));
  };
  const auto lists = [&](std::initializer_list<RoadLaw> types) {
    for (const RoadLaw type : types) fields.List(road.laws.ListOf(type));
  };
  if (version < 1) return;
  fields.Configuration(road.configuration);
  fields.Short("Mode", road.mode);
  fields.Short("NbCurves", road.curve_count);
  fields.Object(road.master_guide);
  singles({RoadLawLength1, RoadLawLength2, RoadLawAngle1, RoadLawAngle2, RoadLawMainAngle, RoadLawZ});
  if (version < 2) return;
  fields.Double("InitialScale", road.scale);
  // Everything after the scale lies between the two header calls, so a further field has to go
  // before CloseHeader.
  fields.OpenHeader();
  if (version >= 3) singles({RoadLawExtraWidth, RoadLawExtraWidth1, RoadLawExtraWidth2, RoadLawRotate});
  if (version >= 4) singles({RoadLawOffset});
  if (version >= 5) lists({RoadLawLength1, RoadLawLength2});
  if (version >= 6) singles({RoadLawExtraAngle1, RoadLawExtraAngle2});
  if (version >= 7) lists({RoadLawExtraWidth1, RoadLawExtraWidth2, RoadLawExtraAngle1, RoadLawExtraAngle2});
  if (version >= 8) fields.Object(road.functional_guide);
  if (version >= 9)
    singles({RoadLawCrownLength1, RoadLawCrownLength2, RoadLawMidCrownAngle1, RoadLawMidCrownAngle2,
             RoadLawMidTravelAngle1, RoadLawMidTravelAngle2});
  if (version >= 10) fields.Short("LawsDefinedOnFullSpine", road.laws_span_whole_spine);
  fields.CloseHeader();
}

// The laws that were read are left alone: one of them may serve twice, or as an angle too. A law that follows the
// scale of its model was rescaled when it came into the factory.
void RescaleLengths(RoadLaws& laws, VekGeoFactory& factory, double ratio) {
  const VekFactoryScope scope(factory);
  const auto rescale = [&](VekRef<VekLaw>& law) {
    const bool follows_scale = law && law->GetScaleOption() && law->GetScaleOption()->value_exponent != 0;
    if (law && !follows_scale) law = VekLawUtilities(factory).ScaleALaw(*law, ratio);
  };
  // Walks all law types by code and passes over those that are neither lengths nor offsets, since
  // a change of scale must not alter an angle.
  for (int code = RoadLawAngle1; code <= RoadLawCrownLength2; ++code) {
    const auto type = static_cast<RoadLaw>(code);
    const RoadLaws::Kind kind = RoadLaws::KindOf(type);
    if (kind != RoadLaws::Kind::kLength && kind != RoadLaws::Kind::kOffset) continue;
    rescale(laws.Single(type));
    for (VekRef<VekLaw>& law : laws.ListOf(type)) rescale(law);
  }
}

}  // namespace

void WriteRoad(const Road& road, VekNoxStream& stream) {
  stream.WriteShort(kStreamVersion, "SolverEngineRoadStreamVersion");
  RoadWriter writer(stream);
  VisitFields(writer, road, kStreamVersion);
}

}  // namespace korvex::sweep

VekSweepSolverEngine* VekLoadInFactoryVekSweepSolverEngineRoadInt(VekGeoFactory* factory, VekNoxStream& stream, short) {
  using namespace korvex::sweep;
  const short version = stream.ReadShort("SolverEngineRoadStreamVersion");
  if (version > kStreamVersion) veknoxerror();
  Road read;
  // Streams before version 10 do not hold this flag, so it gets its value before the read.
  read.laws_span_whole_spine = false;
  RoadReader reader(stream, factory);
  VisitFields(reader, read, version);
  if (read.scale <= 0) stream.Reject("the scale of a road is not positive");
  // Without a factory the reader resolves no tags, so this test has to stay ahead of the first use
  // of the factory below.
  if (!read.master_guide) return nullptr;
  // A road stored at scale 2 and loaded into a factory of scale 10 has its lengths scaled by 10 /
  // 2 = 5.
  if (factory->GetScale() != read.scale) RescaleLengths(read.laws, *factory, factory->GetScale() / read.scale);

  auto engine =
      std::make_unique<VekSweepSolverEngineRoad>(factory, read.configuration, read.master_guide, read.curve_count);
  Road& road = Road::Of(*engine);
  road.mode = read.mode;
  // The constructor sets both fields of the master guide, but knows no functional guide, so both
  // of its fields are set here.
  road.functional_guide = road.new_functional_guide = read.functional_guide;
  road.laws = std::move(read.laws);
  road.laws_span_whole_spine = read.laws_span_whole_spine;
  // Replaces the factory's scale that the constructor put here; road.scale itself stays that of
  // the factory, which the laws now match.
  road.management.initial_scale = read.scale;
  road.management.replay_version = version;
  return engine.release();
}
