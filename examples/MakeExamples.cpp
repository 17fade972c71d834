// Writes the example scenes into the folder given: each is built from the
// floor row by its gestures through the tools and saved as the program saves,
// so the files can never fall behind the scene format or the tools.
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <iostream>

#include "editing/Materials.h"
#include "editing/Tools.h"
#include "examples/ExampleScenes.h"
#include "platform/Random.h"
#include "platform/Services.h"
#include "scene/SceneFile.h"
#include "world/World.h"

namespace {

// No example particle expires, so the time never shows in a file.
class StillClock : public brakovel::TickSource {
 public:
  std::int32_t TickCount() override { return 0; }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: brakovel_make_examples FOLDER\n";
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  std::filesystem::create_directories(folder);
  const brakovel::MaterialCatalogue materials = brakovel::MakeMaterialCatalogue();
  const brakovel::ToolCatalogue tools = brakovel::MakeToolCatalogue();
  for (const brakovel::ExampleScene& example : brakovel::ExampleScenes()) {
    StillClock clock;
    brakovel::RandomSource random(1);
    brakovel::World world(clock, random);
    const std::string path = (folder / example.file).string();
    if (!brakovel::BuildExample(world, example, materials, tools)) {
      std::cerr << "brakovel_make_examples: " << example.file << " names an unknown material or tool\n";
      return 1;
    }
    const brakovel::SceneResult saved = brakovel::SaveScene(path, world, brakovel::kExampleSettings);
    if (!saved.Ok()) {
      std::cerr << "brakovel_make_examples: cannot write " << path << " (" << std::strerror(saved.error) << ")\n";
      return 1;
    }
  }
  return 0;
}
