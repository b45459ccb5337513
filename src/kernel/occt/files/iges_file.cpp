#include "occt/files/iges_file.h"

#include <unistd.h>
#include <BRep_Builder.hxx>
#include <IGESControl_Reader.hxx>
#include <IGESData_IGESEntity.hxx>
#include <IGESData_IGESModel.hxx>
#include <Interface_Check.hxx>
#include <Interface_CheckIterator.hxx>
#include <TopoDS_Compound.hxx>
#include <Transfer_TransientProcess.hxx>
#include <XSControl_TransferReader.hxx>
#include <XSControl_WorkSession.hxx>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <vek/base/text.h>

#include "occt/failure.h"
#include "occt/files/iges_structure.h"
#include "occt/files/quiet_translator.h"

namespace vek::occt {
namespace {

// The translator reads only from a named file. It reads a private copy of the checked text, so that what it reads is
// what was checked.
class CheckedCopy {
 public:
  explicit CheckedCopy(const std::string& text) {
    std::string pattern = (std::filesystem::temp_directory_path() / "korvex-iges-XXXXXX").string();
    const int descriptor = mkstemp(pattern.data());
    if (descriptor < 0) FailAlgorithm("there is no room for a temporary copy of an IGES file");
    path_ = pattern;
    size_t written = 0;
    while (written < text.size()) {
      const ssize_t step = write(descriptor, text.data() + written, text.size() - written);
      if (step <= 0) break;
      written += static_cast<size_t>(step);
    }
    close(descriptor);
    if (written != text.size()) FailAlgorithm("a temporary copy of an IGES file could not be written");
  }
  ~CheckedCopy() { std::remove(path_.c_str()); }
  CheckedCopy(const CheckedCopy&) = delete;
  CheckedCopy& operator=(const CheckedCopy&) = delete;

  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// Curves, surfaces, their boundaries and solids; the instances of figures that hold them.
bool DescribesShape(int type) { return type < 200 || (type >= 500 && type < 600) || type == 308 || type == 408; }

std::string NameOf(const IGESData_IGESModel& model, const Handle(Standard_Transient) & entity) {
  const int number = model.Number(entity);
  const Handle(IGESData_IGESEntity) typed = Handle(IGESData_IGESEntity)::DownCast(entity);
  if (number < 1) return "an entity of it";
  if (typed.IsNull()) return VekText("directory entry ", 2 * number - 1);
  return VekText("directory entry ", 2 * number - 1, ", of type ", typed->TypeNumber(), ",");
}

// Faults in notes, views and properties are common and harmless; one in a shape would silently lose a part of it.
void RequireSoundShapes(const IGESData_IGESModel& model) {
  for (int number = 1; number <= model.NbEntities(); ++number) {
    const Handle(Interface_Check)& check = model.Check(number, true);
    if (!check->HasFailed()) continue;
    const Handle(IGESData_IGESEntity) entity = model.Entity(number);
    if (!entity.IsNull() && !DescribesShape(entity->TypeNumber())) continue;
    RejectIges(VekText(NameOf(model, model.Value(number)), " holds values that do not make its entity"));
  }
}

// The translator's own words name neither the entity nor, in terms of the file, the fault.
void RequireCompleteTransfer(const IGESControl_Reader& reader) {
  const IGESData_IGESModel& model = *reader.IGESModel();
  const Handle(Transfer_TransientProcess) process = reader.WS()->TransferReader()->TransientProcess();
  const Interface_CheckIterator faults = process->CheckList(true);
  for (faults.Start(); faults.More(); faults.Next()) {
    if (!faults.Value()->HasFailed()) continue;
    const int number = faults.Number();
    if (number < 1 || number > model.NbEntities()) RejectIges("a shape in it cannot be built from its values");
    RejectIges(VekText(NameOf(model, model.Value(number)), " cannot be built from its values"));
  }
}

}  // namespace

std::vector<TopoDS_Shape> ParseIges(const std::string& text) {
  RequireSoundIgesStructure(text);
  const CheckedCopy copy(text);
  const QuietTranslator quiet;
  IGESControl_Reader reader;
  if (reader.ReadFile(copy.Path().c_str()) != IFSelect_RetDone) RejectIges("its records cannot be read");
  if (reader.IGESModel()->GlobalCheck()->HasFailed()) RejectIges("its global section holds values out of range");
  RequireSoundShapes(*reader.IGESModel());
  reader.TransferRoots();
  RequireCompleteTransfer(reader);
  // The format knows no products: the file is one model.
  const BRep_Builder builder;
  TopoDS_Compound model;
  builder.MakeCompound(model);
  bool filled = false;
  for (int i = 1; i <= reader.NbShapes(); ++i) {
    if (reader.Shape(i).IsNull()) continue;
    builder.Add(model, reader.Shape(i));
    filled = true;
  }
  if (!filled) return {};
  return {model};
}

}  // namespace vek::occt
