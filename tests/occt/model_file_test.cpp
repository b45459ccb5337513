/*
 * Round-trips bodies through model files and feeds damaged files to the loader. The sound cases
 * save a body in a scratch folder, load it again with the fixture's factory and compare measures,
 * cell counts and shape, or for IGES compare the loaded body with Open CASCADE's own reading. The
 * damage cases change a sample's text, write it to the same folder and require an error, in some
 * tests with a given key and message. Several tests also capture standard output, because loading
 * and saving have to stay silent.
 */
#include <vek/base/file.h>
#include <vek/base/stream.h>
#include <vek/geometry/curves.h>
#include <vek/geometry/object_stream.h>
#include <vek/geometry/surfaces.h>
#include <vek/occt/model_file.h>
#include <vek/topology/topology.h>

#include <random>

#include "kit/fixtures.h"
#include "kit/measures.h"
#include "kit/occt_checks.h"
#include "kit/scratch_folder.h"
#include "kit/validity.h"

namespace {

class ModelFileTest : public KernelTest {
 protected:
  // Both steps use the file name "body" plus the extension, so a later call with the same
  // extension overwrites the file of an earlier one. A body that was itself loaded from that file
  // can still be passed in, since it is held in memory.
  VekBody& Reloaded(const VekBody& body, const std::string& extension) {
    VekSaveModel(folder / ("body." + extension), body);
    return *VekLoadBody(factory, folder / ("body." + extension));
  }

  // The content is written exactly as given, so a test can pass an empty, cut or garbled text. The
  // result is an AssertionResult, which lets the caller append what was damaged to the failure
  // message.
  testing::AssertionResult IsRefused(const std::string& name, const std::string& content) {
    VekWriteFile(folder / name, content);
    return FailsCleanly([&] { VekLoadModel(factory, folder / name); });
  }

  ScratchFolder folder;
};

// The expected measures of a sample file. Area and volume are compared relatively, within 1e-5 of
// their value: for an area of 1929.3314 that allows about 0.019.
struct RealModel {
  const char* name;
  double area, volume;
  double gap;  // the file's own curves are nearly that far apart
};

class RealModelTest : public ModelFileTest, public testing::WithParamInterface<RealModel> {
 protected:
  // The same checks run for the model as loaded and for its copies, so the stage name is traced to
  // tell which of them failed.
  void ExpectTheModel(const VekBody& body, const char* stage) {
    SCOPED_TRACE(stage);
    EXPECT_THAT(body, IsValidSolid(GetParam().gap));
    EXPECT_NEAR(Area(body), GetParam().area, 1e-5 * GetParam().area);
    EXPECT_NEAR(Volume(body), GetParam().volume, 1e-5 * GetParam().volume);
  }
};

TEST_P(RealModelTest, KeepsItsMeasuresThroughStreamsAndFiles) {
  const VekBody& model = Model(GetParam().name);
  ExpectTheModel(model, "loaded");

  VekNoxStream written;
  WriteGeometryKa(written, std::array<const VekGeometry*, 1>{&model});
  VekNoxStream read(written.GetBytes());
  // The stream is read into a second factory, so the copy is created apart from the objects of the
  // first one.
  VekGeoFactory other;
  ExpectTheModel(*ReadGeometryKa(read, other).front()->As<VekBody>(), "stream");

  ExpectTheModel(Reloaded(model, "step"), "STEP");
  const VekBody& twin = Reloaded(model, "brep");
  ExpectTheModel(twin, "BREP");
  // Cell counts are compared for BREP only; the STEP copy has to agree in validity, area and
  // volume.
  EXPECT_EQ(twin.GetCellCounts(), model.GetCellCounts());
}

INSTANTIATE_TEST_SUITE_P(Samples, RealModelTest,
                         testing::Values(RealModel{"screw.step", 1929.3314, 3788.274, 0.005},
                                         RealModel{"Pump_Nut.brep", 7080.2328, 24130.311, 1e-6},
                                         RealModel{"bottle.brep", 23266.02, 6962.51, 0.02}),
                         [](const auto& test) {
                           // GoogleTest allows no dot in a test name, so the file name itself
                           // cannot serve. The index keeps the two samples with the extension brep
                           // apart.
                           return VekFileExtension(test.param.name) + std::to_string(test.index);
                         });

TEST_F(ModelFileTest, SolidsKeepTheirShapeAndTheKindsOfTheirSurfaces) {
  // The spline runs from the origin to (5, 0, 12), and the polyline goes back over (0, 0, 12) and
  // down the z axis, which closes the profile.
  const VekBody& vase = Face(
      Chain({Spline({{0, 0, 0}, {6, 0, 3}, {3, 0, 8}, {5, 0, 12}}), Polyline({{5, 0, 12}, {0, 0, 12}, {0, 0, 0}})}));
  const VekBody& pebble = Face(ClosedSpline({{0, 0, 0}, {10, -2, 0}, {14, 6, 0}, {3, 9, 0}}));
  for (const VekBody* solid :
       {&Sphere({1, 2, 3}, 5), &Torus(kOrigin, {1, 1, 0}, 10, 3), &Cone(kOrigin, {0, 3, 4}, 2, 0),
        &Cylinder(kOrigin, 7 * kX, 2), &Revolve(vase), &Extrude(pebble, {1, 0, 5})}) {
    for (const char* extension : {"brep", "step"}) {
      SCOPED_TRACE(VekText(extension, " of ", solid->GetFaces().front()->GetSurface()->GetMetaClass().GetName()));
      const VekBody& twin = Reloaded(*solid, extension);
      ASSERT_THAT(twin, IsValidSolid(1e-4));
      EXPECT_NEAR(Volume(twin), Volume(*solid), 1e-6 * Volume(*solid));
      // Equal volumes do not prove equal shapes: a moved solid keeps its volume, but not its
      // distance to the original.
      EXPECT_LT(ShapeDistance(twin, *solid, 3), 1e-5);
      ASSERT_EQ(twin.GetFaces().size(), solid->GetFaces().size());
      for (size_t i = 0; i < twin.GetFaces().size(); ++i) {
        // A sphere that came back as a spline surface could pass the measures above, but not this
        // comparison of types. Faces are paired by index, so their order has to survive too; the
        // assertion on the sizes keeps the index in range.
        EXPECT_EQ(twin.GetFaces()[i]->GetSurface()->GetType(), solid->GetFaces()[i]->GetSurface()->GetType());
      }
    }
  }
}

TEST_F(ModelFileTest, SeveralBodiesComeBackOneByOne) {
  // Before reversal the chain runs from (0, -9, 0) to (-9, 3, 1). The reversed wire therefore
  // starts at (-9, 3, 1), which is checked below to show that the direction survives.
  const VekBody& wire = Reversed(
      Chain({Line({0, -9, 0}, {5, 0, 0}), Arc(kOrigin, 5, 90_deg), Spline({{0, 5, 0}, {-4, 6, 2}, {-9, 3, 1}})}));
  const VekBody& skin = Reversed(SkinX());
  // The group of two separate boxes is one body and has to come back as one: four bodies are saved
  // and four expected, not five.
  const std::vector<const VekBody*> bodies = {
      &wire, &skin, &Group({Box(kOrigin, {1, 2, 3}), Box({5, 0, 0}, {6, 1, 1})}), &Circle(kOrigin, kZ, 2)};
  // The upper-case extension checks that the format is recognised whatever the case of its
  // letters.
  for (const char* name : {"all.brep", "all.STP"}) {
    SCOPED_TRACE(name);
    testing::internal::CaptureStdout();
    VekSaveModel(folder / name, bodies);
    const std::vector<VekBody*> twins = VekLoadModel(factory, folder / name);
    // The capture is ended before the first assertion that can leave the test, so a failure there
    // does not leave standard output captured.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    ASSERT_EQ(twins.size(), bodies.size());
    for (size_t i = 0; i < bodies.size(); ++i) {
      EXPECT_THAT(twins[i], IsValidBody());
      EXPECT_EQ(twins[i]->GetCellCounts(), bodies[i]->GetCellCounts());
      EXPECT_LT(ShapeDistance(*twins[i], *bodies[i], 3), 1e-6);
    }
    EXPECT_THAT(twins[0]->GetSingleWire()->GetStartPoint(), IsAt({-9, 3, 1}));
    // The skin was saved reversed. If its orientation were lost, the normals would be opposite and
    // their product near -1; 0.99 allows an angle of about 8 degrees.
    EXPECT_GT(SampleFaces(*twins[1], 1).front().normal.Dot(SampleFaces(skin, 1).front().normal), 0.99);
    EXPECT_TRUE(twins[3]->GetSingleWire()->IsClosed());
  }
}

// Loose edges that only touch stay loose, and a wire stays one, whichever way its edges run.
TEST_F(ModelFileTest, LooseEdgesStayLoose) {
  // The three lines close a triangle by coordinates alone, and the point lies on one of its
  // corners. A reader that joined edges wherever their ends coincide would turn the lines into a
  // single wire.
  const VekBody& touching =
      Group({Line(kOrigin, {5, 0, 0}), Line({5, 0, 0}, {5, 4, 0}), Line({5, 4, 0}, kOrigin),
             Reversed(Chain({Line({0, 0, 1}, {3, 0, 1}), Arc({0, 0, 1}, 3, 90_deg)})), Point({5, 4, 0})});
  for (const char* extension : {"step", "brep"}) {
    SCOPED_TRACE(extension);
    const VekBody& twin = Reloaded(touching, extension);
    EXPECT_EQ(twin.GetCellCounts(), touching.GetCellCounts());
    // Three wires of one line each, and the reversed chain of a line and an arc.
    EXPECT_EQ(twin.GetWires().size(), 4);
    EXPECT_LT(ShapeDistance(twin, touching, 3), 1e-6);
  }
  const VekBody& model = Model("asahi.brep");
  EXPECT_EQ(Reloaded(model, "step").GetCellCounts(), model.GetCellCounts());
  // The comparison above sets the model against its own copy, so it would miss vertices lost when
  // the BREP file is first read. The fixed count catches that.
  EXPECT_EQ(model.GetVertices().size(), 8989);
}

TEST_F(ModelFileTest, SaysWhatIsWrongWithAStepFile) {
  struct Damage {
    const char *sound, *damaged, *message;
  };
  for (const auto& [sound, damaged, message] : {
           Damage{"#20 = CARTESIAN_POINT('',(-27.8196811084,", "#20 = CARTESIAN_POINT('',(1.E308,",
                  "entity #20, a CARTESIAN_POINT, has a coordinate of 1e+308, beyond the largest size of a model"},
           Damage{"#567 = CIRCLE('',#568,7.5)", "#567 = LINE('',#568,7.5)",
                  "entity #567, a LINE, refers to an entity of the wrong type in its parameter 2 (pnt)"},
           Damage{"#567 = CIRCLE('',#568,7.5)", "#567 = CIRCLE('',#568,1.E308)",
                  "entity #567, a CIRCLE, has a size of 1e+308, beyond the largest size of a model"},
           Damage{"#567 = CIRCLE('',#568,7.5)", "#567 = CIRCLE('',#568,-7.5)",
                  "entity #567, a CIRCLE, cannot be built from its values"},
           Damage{"#16 = EDGE_LOOP('',(#17,#136,#186,#214))", "#16 = EDGE_LOOP('',( ))",
                  "entity #16, an EDGE_LOOP, has an empty list"},
       }) {
    // The sample is read afresh for each case, so damages do not add up.
    std::string text = VekReadFile(ModelPath("screw.step"));
    // Without this check, a sample that no longer holds the text would make replace() throw for a
    // position past the end, instead of naming the text that was not found.
    ASSERT_NE(text.find(sound), std::string::npos) << sound;
    VekWriteFile(folder / "damaged.step", text.replace(text.find(sound), strlen(sound), damaged));
    const VekRef<VekError> error = VekCatch([&] { VekLoadModel(factory, folder / "damaged.step"); });
    ASSERT_TRUE(error) << damaged;
    EXPECT_EQ(error->GetKey(), "FileDamaged");
    // The message has to name the entity by number and type and give the reason, so that the place
    // can be found in the file.
    EXPECT_THAT(error->GetMessage(), testing::HasSubstr(message));
  }
}

TEST_F(ModelFileTest, BrepKeepsAGapInAWire) {
  // The first line ends at (5, 0, 0) and the second starts at (5, 0.05, 0). The wire has to come
  // back in one piece with that gap, neither split there nor closed up.
  const VekBody& twin = Reloaded(Chain({Line(kOrigin, {5, 0, 0}), Line({5, 0.05, 0}, {5, 4, 0})}), "brep");
  ASSERT_NE(twin.GetSingleWire(), nullptr);
  EXPECT_NEAR(twin.GetSingleWire()->GetMaxGap(), 0.05, 1e-12);
}

TEST_F(ModelFileTest, MeshFormatsHoldTheTessellation) {
  for (const char* extension : {"stl", "obj"}) {
    const VekBody& ball = Reloaded(Sphere(kOrigin, 10), extension);
    EXPECT_TRUE(ball.IsPolyhedral());
    EXPECT_THAT(ball, IsValidSolid());
    // The exact volume of the ball is about 4188.8, and its facets only approximate it. The
    // tolerance of 40 is a little under one percent.
    EXPECT_NEAR(Volume(ball), 4000 * kPi / 3, 40);
    // The ball consists of flat facets by now, so a second trip has nothing left to approximate
    // and the tolerance can be tight.
    EXPECT_NEAR(Volume(Reloaded(ball, extension)), Volume(ball), 1e-9);
    EXPECT_TRUE(FailsCleanly([&] { VekSaveModel(folder / "facets.step", ball); }));
    // An open skin has to stay a surface: it must not be closed into a solid.
    EXPECT_EQ(Reloaded(SkinX(), extension).GetDimension(), 2);
  }
}

TEST_F(ModelFileTest, RefusesWhatItCannotWrite) {
  const VekBody &box = Box(kOrigin, {1, 1, 1}), &line = Line(kOrigin, {1, 0, 0}), &empty = *VekBody::Create(factory);
  EXPECT_TRUE(FailsCleanly([&] { VekSaveModel(folder / "box.iges", box); }, "FileUnknownFormat"));
  EXPECT_TRUE(FailsCleanly([&] { VekSaveModel(folder / "no/folder.step", box); }, "FileNotWritable"));
  // A line has no face to make facets from, so a mesh format cannot hold it.
  EXPECT_TRUE(FailsCleanly([&] { VekSaveModel(folder / "line.stl", line); }));
  EXPECT_TRUE(FailsCleanly([&] { VekSaveModel(folder / "empty.brep", empty); }));
}

TEST_F(ModelFileTest, RefusesMissingTruncatedAndGarbageFiles) {
  // The fixed seed yields the same garbage in every run, so a failure can be repeated.
  std::mt19937 random(1);
  std::string garbage(5000, 0);
  for (char& byte : garbage) byte = static_cast<char>(random());
  testing::internal::CaptureStdout();
  for (const std::string name : {"screw.step", "Pump_Nut.brep", "hammer.iges"}) {
    EXPECT_TRUE(FailsCleanly([&] { VekLoadModel(factory, folder / ("missing_" + name)); }, "FileNotReadable"));
    EXPECT_TRUE(IsRefused(name, garbage));
    const std::string text = VekReadFile(ModelPath(name));
    // The cuts are a 97th of the text apart and start at 0, so the empty file is among them. The
    // last ten characters are spared, since a text that lacks only its very end may still be
    // complete.
    for (size_t size = 0; size < text.size() - 10; size += text.size() / 97) {
      EXPECT_TRUE(IsRefused(name, text.substr(0, size))) << name << " cut at " << size;
      // Here the sound beginning is followed by garbage, so the reader meets wrong content rather
      // than an early end.
      EXPECT_TRUE(IsRefused(name, text.substr(0, size) + garbage)) << name << " garbled from " << size;
    }
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(ModelFileTest, RefusesFilesThatAreWellFormedButUnsound) {
  struct Damage {
    const char *name, *sound, *damaged;
  };
  // Altered counts, a number replaced by nan and references to other numbers: the text still looks
  // like its format, so only checks of the content can refuse it. The replacement changes the
  // first occurrence alone.
  for (const auto& [name, sound, damaged] : {
           Damage{"Pump_Nut.brep", "Curves 49", "Curves 2000000000"},
           Damage{"Pump_Nut.brep", "TShapes 166", "TShapes 165"},
           Damage{"Pump_Nut.brep", "103.511603101521", "nan"},
           Damage{"Pump_Nut.brep", "3  79 80CN 14", "3  79 81CN 14"},
           Damage{"Pump_Nut.brep", "3  79 80CN 14", "3  79 80CN 1"},
           Damage{"screw.step", "VERTEX_POINT('',#293)", "VERTEX_POINT('',#99999)"},
           Damage{"screw.step", "VERTEX_POINT('',#293)", "VERTEX_POINT('',#292)"},
           Damage{"screw.step", "VERTEX_POINT('',#293)", "VERTEX_POINT('',#993)"},
           Damage{"screw.step", "DEFINITIONAL_REPRESENTATION('',(#917)", "DEFINITIONAL_REPRESENTATION('',(#417)"},
       }) {
    std::string text = VekReadFile(ModelPath(name));
    ASSERT_NE(text.find(sound), std::string::npos) << sound;
    EXPECT_TRUE(IsRefused(name, text.replace(text.find(sound), strlen(sound), damaged))) << damaged;
  }
}

}  // namespace

namespace {

class IgesFileTest : public ModelFileTest, public testing::WithParamInterface<const char*> {};

// The body holds what Open CASCADE's own reader makes of the file, less the degenerate edges at poles, which are no
// cells of ours; faces that lie in no shell there are skins of their own here, not sewn to their neighbours.
TEST_P(IgesFileTest, HoldsWhatOpenCascadeReads) {
  const std::string path = ModelPath(GetParam());
  const OcctIgesReading oracle = ReadIgesWithOcct(path);
  // The capture starts after Open CASCADE has read the file for comparison, so whatever that
  // reader prints is not held against the loader under test.
  testing::internal::CaptureStdout();
  const std::vector<VekBody*> bodies = VekLoadModel(factory, path);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  ASSERT_EQ(bodies.size(), 1);
  const VekBody& model = *bodies.front();
  const OcctVerdict verdict = CheckWithOcct(model, false);
  EXPECT_TRUE(verdict.valid) << verdict.faults;
  EXPECT_EQ(model.GetFaces().size(), oracle.faces);
  // The counts differ by design: with 10 edges there, 2 of them degenerate, the model has to hold
  // 8.
  EXPECT_EQ(model.GetEdges().size(), oracle.edges - oracle.degenerate_edges);
  EXPECT_EQ(model.GetVertices().size(), oracle.vertices);
  // Each face without a shell counts as one shell here: 1 shell and 3 loose faces there make 4
  // here.
  EXPECT_EQ(model.GetShells().size(), oracle.shells + oracle.loose_faces);
  EXPECT_TRUE(model.GetLumps().empty());
  EXPECT_NEAR(Area(model), oracle.area, 1e-6 * oracle.area);
}

// The tests are named by index alone, because the dot in a file name is not allowed in a test
// name.
INSTANTIATE_TEST_SUITE_P(Samples, IgesFileTest, testing::Values("hammer.iges", "bearing.iges"),
                         [](const auto& test) { return std::to_string(test.index); });

// Each damage keeps the records 80 columns wide, so that only the check of the structure can find it.
TEST_F(ModelFileTest, RefusesAnIgesFileWhosePointersOrCountsAreWrong) {
  const std::string sound = VekReadFile(ModelPath("hammer.iges"));
  struct Damage {
    const char *original, *damaged, *says;
  };
  // An IGES directory entry takes two lines, so a pointer to an entry is an odd line number: 5
  // names one, while 4 falls on the second line of another. Replacements have the length of the
  // original text, except where the whole start record is taken out.
  for (const auto& [original, damaged, says] : {
           // the directory: parameter pointer, parameter line count, transformation, a pointer to an even line
           Damage{"     144       5       0", "     144   99999       0", "parameter records 99999"},
           Damage{"     144       0       0       1       0", "     144       0       0       9       0", "belongs to"},
           Damage{"     128       6       0       0       0       0       0       000010000D0000005",
                  "     128       6       0       0       0       0       5       000010000D0000005", "back into"},
           Damage{"     128       6       0       0       0       0       0       000010000D0000005",
                  "     128       6       0       0       0       0       4       000010000D0000005", "no entry"},
           Damage{"     128       6       0       0       0       0       0       000010000D0000005",
                  "     128       6       0       0       0       0    9999       000010000D0000005", "no entry"},
           Damage{"     144       0       0       1       0", "     126       0       0       1       0", "one entity"},
           // sequence numbers, the terminate record, the order of the sections
           Damage{"D0000004\n", "D0000005\n", "out of sequence"},
           Damage{"D   1302P", "D   1300P", "terminate record"},
           Damage{"G      4D", "G      5D", "terminate record"},
           Damage{"                                                                        S0000001\n", "", "missing"},
           // the parameters: a count larger than the file, a number that is none, a string past its end
           Damage{"144,5,1,0,7;       ", "144,5,1,0,99999999;", "larger than anything"},
           Damage{"144,5,1,0,7;       ", "144,5,1,0,7e999;   ", "not a number"},
           Damage{"144,5,1,0,7;       ", "144,5,1,0,99H7;    ", "runs past"},
           Damage{"144,5,1,0,7;       ", "144,5,1,0,7,       ", "does not end"},
           // pointers among the parameters: out of range, to a second line, to the wrong kind, to a loop
           Damage{"144,5,1,0,7;       ", "144,9999,1,0,7;    ", "which is no entry"},
           Damage{"144,5,1,0,7;       ", "144,4,1,0,7;       ", "which is no entry"},
           Damage{"144,5,1,0,7;       ", "144,3,1,0,7;       ", "not a surface"},
           Damage{"144,5,1,0,7;       ", "144,5,1,0,3;       ", "not a curve on a surface"},
           Damage{"144,5,1,0,7;       ", "144,5,1,9,7;       ", "members that it lacks"},
           Damage{"102,4,11,13,15,17; ", "102,4,11,13,15,9;  ", "of itself"},
       }) {
    std::string text = sound;
    // Only the first match is damaged, although texts such as the directory fields may occur more
    // than once.
    const size_t at = text.find(original);
    ASSERT_NE(at, std::string::npos) << original;
    text.replace(at, strlen(original), damaged);
    VekWriteFile(folder / "damaged.iges", text);
    const VekRef<VekError> error = VekCatch([&] { VekLoadModel(factory, folder / "damaged.iges"); });
    ASSERT_TRUE(error) << damaged;
    EXPECT_EQ(error->GetKey(), "FileDamaged") << damaged;
    EXPECT_THAT(error->GetMessage(), testing::HasSubstr(says)) << damaged;
    // The message was checked above; the same text goes through IsRefused as well, which applies
    // the check shared by the other damage tests.
    EXPECT_TRUE(IsRefused("damaged.iges", text)) << damaged;
  }
}

// Bit flips in the directory and the parameters: the file is refused with a key and leaves nothing behind, or is read,
// and never crashes the reader. A flip in a digit of a coordinate makes another sound file.
TEST_F(ModelFileTest, SurvivesBitFlipsInAnIgesFile) {
  const std::string sound = VekReadFile(ModelPath("hammer.iges"));
  // A record has 72 columns of data, then the section letter and seven digits. Stepping 72 back
  // from the first sequence number of a section gives the start of its first line.
  const size_t directory = sound.find("D0000001\n") - 72, parameters = sound.find("P0000001\n") - 72;
  std::mt19937 random(7);
  int refused = 0;
  testing::internal::CaptureStdout();
  for (int trial = 0; trial < 60; ++trial) {
    std::string text = sound;
    const size_t start = trial % 2 == 0 ? directory : parameters;
    // Even trials damage the directory, odd ones the parameters. The last 81 characters, a record
    // of 80 columns and its newline, are the terminate record and stay as they are.
    const size_t end = trial % 2 == 0 ? parameters : sound.size() - 81;
    for (int flip = 0; flip < 3; ++flip) {
      const size_t at = start + random() % (end - start);
      // Line ends are left alone. Only the lower seven bits are flipped, so a plain ASCII
      // character stays one.
      if (text[at] != '\n') text[at] = static_cast<char>(text[at] ^ (1 << (random() % 7)));
    }
    VekWriteFile(folder / "flipped.iges", text);
    const VekRef<VekError> error = VekCatch([&] {
      // This runs only when the file was read despite the flips; what it yields must then not be
      // empty bodies.
      for (const VekBody* body : VekLoadModel(factory, folder / "flipped.iges")) EXPECT_FALSE(body->IsEmpty());
    });
    // A file that is still read is a valid outcome and is not counted.
    if (!error) continue;
    ++refused;
    EXPECT_TRUE(IsRefused("flipped.iges", text)) << "trial " << trial;
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  // More than half of the 60 trials have to be refused, so a reader that accepted nearly anything
  // would fail here.
  EXPECT_GT(refused, 30);
}

}  // namespace
