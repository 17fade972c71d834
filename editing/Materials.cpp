#include "editing/Materials.h"

namespace brakovel {

void BuildMaterialCatalogue(MaterialCatalogue& /*materials*/, Toolkit& /*toolkit*/, ControlHandle /*materialList*/) {}

}  // namespace brakovel
