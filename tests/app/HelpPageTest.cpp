/*
 * Checks that the help page has a line with a meaning for each material and tool in the
 * catalogues.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/HelpPage.h"
#include "editing/Materials.h"
#include "editing/Tools.h"

namespace brakovel {
namespace {

TEST(HelpPage, EveryMaterialAndToolHasItsLineWithItsMeaning) {
  const MaterialCatalogue materials = MakeMaterialCatalogue();
  const ToolCatalogue tools = MakeToolCatalogue();
  const std::string page = MaterialsAndToolsPage(materials, tools);
  // Needs a line break before the name and a tab after it, so a name inside another does not
  // match. On the last line the length is huge and substr cuts it at the end.
  const auto lineOf = [&page](const std::string& name) {
    const std::size_t at = page.find("\n" + name + "\t");
    return at == std::string::npos ? std::string() : page.substr(at + 1, page.find('\n', at + 1) - at - 1);
  };
  for (const MaterialEntry& material : materials) {
    EXPECT_NE(lineOf(material.name), "") << material.name;
    EXPECT_EQ(lineOf(material.name).find('?'), std::string::npos) << material.name << " has no meaning";
  }
  for (const ToolEntry& tool : tools) {
    EXPECT_NE(lineOf(tool.name), "") << tool.name;
    EXPECT_EQ(lineOf(tool.name).find('?'), std::string::npos) << tool.name << " has no meaning";
  }
}

}  // namespace
}  // namespace brakovel
