// The checks on a definition's stored values, and the program's own
// definition against them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "definition/definition.h"
#include "definition/kinds.h"
#include "definition/main_window.h"

namespace corvelin::def {
namespace {

using V = Value;

// Each case gives a component values that CheckValues must refuse, and the error must match the
// expected text exactly, naming the property and the reason.
TEST(StoredValues, AValueThatDoesNotFitItsKindIsRefusedNamingThePropertyAndWhy) {
  struct Case {
    const char* name;
    const KindDef* kind;
    std::vector<PropertyValue> values;
    // The whole message expected from CheckValues, with the property's number and, where it has
    // one, its name.
    const char* error;
  };
  // The cases cover a property outside the kind's own range, a value of the wrong type, and the
  // same property stored twice.
  const Case cases[] = {
      {"a standard property",
       &kCartoonObjectKind,
       {{kPropWidth, V::Int(10)}},
       "stores a value for property 2, which is not an own property of kind 'CartoonObject' "
       "(8 to 31)"},
      {"one past the last own property (another kind's constant)",
       &kCartoonBoxKind,
       {{box_prop::kBackColor, V::Colour(0)}, {object_prop::kZoom, V::Int(350)}},
       "stores a value for property 21, which is not an own property of kind 'CartoonBox' "
       "(8 to 20)"},
      {"a logical for an integer",
       &kCartoonObjectKind,
       {{object_prop::kZoom, V::Bool(true)}},
       "stores a value of type logical for property 21 (zoom), which takes integer"},
      {"a text for a picture",
       &kCartoonObjectKind,
       {{object_prop::kPicture, V::Text("GIF89a")}},
       "stores a value of type text for property 11 (picture), which takes bytes"},
      {"an integer for a colour",
       &kWindowKind,
       {{window_prop::kBackColor, V::Int(0)}},
       "stores a value of type integer for property 10 (BackColor), which takes colour"},
      {"a property twice",
       &kWindowKind,
       {{window_prop::kCaption, V::Text("a")}, {window_prop::kCaption, V::Text("b")}},
       "stores property 8 (caption) twice"},
  };
  for (const Case& c : cases) {
    // Only the kind and the values are set, so any refusal comes from them alone.
    const ComponentDef component{.kind = c.kind, .values = c.values};
    std::string error;
    EXPECT_FALSE(CheckValues(component, &error)) << c.name;
    EXPECT_EQ(error, c.error) << c.name;
  }
}

// Storing every own property's default shows that each default fits its own property's type.
TEST(StoredValues, EveryOwnPropertyOfEachKindMayBeStoredOnceInAnyOrder) {
  for (const KindDef* kind : {&kWindowKind, &kCartoonBoxKind, &kCartoonObjectKind}) {
    std::vector<PropertyValue> values;
    // Going in reverse shows the values need not follow the order in which the kind lists its
    // properties.
    for (auto p = kind->own_properties.rbegin(); p != kind->own_properties.rend(); ++p) {
      values.push_back({p->index, p->default_value});
    }
    const ComponentDef component{.kind = kind, .values = values};
    std::string error;
    EXPECT_TRUE(CheckValues(component, &error)) << kind->identifier << ": " << error;
  }
}

// Every component of every window in ProgramWindows must pass the same checks.
TEST(StoredValues, TheProgramsOwnDefinitionPassesTheChecks) {
  for (const WindowDef* window : ProgramWindows()) {
    for (const ComponentDef& component : window->components) {
      std::string error;
      // On failure, the component's number is printed in hex before the error.
      EXPECT_TRUE(CheckValues(component, &error)) << std::hex << component.number << ": " << error;
    }
  }
}

}  // namespace
}  // namespace corvelin::def
